// Help, the web site, e-mail, the About box and the exit command.
#include "ui/ShellCommands.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>

#include "ui/AboutUnit.h"
#include "ui/MainUnit.h"
#include "ui/MessageBox.h"
#include "ui/ProductInfo.h"

namespace orvalen {

bool ShellOpen(const QUrl& target) {
  return QDesktopServices::openUrl(target);
}

// A path of any length goes whole; the desktop decides what it can open.
bool ShellOpenFile(const QString& path) {
  return ShellOpen(QUrl::fromLocalFile(path));
}

void TMainForm::HelpButtonClick() {
  // The manual beside the program, whatever the current folder is.
  ShellOpenFile(
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Orvalen.html")));
}

void TMainForm::OrvalenHomepage1Click() {
  ShellOpen(QUrl(QString::fromLatin1(kHomepage)));
}

void TMainForm::SendaEmail1Click() {
  ShellOpen(SupportMailUrl(QStringLiteral("Orvalen")));
}

void TMainForm::AboutButtonClick() {
  TAboutForm aboutForm(this);
  aboutForm.exec();
}

void TMainForm::ExitButtonClick() {
  if (IsSearchRunning()) {
    const QMessageBox::StandardButton answer = ShowMessageBox(
        this, QStringLiteral("Are you sure to exit from Orvalen?"), QStringLiteral("Warning"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Information);
    if (answer != QMessageBox::Yes) return;
    // The run unwinds before the window goes: the program ends when it is back in its loop.
    SearchAborted = true;
  }
  close();
}

}  // namespace orvalen
