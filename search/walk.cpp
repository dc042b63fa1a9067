#include "search/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include "readers/file.h"
#include "search/archive.h"
#include "search/pattern.h"
#include "search/text.h"

namespace orvalen {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

class Walker {
 public:
  Walker(const SearchSettings& settings, SearchHooks& hooks, SearchCounters& counters)
      : settings_(settings), hooks_(hooks), counters_(counters), pattern_(settings.namePattern) {
    for (const std::string& p : settings.archivePatterns) archivePatterns_.emplace_back(p);
  }

  void Run() {
    folder_ = WithTrailingSeparator(settings_.startFolder);
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) Walk(fd);
  }

 private:
  // Takes ownership of fd, an open folder whose path is folder_.
  void Walk(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || OnCurrentPath(st)) {
      ::close(fd);
      return;
    }
    DirHandle dir(::fdopendir(fd));
    if (!dir) {
      ::close(fd);
      return;
    }
    pathIds_.emplace_back(st.st_dev, st.st_ino);
    while (const dirent* entry = ::readdir(dir.get())) {
      hooks_.Pump();
      const char* name = entry->d_name;
      if (name[0] == '.') continue;
      if (hooks_.Aborted()) break;
      const EntryType type = TypeOf(::dirfd(dir.get()), *entry);
      if (type == EntryType::kFolder) {
        EnterFolder(::dirfd(dir.get()), name);
      } else if (type == EntryType::kFile) {
        hooks_.Pump();
        if (IsCandidate(name) && !hooks_.Aborted()) Examine(::dirfd(dir.get()), name);
      }
    }
    pathIds_.pop_back();
  }

  enum class EntryType { kFolder, kFile, kOther };

  static EntryType TypeOf(int dirFd, const dirent& entry) {
    switch (entry.d_type) {
      case DT_DIR:
        return EntryType::kFolder;
      case DT_REG:
        return EntryType::kFile;
      case DT_LNK:
      case DT_UNKNOWN:
        break;
      default:
        return EntryType::kOther;  // FIFOs, sockets and devices are never opened
    }
    struct stat st {};
    if (::fstatat(dirFd, entry.d_name, &st, 0) != 0) return EntryType::kOther;
    if (S_ISDIR(st.st_mode)) return EntryType::kFolder;
    return S_ISREG(st.st_mode) ? EntryType::kFile : EntryType::kOther;
  }

  bool OnCurrentPath(const struct stat& st) const {
    for (const auto& [dev, ino] : pathIds_) {
      if (dev == st.st_dev && ino == st.st_ino) return true;
    }
    return false;
  }

  void EnterFolder(int parentFd, const char* name) {
    const std::size_t length = folder_.size();
    folder_ += name;
    hooks_.Status(kStatusSearching + folder_);
    if (settings_.includeSubfolders) {
      folder_ += '/';
      const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
      if (fd >= 0) Walk(fd);
    }
    folder_.resize(length);
  }

  bool IsCandidate(std::string_view name) const {
    for (const NamePattern& p : archivePatterns_) {
      if (p.Matches(name)) return true;  // folds the name's case itself
    }
    return false;
  }

  void Examine(int dirFd, const char* name) {
    std::string path = folder_ + name;
    hooks_.Status(kStatusScanning + path);
    ++counters_.archivesScanned;
    std::string error;
    const ArchiveFile file = ArchiveFile::OpenAt(dirFd, name, &error);
    if (!file.IsOpen()) {
      ++counters_.archivesFailed;
      hooks_.ArchiveFailed(path, error);
      return;
    }
    ArchiveScan scan = ListArchiveMatches(pattern_, file, name, settings_.folderTarget, hooks_);
    if (!scan.failure.empty()) {
      ++counters_.archivesFailed;
      hooks_.ArchiveFailed(path, scan.failure);
    }
    if (scan.matches.empty()) return;
    auto record = std::make_shared<ArchiveRecord>();
    record->path = std::move(path);
    record->modified = file.ModifiedSeconds();
    record->modifiedNanos = file.ModifiedNanos();
    record->size = file.Size();
    const std::shared_ptr<const ArchiveRecord> shared = std::move(record);
    for (const std::string& entry : scan.matches) {
      hooks_.Pump();
      if (hooks_.Aborted()) break;
      hooks_.Row(shared, entry);
    }
  }

  const SearchSettings& settings_;
  SearchHooks& hooks_;
  SearchCounters& counters_;
  NamePattern pattern_;
  std::vector<NamePattern> archivePatterns_;
  std::string folder_;  // the folder being walked, ending in "/"
  std::vector<std::pair<dev_t, ino_t>> pathIds_;
};

}  // namespace

void SearchFolder(const SearchSettings& settings, SearchHooks& hooks, SearchCounters& counters) {
  Walker(settings, hooks, counters).Run();
}

}  // namespace orvalen
