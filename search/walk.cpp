#include "search/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/pattern.h"
#include "core/text.h"
#include "readers/file.h"
#include "search/archive.h"

namespace orvalen {

namespace {

// Folders held open at once. A deeper tree closes its shallowest open folders on the way down
// and opens them again on the way back up, so no depth runs out of descriptors.
constexpr std::size_t kMaxOpenFolders = 64;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

using FolderId = std::pair<dev_t, ino_t>;

std::optional<FolderId> IdOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FolderId{st.st_dev, st.st_ino};
}

void CloseKeepingErrno(int fd) {
  const int saved = errno;
  ::close(fd);
  errno = saved;
}

struct ListedEntry {
  std::string name;
  unsigned char type = DT_UNKNOWN;
};

// One folder of the current path, with the rest of its listing.
class Level {
 public:
  Level(DIR* dir, FolderId id, std::string name, std::size_t parentPathLength)
      : dir_(dir), id_(id), name_(std::move(name)), parentPathLength_(parentPathLength) {}
  ~Level() {
    if (dir_ != nullptr) ::closedir(dir_);
    if (fd_ >= 0) ::close(fd_);
  }
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;

  FolderId Id() const { return id_; }
  const std::string& Name() const { return name_; }
  std::size_t ParentPathLength() const { return parentPathLength_; }
  int Fd() const { return dir_ != nullptr ? ::dirfd(dir_) : fd_; }
  bool IsOpen() const { return Fd() >= 0; }

  // The next entry of the listing, false at its end.
  bool Next(ListedEntry& out) {
    if (dir_ != nullptr) {
      const dirent* entry = ::readdir(dir_);
      if (entry == nullptr) return false;
      out.name = entry->d_name;
      out.type = entry->d_type;
      return true;
    }
    if (next_ >= ahead_.size()) return false;
    out = std::move(ahead_[next_++]);
    return true;
  }

  // Reads the rest of the listing ahead and gives up the descriptor.
  void Close() {
    if (dir_ != nullptr) {
      for (ListedEntry entry; Next(entry);) ahead_.push_back(std::move(entry));
      ::closedir(dir_);
      dir_ = nullptr;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void Reopened(int fd) { fd_ = fd; }
  // The folder can't be found again: the rest of its listing is dropped.
  void Abandon() {
    Close();
    ahead_.clear();
    next_ = 0;
  }

 private:
  DIR* dir_;
  int fd_ = -1;
  FolderId id_;
  std::string name_;  // as met in the parent folder; the start folder's path for the first
  std::size_t parentPathLength_;
  std::vector<ListedEntry> ahead_;
  std::size_t next_ = 0;
};

// The hooks a reader gets while it lists one archive: the walk's own, plus the status text of a
// reader that has to read the whole file, which says how far it has come.
class ScanHooks final : public SearchHooks {
 public:
  ScanHooks(SearchHooks& hooks, const std::string& path) : hooks_(hooks), path_(path) {}

  void Pump() override { hooks_.Pump(); }
  bool Aborted() const override { return hooks_.Aborted(); }
  void Status(std::string_view text) override { hooks_.Status(text); }
  void Row(const std::shared_ptr<const ArchiveRecord>& archive, std::string_view entry) override {
    hooks_.Row(archive, entry);
  }
  void ArchiveFailed(std::string_view path, std::string_view reason) override {
    hooks_.ArchiveFailed(path, reason);
  }
  void Progress(std::uint64_t done, std::uint64_t total) override {
    const std::uint64_t percent =
        total == 0 ? 100 : std::min<std::uint64_t>(done, total) * 100 / total;
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    hooks_.Status(ScanningStatus(path_, static_cast<int>(percent)));
  }

 private:
  SearchHooks& hooks_;
  const std::string& path_;
  std::uint64_t shownPercent_ = 0;
};

class Walker {
 public:
  Walker(const SearchSettings& settings, SearchHooks& hooks, SearchCounters& counters)
      : settings_(settings), hooks_(hooks), counters_(counters), pattern_(settings.namePattern) {
    for (const std::string& p : settings.archivePatterns) archivePatterns_.emplace_back(p);
  }

  // Returns why the start folder could not be listed, or "" when it was.
  std::string Run() {
    folder_ = WithTrailingSeparator(settings_.startFolder);
    // O_DIRECTORY turns files, FIFOs and devices away at once, without blocking.
    const int start = ::open(folder_.c_str(), kFolderFlags);
    if (start < 0) return std::strerror(errno);
    if (!Push(start, folder_, 0)) return std::strerror(errno);
    ListedEntry entry;
    while (!levels_.empty()) {
      if (!levels_.back().Next(entry)) {
        Pop();
        continue;
      }
      hooks_.Pump();
      if (entry.name[0] == '.') continue;
      if (hooks_.Aborted()) break;
      const int here = levels_.back().Fd();
      const EntryType type = TypeOf(here, entry);
      if (type == EntryType::kFolder) {
        EnterFolder(here, entry.name);
      } else if (type == EntryType::kFile) {
        hooks_.Pump();
        if (IsCandidate(entry.name) && !hooks_.Aborted()) Examine(here, entry.name);
      }
    }
    return {};
  }

 private:
  enum class EntryType { kFolder, kFile, kOther };

  static EntryType TypeOf(int dirFd, const ListedEntry& entry) {
    switch (entry.type) {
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
    if (::fstatat(dirFd, entry.name.c_str(), &st, 0) != 0) return EntryType::kOther;
    if (S_ISDIR(st.st_mode)) return EntryType::kFolder;
    return S_ISREG(st.st_mode) ? EntryType::kFile : EntryType::kOther;
  }

  // Takes ownership of fd, an open folder whose path is folder_, and makes it the current one
  // unless it is already on the current path (a link loop).
  // On failure errno tells why.
  bool Push(int fd, const std::string& name, std::size_t parentPathLength) {
    const std::optional<FolderId> id = IdOf(fd);
    if (!id || onPath_.count(*id) != 0) {
      CloseKeepingErrno(fd);
      return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      CloseKeepingErrno(fd);
      return false;
    }
    levels_.emplace_back(dir, *id, name, parentPathLength);
    onPath_.insert(*id);
    ++openFolders_;
    if (openFolders_ > kMaxOpenFolders) ReleaseShallowest();
    return true;
  }

  // Open folders are the start folder and an unbroken run ending at the current one: the
  // shallowest of that run is the one to close.
  void ReleaseShallowest() {
    if (firstOpen_ + 1 >= levels_.size()) return;
    if (levels_[firstOpen_].IsOpen()) {
      levels_[firstOpen_].Close();
      --openFolders_;
    }
    ++firstOpen_;
  }

  // Leaves the current folder for its parent, opening the parent again if it was released.
  void Pop() {
    Level& leaving = levels_.back();
    folder_.resize(leaving.ParentPathLength());
    onPath_.erase(leaving.Id());
    if (levels_.size() >= 2) {
      const std::size_t parent = levels_.size() - 2;
      if (!levels_[parent].IsOpen()) {
        const int fd = Reopen(parent, leaving.Fd());
        if (fd >= 0) {
          levels_[parent].Reopened(fd);
          ++openFolders_;
        } else {
          levels_[parent].Abandon();
        }
        firstOpen_ = parent;
      }
    }
    if (leaving.IsOpen()) --openFolders_;
    levels_.pop_back();
    firstOpen_ = std::max<std::size_t>(1, std::min(firstOpen_, levels_.size()));
  }

  static bool IsFolder(int fd, const Level& level) {
    const std::optional<FolderId> id = IdOf(fd);
    return id && *id == level.Id();
  }

  // A descriptor of levels_[index] again, checked to be the same folder: ".." of the child just
  // left when that leads there (not after a link), else down from the start folder by name.
  int Reopen(std::size_t index, int childFd) {
    if (childFd >= 0) {
      const int fd = ::openat(childFd, "..", kFolderFlags);
      if (fd >= 0 && IsFolder(fd, levels_[index])) return fd;
      if (fd >= 0) ::close(fd);
    }
    int fd = -1;
    for (std::size_t i = 1; i <= index; ++i) {
      const int from = i == 1 ? levels_[0].Fd() : fd;
      const int next = ::openat(from, levels_[i].Name().c_str(), kFolderFlags);
      if (fd >= 0) ::close(fd);
      fd = next;
      if (fd < 0) return -1;
      if (!IsFolder(fd, levels_[i])) {
        ::close(fd);
        return -1;
      }
    }
    return fd;
  }

  void EnterFolder(int parentFd, const std::string& name) {
    const std::size_t length = folder_.size();
    folder_ += name;
    hooks_.Status(kStatusSearching + folder_);
    if (settings_.includeSubfolders) {
      folder_ += '/';
      const int fd = ::openat(parentFd, name.c_str(), kFolderFlags);
      if (fd >= 0 && Push(fd, name, length)) return;
    }
    folder_.resize(length);
  }

  bool IsCandidate(std::string_view name) const {
    for (const NamePattern& p : archivePatterns_) {
      if (p.Matches(name)) return true;  // folds the name's case itself
    }
    return false;
  }

  void Examine(int dirFd, const std::string& name) {
    std::string path = folder_ + name;
    hooks_.Status(ScanningStatus(path));
    std::string error;
    const ArchiveFile file = ArchiveFile::OpenAt(dirFd, name.c_str(), &error);
    if (!file.IsOpen()) {
      // Gone, or no longer a regular file, since the listing: nothing was there to read.
      struct stat st {};
      const bool exists = ::fstatat(dirFd, name.c_str(), &st, 0) == 0;
      if ((!exists && errno == ENOENT) || (exists && !S_ISREG(st.st_mode))) return;
      ++counters_.archivesScanned;
      ++counters_.archivesFailed;
      hooks_.ArchiveFailed(path, error);
      return;
    }
    ++counters_.archivesScanned;
    ScanHooks scanHooks(hooks_, path);
    ArchiveScan scan = ListArchiveMatches(pattern_, file, name, settings_.folderTarget, scanHooks,
                                          settings_.nameEncoding);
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
    record->legacyCodePage = std::move(scan.legacyCodePage);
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
  std::string folder_;         // the folder being walked, ending in "/"
  std::deque<Level> levels_;   // the current path, start folder first
  std::set<FolderId> onPath_;  // the folders of levels_, for link loops
  std::size_t openFolders_ = 0;
  std::size_t firstOpen_ = 1;  // levels below it, but the start folder, are released
};

}  // namespace

std::string SearchFolder(const SearchSettings& settings, SearchHooks& hooks,
                         SearchCounters& counters) {
  return Walker(settings, hooks, counters).Run();
}

std::string ScanningStatus(std::string_view path, int percent) {
  std::string text = kStatusScanning;
  text += path;
  if (percent >= 0) text += "  " + std::to_string(percent) + "%";
  return text;
}

}  // namespace orvalen
