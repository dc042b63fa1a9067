// The open-folder command.
#include "ui/FileManager.h"

#include <QCoreApplication>
#include <QUrl>

#include <filesystem>

#if ORVALEN_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#endif

#include "ui/MainUnit.h"
#include "ui/ResultModel.h"
#include "ui/ShellCommands.h"

namespace orvalen {

namespace {

#if ORVALEN_HAVE_DBUS
const QString kService = QStringLiteral("org.freedesktop.FileManager1");

// Whether the session bus has the service now or can start it.
bool HasFileManagerService(const QDBusConnection& bus) {
  QDBusConnectionInterface* names = bus.interface();
  if (names == nullptr) return false;
  const QDBusReply<bool> running = names->isServiceRegistered(kService);
  if (running.isValid() && running.value()) return true;
  const QDBusReply<QStringList> startable = names->activatableServiceNames();
  return startable.isValid() && startable.value().contains(kService);
}

// Asks the file manager to show file; the folder opens instead when it answers with an error.
bool AskFileManager(const QUrl& file, const QUrl& folder) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !HasFileManagerService(bus)) return false;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/FileManager1"),
                                     kService, QStringLiteral("ShowItems"));
  call << QStringList{QString::fromLatin1(file.toEncoded())} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [folder](QDBusPendingCallWatcher* answered) {
                     if (answered->isError()) ShellOpen(folder);
                     answered->deleteLater();
                   });
  return true;
}
#endif

}  // namespace

void ShowInFileManager(const std::string& file) {
  // The path as the file system has it, which need not be UTF-8.
  const std::filesystem::path whole = std::filesystem::absolute(file);
  const QUrl folder = LocalFileUrl(whole.parent_path().native());
#if ORVALEN_HAVE_DBUS
  if (AskFileManager(LocalFileUrl(whole.native()), folder)) return;
#endif
  ShellOpen(folder);
}

void TMainForm::OpenFolder1Click() {
  const int row = OpenRow();
  if (row < 0) return;
  ShowInFileManager(resultRows_->Archive(row).path);
}

}  // namespace orvalen
