#include "ui/FolderLister.h"

#include <QDir>
#include <QDirIterator>

#include <algorithm>
#include <utility>

namespace orvalen {

namespace {

std::mutex& GateMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void(const QString&)>& Gate() {
  static std::function<void(const QString&)> gate;
  return gate;
}

}  // namespace

FolderLister::FolderLister(QObject* parent) : QObject(parent), thread_([this] { Run(); }) {}

FolderLister::~FolderLister() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void FolderLister::SetListingGate(std::function<void(const QString&)> gate) {
  const std::lock_guard lock(GateMutex());
  Gate() = std::move(gate);
}

const QStringList* FolderLister::Names(const QString& folder) {
  if (haveNames_ && listed_ == folder) return &names_;
  if (pending_ == folder) return nullptr;
  haveNames_ = false;
  names_.clear();
  pending_ = folder;
  {
    const std::lock_guard lock(mutex_);
    wanted_ = folder;
    ++request_;
  }
  wake_.notify_one();
  return nullptr;
}

void FolderLister::Run() {
  std::uint64_t done = 0;
  for (;;) {
    QString folder;
    std::uint64_t request = 0;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || request_ != done; });
      if (stopping_) return;
      folder = wanted_;
      request = done = request_;
    }
    {
      const std::lock_guard lock(GateMutex());
      if (Gate()) Gate()(folder);
    }
    // A newer request or the end makes this listing worthless: it stops between entries.
    const auto superseded = [&] {
      const std::lock_guard lock(mutex_);
      return stopping_ || request_ != request;
    };
    QStringList names;
    QDirIterator entries(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    bool dropped = false;
    for (int seen = 1; entries.hasNext(); ++seen) {
      names.append(entries.nextFileInfo().fileName());
      if (seen % 1024 == 0 && superseded()) {
        dropped = true;
        break;
      }
    }
    if (dropped) continue;
    std::sort(names.begin(), names.end());
    QMetaObject::invokeMethod(
        this,
        [this, folder, names = std::move(names), request] { Arrived(folder, names, request); },
        Qt::QueuedConnection);
  }
}

void FolderLister::Arrived(const QString& folder, const QStringList& names, std::uint64_t request) {
  {
    const std::lock_guard lock(mutex_);
    if (request != request_) return;  // asked for another folder since
  }
  pending_.reset();
  listed_ = folder;
  names_ = names;
  haveNames_ = true;
  emit Listed(folder);
}

}  // namespace orvalen
