#include "ui/Application.h"

#include <QApplication>

#include "ui/Language.h"

namespace orvalen {

void SetUpApplication() {
  QApplication::setApplicationName(QStringLiteral("Orvalen"));
  // Lets the desktop match the window to its menu entry and icon.
  QApplication::setDesktopFileName(QStringLiteral(ORVALEN_APP_ID));
  // Chinese until the window reads the language kept in its settings.
  ApplyUiLanguage(UiLanguage::kChinese);
}

}  // namespace orvalen
