#include "extract/temp_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvalen {

namespace {

constexpr int kMaxFreshNames = 10000;

void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

// $XDG_RUNTIME_DIR when it is a folder of this user that no one else may enter.
std::string PrivateBase() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime != nullptr && runtime[0] == '/' && ::lstat(runtime, &st) == 0 &&
      S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0) {
    return runtime;
  }
  return "/tmp";
}

// A folder with no subfolder left: its files are removed; true when it has no subfolder.
// *sub gets the name of a subfolder otherwise.
bool RemoveFiles(int fd, std::string* sub, int* failure) {
  const int listFd = ::dup(fd);
  if (listFd < 0) {
    *failure = errno;
    return false;
  }
  DIR* dir = ::fdopendir(listFd);
  if (dir == nullptr) {
    *failure = errno;
    ::close(listFd);
    return false;
  }
  bool none = true;
  while (const dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      *sub = name;
      none = false;
      break;
    }
    if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) *failure = errno;
  }
  ::closedir(dir);
  return none;
}

// Removes the tree below path depth first with one descriptor open at a time, so no depth of
// folders runs out of descriptors or stack.
bool RemoveTree(const std::string& path, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    SetError(error, std::strerror(errno));
    return false;
  }
  std::vector<std::string> below;  // the names from path down to fd's folder
  int failure = 0;
  for (;;) {
    std::string sub;
    if (!RemoveFiles(fd, &sub, &failure)) {
      if (sub.empty()) break;  // the folder can't be listed
      const int next = ::openat(fd, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) {
        failure = errno;
        break;
      }
      ::close(fd);
      fd = next;
      below.push_back(sub);
      continue;
    }
    if (below.empty()) break;
    const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    if (parent < 0) {
      failure = errno;
      fd = -1;
      break;
    }
    fd = parent;
    if (::unlinkat(fd, below.back().c_str(), AT_REMOVEDIR) != 0) {
      failure = errno;
      break;
    }
    below.pop_back();
  }
  if (fd >= 0) ::close(fd);
  if (failure == 0 && ::rmdir(path.c_str()) != 0 && errno != ENOENT) failure = errno;
  if (failure != 0) {
    SetError(error, std::strerror(failure));
    return false;
  }
  return true;
}

}  // namespace

bool PrivateTempFolder::Create(std::string* error) {
  if (Exists()) return true;
  std::string pattern = PrivateBase() + "/orvalen-XXXXXX";
  // mkdtemp makes the folder with mode 0700.
  if (::mkdtemp(pattern.data()) == nullptr) {
    SetError(error, pattern + ": " + std::strerror(errno));
    return false;
  }
  path_ = pattern;
  next_ = 1;
  return true;
}

std::optional<std::string> PrivateTempFolder::NewSubfolder(std::string* error) {
  if (!Create(error)) return std::nullopt;
  for (int tries = 0; tries < kMaxFreshNames; ++tries) {
    const std::string sub = path_ + "/" + std::to_string(next_++);
    if (::mkdir(sub.c_str(), 0700) == 0) return sub;
    if (errno != EEXIST) {
      SetError(error, sub + ": " + std::strerror(errno));
      return std::nullopt;
    }
  }
  SetError(error, path_ + ": no free name");
  return std::nullopt;
}

bool PrivateTempFolder::Remove(std::string* error) {
  if (!Exists()) return true;
  if (!RemoveTree(path_, error)) return false;
  path_.clear();
  return true;
}

std::optional<std::string> MakeFreshFolder(const std::string& parent, std::string_view base,
                                           std::string* error) {
  if (base.empty() || base == "." || base == ".." || base.find('/') != std::string_view::npos) {
    SetError(error, "'" + std::string(base) + "' can't be a folder name");
    return std::nullopt;
  }
  const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, parent + ": " + std::strerror(errno));
    return std::nullopt;
  }
  std::optional<std::string> made;
  bool failed = false;
  for (int n = 1; n <= kMaxFreshNames && !made && !failed; ++n) {
    std::string name(base);
    if (n > 1) name += " (" + std::to_string(n) + ")";
    if (::mkdirat(fd, name.c_str(), 0777) == 0) {
      made = std::move(name);
    } else if (errno != EEXIST) {
      SetError(error, parent + "/" + name + ": " + std::strerror(errno));
      failed = true;
    }
  }
  if (!made && !failed) SetError(error, parent + ": no free name for '" + std::string(base) + "'");
  ::close(fd);
  return made;
}

}  // namespace orvalen
