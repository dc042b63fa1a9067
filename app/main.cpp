// Orvalen: the window a user searches from.
#include <QApplication>

#include "ui/MainUnit.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvalen"));
  QApplication::setApplicationDisplayName(QStringLiteral("Orvalen"));
  orvalen::TMainForm mainForm;
  mainForm.show();
  return QApplication::exec();
}
