#include "search/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/query.h"
#include "core/text.h"
#include "readers/file.h"
#include "search/nested.h"
#include "search/read_ahead.h"

namespace orvalen {

namespace {

// Folders held open at once, the start folder included. A deeper tree closes its shallowest
// open folders on the way down and opens them again on the way back up, so no depth runs out of
// descriptors.
constexpr std::size_t kMaxOpenFolders = 64;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

// A file or folder itself: its device and inode.
using FileId = std::pair<std::uint64_t, std::uint64_t>;

struct FileIdHash {
  std::size_t operator()(const FileId& id) const {
    return std::hash<std::uint64_t>()(id.first * 0x9E3779B97F4A7C15ULL ^ id.second);
  }
};
using FileIdSet = std::unordered_set<FileId, FileIdHash>;

std::optional<FileId> IdOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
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
  Level(DIR* dir, FileId id, std::string name, std::size_t parentPathLength)
      : dir_(dir), id_(id), name_(std::move(name)), parentPathLength_(parentPathLength) {}
  ~Level() {
    if (dir_ != nullptr) ::closedir(dir_);
    if (fd_ >= 0) ::close(fd_);
  }
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;

  FileId Id() const { return id_; }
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
  FileId id_;
  std::string name_;  // as met in the parent folder; the start folder's path for the first
  std::size_t parentPathLength_;
  std::vector<ListedEntry> ahead_;
  std::size_t next_ = 0;
};

class Walker {
 public:
  Walker(const SearchSettings& settings, const CompiledSearch& compiled, SearchHooks& hooks,
         SearchCounters& counters)
      : settings_(settings),
        compiled_(compiled),
        hooks_(hooks),
        counters_(counters),
        searcher_(settings, compiled, hooks, counters),
        maxDepth_(settings.filters.maxDepth.value_or(UINT32_MAX)) {
    // The store of catalogues is written as archives are read, so it is read in turn.
    if (settings.readerThreads > 1 && settings.catalogues == nullptr) {
      ahead_.emplace(settings, compiled, hooks, counters, settings.readerThreads);
    }
  }

  // Returns why the start folder could not be listed, or no failure when it was.
  Failure Run() {
    folder_ = WithTrailingSeparator(settings_.startFolder);
    startLength_ = folder_.size();
    // O_DIRECTORY turns files, FIFOs and devices away at once, without blocking.
    const int start = ::open(folder_.c_str(), kFolderFlags);
    if (start < 0) return Failure::System(errno);
    ++counters_.folderOpens;
    if (!Push(start, folder_, 0)) return Failure::System(errno);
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
        if (!Excluded(entry.name, true)) EnterFolder(here, entry.name);
      } else if (type == EntryType::kFile) {
        hooks_.Pump();
        if (searcher_.IsCandidate(entry.name) && !hooks_.Aborted() && levels_.size() <= maxDepth_ &&
            !Excluded(entry.name, false)) {
          Examine(here, entry.name);
        }
      }
    }
    if (ahead_) ahead_->Finish();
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
  // unless this run has been in it already. On failure errno tells why.
  bool Push(int fd, const std::string& name, std::size_t parentPathLength) {
    const std::optional<FileId> id = IdOf(fd);
    if (!id || visited_.count(*id) != 0) {
      CloseKeepingErrno(fd);
      return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      CloseKeepingErrno(fd);
      return false;
    }
    levels_.emplace_back(dir, *id, name, parentPathLength);
    visited_.insert(*id);
    if (levels_.size() > 1) KeepOpen(levels_.size() - 1);
    return true;
  }

  // Records levels_[index] as open, closing the shallowest other open folder (never the start
  // folder or the current one) when that passes the limit.
  void KeepOpen(std::size_t index) {
    openLevels_.insert(index);
    while (openLevels_.size() + 1 > kMaxOpenFolders) {
      const std::size_t shallowest = *openLevels_.begin();
      if (shallowest + 1 >= levels_.size()) break;
      levels_[shallowest].Close();
      openLevels_.erase(openLevels_.begin());
    }
  }

  // Leaves the current folder for its parent, opening the parent again if it was closed.
  void Pop() {
    const std::size_t top = levels_.size() - 1;
    folder_.resize(levels_[top].ParentPathLength());
    int parentFd = -1;
    if (top >= 1 && !levels_[top - 1].IsOpen()) parentFd = OpenDotDot(top);
    levels_.pop_back();
    openLevels_.erase(top);
    if (top == 0 || levels_[top - 1].IsOpen()) return;
    if (parentFd >= 0) {
      levels_[top - 1].Reopened(parentFd);
      KeepOpen(top - 1);
    } else if (!ReopenFromAncestor(top - 1)) {
      levels_[top - 1].Abandon();
    }
  }

  static bool IsFolder(int fd, const Level& level) {
    const std::optional<FileId> id = IdOf(fd);
    return id && *id == level.Id();
  }

  // The parent of levels_[child] through "..", when that leads there (not after a link).
  int OpenDotDot(std::size_t child) {
    const int childFd = levels_[child].Fd();
    if (childFd < 0) return -1;
    const int fd = ::openat(childFd, "..", kFolderFlags);
    if (fd < 0) return -1;
    ++counters_.folderOpens;
    if (IsFolder(fd, levels_[child - 1])) return fd;
    ::close(fd);
    return -1;
  }

  // Opens levels_[index] again by name, down from its nearest open ancestor, each step checked
  // to be the same folder. The folders passed on the way stay open at distances 1, 2, 4, 8...
  // above it, as far as the limit allows, so climbing back up a chain entered through links
  // costs about its length times its logarithm, not its square.
  bool ReopenFromAncestor(std::size_t index) {
    const auto above = openLevels_.lower_bound(index);
    const std::size_t from = above == openLevels_.begin() ? 0 : *std::prev(above);
    const std::size_t free =
        kMaxOpenFolders - 1 - std::min(kMaxOpenFolders - 1, openLevels_.size());
    // Distances kept besides the folder itself: 1, 2, 4, ... below this one.
    const std::size_t keepBelow =
        free > 1 ? std::size_t{1} << std::min<std::size_t>(free - 2, 62) : 0;
    int current = levels_[from].Fd();
    bool owned = false;  // whether current is a descriptor no level keeps
    for (std::size_t i = from + 1; i <= index; ++i) {
      const int next = ::openat(current, levels_[i].Name().c_str(), kFolderFlags);
      if (owned) ::close(current);
      if (next < 0) return false;
      ++counters_.folderOpens;
      if (!IsFolder(next, levels_[i])) {
        ::close(next);
        return false;
      }
      const std::size_t distance = index - i;
      const bool keep =
          distance == 0 || ((distance & (distance - 1)) == 0 && distance <= keepBelow);
      current = next;
      owned = !keep;
      if (keep) {
        levels_[i].Reopened(next);
        KeepOpen(i);
      }
    }
    return true;
  }

  void EnterFolder(int parentFd, const std::string& name) {
    const std::size_t length = folder_.size();
    folder_ += name;
    hooks_.Status(StatusEvent::Folder(folder_));
    if (settings_.includeSubfolders && levels_.size() < maxDepth_) {
      folder_ += '/';
      const int fd = ::openat(parentFd, name.c_str(), kFolderFlags);
      if (fd >= 0) ++counters_.folderOpens;
      if (fd >= 0 && Push(fd, name, length)) return;
    }
    folder_.resize(length);
  }

  bool Excluded(const std::string& name, bool isFolder) const {
    if (compiled_.exclusions.Empty()) return false;
    const std::string relative = folder_.substr(startLength_) + name;
    return compiled_.exclusions.Excludes(relative, name, isFolder);
  }

  void Examine(int dirFd, const std::string& name) {
    std::string path = folder_ + name;
    hooks_.Status(StatusEvent::Archive(path));
    // Through a store of catalogues, an unchanged archive is answered by what stat tells: it is
    // opened only to be read.
    bool counted = false;
    if (settings_.catalogues != nullptr) {
      const ArchiveFile described = ArchiveFile::DescribedAt(dirFd, name.c_str());
      if (described.IsKnown()) {
        if (!Admit(described)) return;
        ++counters_.archivesScanned;
        counted = true;
        if (searcher_.SearchStored(described, path)) return;
      }
    }
    Failure error;
    ArchiveFile file = ArchiveFile::OpenAt(dirFd, name.c_str(), &error);
    if (!file.IsOpen()) {
      // Gone, or no longer a regular file, since the listing: nothing was there to read.
      struct stat st {};
      const bool exists = ::fstatat(dirFd, name.c_str(), &st, 0) == 0;
      if ((!exists && errno == ENOENT) || (exists && !S_ISREG(st.st_mode))) return;
      if (ahead_) {
        ahead_->Failed(std::move(path), error);
        return;
      }
      if (!counted) ++counters_.archivesScanned;
      ++counters_.archivesFailed;
      hooks_.ArchiveFailed(path, error);
      return;
    }
    if (!counted && !Admit(file)) return;
    if (ahead_) {
      ahead_->Read(std::move(file), name, std::move(path));
      return;
    }
    if (!counted) ++counters_.archivesScanned;
    searcher_.Search(file, name, path);
  }

  // False when the archive file is not to be examined: examined already under another name (a
  // link to it, a hard link), or too big.
  bool Admit(const ArchiveFile& file) {
    if (!examined_.insert({file.Device(), file.Inode()}).second) return false;
    if (file.Size() > settings_.filters.maxArchiveSize.value_or(UINT64_MAX)) {
      ++counters_.archivesSkipped;
      return false;
    }
    return true;
  }

  const SearchSettings& settings_;
  const CompiledSearch& compiled_;
  SearchHooks& hooks_;
  SearchCounters& counters_;
  ArchiveSearcher searcher_;
  std::size_t maxDepth_;
  std::string folder_;           // the folder being walked, ending in "/"
  std::size_t startLength_ = 0;  // of the start folder's part of folder_
  std::deque<Level> levels_;     // the current path, start folder first
  // Indexes of the open levels but the start folder (always open), shallowest first.
  std::set<std::size_t> openLevels_;
  FileIdSet visited_;               // every folder entered in this run
  FileIdSet examined_;              // every archive file examined in this run
  std::optional<ReadAhead> ahead_;  // last: its workers stop before the rest goes
};

}  // namespace

std::optional<CompiledSearch> CompileSearch(const SearchSettings& settings, std::string* error) {
  CompiledSearch compiled;
  compiled.matcher = CompileEntryMatcher(settings.namePattern, settings.match, error);
  if (!compiled.matcher) return std::nullopt;
  compiled.exclusions = WalkExclusions(settings.filters.excludes, settings.match.caseSensitive);
  for (const std::string& pattern : settings.archivePatterns) {
    compiled.archivePatterns.emplace_back(pattern);
  }
  return compiled;
}

Failure SearchFolder(const SearchSettings& settings, const CompiledSearch& compiled,
                     SearchHooks& hooks, SearchCounters& counters) {
  return Walker(settings, compiled, hooks, counters).Run();
}

Failure SearchFolder(const SearchSettings& settings, SearchHooks& hooks, SearchCounters& counters) {
  const std::optional<CompiledSearch> compiled = CompileSearch(settings, nullptr);
  if (!compiled) return FailureKind::kBadPattern;
  return SearchFolder(settings, *compiled, hooks, counters);
}

bool WalkExamines(const SearchSettings& settings, const CompiledSearch& compiled,
                  std::string_view relative, std::uint64_t size) {
  if (size > settings.filters.maxArchiveSize.value_or(UINT64_MAX)) return false;
  std::size_t depth = 1;  // the start folder's own archives are at depth 1
  for (std::size_t at = 0;; ++depth) {
    const std::size_t slash = relative.find('/', at);
    const std::string_view name = relative.substr(at, slash - at);
    if (name.empty() || name[0] == '.') return false;
    if (!compiled.exclusions.Empty() &&
        compiled.exclusions.Excludes(relative.substr(0, slash), name,
                                     slash != std::string_view::npos)) {
      return false;
    }
    if (slash == std::string_view::npos) {
      if (depth > settings.filters.maxDepth.value_or(UINT32_MAX)) return false;
      if (depth > 1 && !settings.includeSubfolders) return false;
      for (const NamePattern& pattern : compiled.archivePatterns) {
        if (pattern.Matches(name)) return true;
      }
      return false;
    }
    at = slash + 1;
  }
}

ArchiveFilter ExaminedBy(const SearchSettings& settings, const CompiledSearch& compiled) {
  return [&settings, &compiled](std::string_view relative, std::uint64_t size) {
    return WalkExamines(settings, compiled, relative, size);
  };
}

unsigned DefaultReaderThreads() {
  return std::clamp(std::thread::hardware_concurrency(), 1U, 8U);
}

}  // namespace orvalen
