// The subfolder names of one folder, listed on a thread of its own so that typing in the folder
// box never waits for a folder of a hundred thousand entries.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace orvalen {

class FolderLister final : public QObject {
  Q_OBJECT

 public:
  explicit FolderLister(QObject* parent);
  ~FolderLister() override;
  FolderLister(const FolderLister&) = delete;
  FolderLister& operator=(const FolderLister&) = delete;

  // The names of folder's subfolders (hidden ones too) in name order when they are listed
  // already; otherwise nothing, and a listing starts that ends with Listed. One folder is kept:
  // asking for another one drops it, so a folder entered again is listed afresh.
  const QStringList* Names(const QString& folder);
  // A listing asked for has not arrived yet.
  bool Pending() const { return pending_.has_value(); }

  // Called on the listing thread before each listing, with the folder (tests hold it there).
  static void SetListingGate(std::function<void(const QString&)> gate);

 signals:
  void Listed(const QString& folder);

 private:
  void Run();
  void Arrived(const QString& folder, const QStringList& names, std::uint64_t request);

  // Shared with the listing thread.
  std::mutex mutex_;
  std::condition_variable wake_;
  QString wanted_;
  std::uint64_t request_ = 0;  // the latest request; a listing of an older one is dropped
  bool stopping_ = false;

  // The window's thread only.
  std::optional<QString> pending_;
  QString listed_;
  QStringList names_;
  bool haveNames_ = false;

  std::thread thread_;  // last: starts once everything it uses exists
};

}  // namespace orvalen
