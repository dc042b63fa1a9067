// Help, the web site, e-mail, the About box and the exit command.
#include "ui/ShellCommands.h"

#include <QCoreApplication>
#include <QDesktopServices>

#include "ui/AboutUnit.h"
#include "ui/MainUnit.h"
#include "ui/MessageBox.h"
#include "ui/ProductInfo.h"
#include "ui/ProgramFiles.h"

namespace orvalen {

bool ShellOpen(const QUrl& target) {
  return QDesktopServices::openUrl(target);
}

// A path of any length goes whole; the desktop decides what it can open.
bool ShellOpenFile(const QString& path) {
  return ShellOpen(QUrl::fromLocalFile(path));
}

QUrl LocalFileUrl(std::string_view path) {
  const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
  const QString text = QString::fromUtf8(bytes);
  if (text.toUtf8() == bytes) return QUrl::fromLocalFile(text);
  // A QString can't hold these bytes; percent-encoded, the address still names the real file.
  return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"));
}

void TMainForm::HelpButtonClick() {
  // The manual beside the program or where it was installed, whatever the current folder is.
  ShellOpenFile(HelpFilePath(QCoreApplication::applicationDirPath()));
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
