/*
 * Places extracted entries under a destination folder without following links, and without
 * replacing an existing file unless the caller's overwrite callback agrees. Open fixes the root.
 * For each entry, OpenFolders walks and creates the folders one component at a time from a
 * duplicate of the root descriptor. A map keyed by parent folder id and case-folded name records
 * every name placed so far. BeginFile opens a uniquely named temporary file in the target folder,
 * which the caller fills through PendingFile. Commit then renames it into place, or Discard
 * removes it.
 */
#include "extract/destination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "core/text.h"
#include "readers/names.h"
#include "readers/utf8_locale.h"

namespace orvalen {

namespace {

// Only a temporary name that is already taken leads to another attempt; any other create error
// stops at once.
constexpr int kTempNameTries = 32;
// The share of a file system's size, and the most, that extraction leaves free.
constexpr std::uint64_t kReserveDivisor = 50;
// The cap is 64 MiB. With the divisor 50 it binds from a size of 3200 MiB up, and a 1000 MiB file
// system keeps 20 MiB free.
constexpr std::uint64_t kReserveMost = std::uint64_t{64} << 20;

// fd is left at -1, so a second call does nothing.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// What is at name in folderFd, without following a link.
FoundKind WhatIsThere(int folderFd, const std::string& name) {
  struct stat st {};
  // Any stat failure, not only a missing name, is reported as nothing there.
  if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FoundKind::kNothing;
  if (S_ISREG(st.st_mode)) return FoundKind::kFile;
  if (S_ISDIR(st.st_mode)) return FoundKind::kFolder;
  if (S_ISLNK(st.st_mode)) return FoundKind::kLink;
  return FoundKind::kSpecial;
}

std::string TempName() {
  // Each thread has one generator, seeded once; the 48 random bits give twelve hex digits.
  thread_local std::mt19937_64 random{std::random_device{}()};
  char text[32];
  std::snprintf(text, sizeof text, ".orvalen-%012llx.part",
                static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFULL));
  return text;
}

// Moves from into to within folderFd unless to exists; false with errno set otherwise.
bool RenameNoReplace(int folderFd, const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  // RENAME_NOREPLACE makes the rename fail with EEXIST instead of replacing the target.
  if (::renameat2(folderFd, from.c_str(), folderFd, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  // EINVAL or ENOSYS mean the flag is unsupported, so the link fallback is tried; any other error
  // is final.
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // A file system without that flag: a hard link fails when the name is taken.
  if (::linkat(folderFd, from.c_str(), folderFd, to.c_str(), 0) != 0) return false;
  ::unlinkat(folderFd, from.c_str(), 0);
  // Once the link succeeded the file is in place; a failed unlink only leaves the temporary name
  // behind.
  return true;
}

}  // namespace

// ASCII bytes are lowered, and each valid multi-byte character goes through towlower_l in a UTF-8
// locale. Invalid bytes are kept, and without that locale multi-byte characters are copied
// unchanged.
std::string FoldCase(std::string_view text) {
  const locale_t utf8 = Utf8CharacterLocale();
  std::string folded;
  folded.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = CharLength(text, i);
    const auto lead = static_cast<unsigned char>(text[i]);
    if (n == 1 || utf8 == static_cast<locale_t>(nullptr)) {
      folded.append(text.substr(i, n));
      if (n == 1 && lead < 0x80) folded.back() = AsciiLower(text[i]);
      i += n;
      continue;
    }
    // A whole valid sequence of n bytes: decode, lower, encode again.
    char32_t code = lead & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    AppendUtf8(folded, static_cast<char32_t>(::towlower_l(static_cast<wint_t>(code), utf8)));
    i += n;
  }
  return folded;
}

// pwrite may write fewer bytes than asked, so this loops. EINTR retries, and a write of zero bytes
// is reported as ENOSPC.
bool PendingFile::Write(const void* data, std::size_t n, std::uint64_t offset, int* error) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < n) {
    const std::uint64_t at = offset + done;
    // The write is refused with EFBIG before the offset could reach past INT64_MAX in the off_t
    // cast.
    if (at > static_cast<std::uint64_t>(INT64_MAX) - n) {
      *error = EFBIG;
      return false;
    }
    const ssize_t put = ::pwrite(fd_, bytes + done, n - done, static_cast<off_t>(at));
    if (put < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      return false;
    }
    if (put == 0) {
      *error = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool PendingFile::Extend(std::uint64_t size, int* error) {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    *error = errno;
    return false;
  }
  // The file is never shrunk: one already this large is left alone.
  if (static_cast<std::uint64_t>(st.st_size) >= size) return true;
  // The part that ftruncate adds reads back as zero bytes.
  if (size > static_cast<std::uint64_t>(INT64_MAX) ||
      ::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    *error = size > static_cast<std::uint64_t>(INT64_MAX) ? EFBIG : errno;
    return false;
  }
  return true;
}

std::optional<std::uint64_t> PendingFile::FreeBytes() const {
  struct statvfs vfs {};
  // f_bavail counts the blocks free to unprivileged users. A failed call or a zero fragment size
  // gives no answer.
  if (::fstatvfs(fd_, &vfs) != 0 || vfs.f_frsize == 0) return std::nullopt;
  return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

std::uint64_t PendingFile::ReserveBytes() const {
  struct statvfs vfs {};
  // When the file system's size is unknown, nothing is reserved.
  if (::fstatvfs(fd_, &vfs) != 0) return 0;
  const std::uint64_t size = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  return std::min(size / kReserveDivisor, kReserveMost);
}

void PendingFile::Discard() {
  // Only an open file still has a temporary name to remove. After Commit has taken fd_, just the
  // folder descriptor is closed.
  if (fd_ >= 0) {
    CloseFd(fd_);
    ::unlinkat(folderFd_, tempName_.c_str(), 0);
  }
  CloseFd(folderFd_);
}

Destination::~Destination() {
  CloseFd(rootFd_);
}

bool Destination::Open(const std::string& folder, int* error) {
  // Reopening forgets every name placed under the previous root and restarts ids at 1; id 0 stands
  // for the root itself.
  CloseFd(rootFd_);
  known_.clear();
  nextId_ = 1;
  rootFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd_ < 0) {
    *error = errno;
    return false;
  }
  path_ = folder;
  while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
  return true;
}

std::string Destination::FullPath(std::string_view relative) const {
  std::string full = path_;
  if (!relative.empty()) {
    // A root of "/" already ends in a slash, so no second one is added.
    if (full.empty() || full.back() != '/') full += '/';
    full.append(relative);
  }
  return full;
}

std::string Destination::Key(std::uint32_t parent, std::string_view name) {
  std::string key(sizeof parent, '\0');
  // The parent id's four bytes, lowest first, prefix the folded name, so the same name in
  // different folders gives different keys. For example, parent 1 and "Docs" give 01 00 00 00
  // followed by "docs".
  for (std::size_t i = 0; i < sizeof parent; ++i) key[i] = static_cast<char>(parent >> (8 * i));
  key += FoldCase(name);
  return key;
}

int Destination::OpenFolders(const std::vector<std::string>& components, std::size_t count,
                             std::string* relative, std::uint32_t* id, Placement* placement) {
  // The walk starts from a duplicate, so rootFd_ stays open for later entries.
  int fd = ::dup(rootFd_);
  if (fd < 0) {
    *placement = {
        ExtractStatus::kWriteFailed, ExtractReason::kSystemError, ExtractDetail::Error(errno), {}};
    return -1;
  }
  relative->clear();
  *id = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string key = Key(*id, components[i]);
    const auto known = known_.find(key);
    // A folder met before in another case is the same folder: its first spelling is kept.
    const std::string& name = known != known_.end() ? known->second.name : components[i];
    if (!relative->empty()) *relative += '/';
    *relative += name;
    // A name already placed as a file cannot be walked through as a folder.
    if (known != known_.end() && !known->second.folder) {
      *placement = {ExtractStatus::kNameClash,
                    ExtractReason::kPathThroughFile,
                    ExtractDetail::Name(*relative),
                    {}};
      CloseFd(fd);
      return -1;
    }
    // A name that already exists is accepted here; whether it really is a folder is decided when
    // it is opened next.
    if (::mkdirat(fd, name.c_str(), 0777) != 0 && errno != EEXIST) {
      *placement = {ExtractStatus::kWriteFailed,
                    ExtractReason::kFolderNotMade,
                    ExtractDetail::Name(*relative, errno),
                    {}};
      CloseFd(fd);
      return -1;
    }
    // O_NOFOLLOW makes a link at this component fail to open instead of being followed.
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      // errno is saved before fstatat in WhatIsThere can change it.
      const int openError = errno;
      const FoundKind there = WhatIsThere(fd, name);
      if (there == FoundKind::kLink) {
        *placement = {
            ExtractStatus::kExists, ExtractReason::kLinkOnPath, ExtractDetail::Name(*relative), {}};
      } else if (there == FoundKind::kFile || there == FoundKind::kSpecial) {
        *placement = {ExtractStatus::kExists,
                      ExtractReason::kOtherOnPath,
                      ExtractDetail::Found(there, *relative),
                      {}};
      } else {
        *placement = {ExtractStatus::kWriteFailed,
                      ExtractReason::kFolderNotOpened,
                      ExtractDetail::Name(*relative, openError),
                      {}};
      }
      CloseFd(fd);
      return -1;
    }
    CloseFd(fd);
    fd = next;
    // A new folder is recorded only after it has been opened, under the spelling met first.
    if (known != known_.end()) {
      *id = known->second.id;
    } else {
      *id = nextId_++;
      known_.emplace(key, Known{*id, components[i], true});
    }
  }
  // The caller must close the returned descriptor. relative then uses the recorded spellings; for
  // example, components "docs", "x" give "Docs/x" once "Docs" was made.
  return fd;
}

Placement Destination::MakeFolder(const std::vector<std::string>& components) {
  Placement placement;
  std::string relative;
  std::uint32_t id = 0;
  int fd = OpenFolders(components, components.size(), &relative, &id, &placement);
  if (fd < 0) return placement;
  // Only the walk's side effects are wanted, so the descriptor is closed at once.
  CloseFd(fd);
  placement.path = FullPath(relative);
  return placement;
}

Placement Destination::BeginFile(const std::vector<std::string>& components, bool executable,
                                 const std::function<bool(const std::string&)>& overwrite,
                                 PendingFile& file) {
  // Any temporary the PendingFile still held is dropped first.
  file.Discard();
  Placement placement;
  if (components.empty()) return {ExtractStatus::kUnsafeName, ExtractReason::kEmptyName, {}, {}};
  std::string relative;
  std::uint32_t parent = 0;
  const int folderFd =
      OpenFolders(components, components.size() - 1, &relative, &parent, &placement);
  if (folderFd < 0) return placement;
  file.folderFd_ = folderFd;
  file.name_ = components.back();
  const std::string folder = relative;
  if (!relative.empty()) relative += '/';
  relative += file.name_;
  file.relative_ = relative;
  file.key_ = Key(parent, file.name_);
  placement.path = FullPath(relative);

  // A name placed earlier in this run in the same folder, in any case, is never replaced, even if
  // overwrite would allow it. The reason tells whether that name was a folder, the same spelling
  // or a case variant.
  if (const auto known = known_.find(file.key_); known != known_.end()) {
    const Known& first = known->second;
    ExtractReason reason = ExtractReason::kSameNameBefore;
    ExtractDetail detail;
    if (first.folder) {
      reason = ExtractReason::kFolderBefore;
    } else if (first.name != file.name_) {
      reason = ExtractReason::kCaseVariantBefore;
      detail = ExtractDetail::Name(folder.empty() ? first.name : folder + "/" + first.name);
    }
    file.Discard();
    return {ExtractStatus::kNameClash, reason, std::move(detail), placement.path};
  }

  const FoundKind there = WhatIsThere(folderFd, file.name_);
  if (there != FoundKind::kNothing) {
    // Only a regular file can be replaced, and only when the overwrite callback exists and agrees.
    // A link, a folder or a special file is always refused.
    if (there != FoundKind::kFile || !overwrite || !overwrite(placement.path)) {
      file.Discard();
      if (there == FoundKind::kFile) {
        return {ExtractStatus::kExists, ExtractReason::kFileThere, {}, placement.path};
      }
      return {ExtractStatus::kExists, ExtractReason::kOtherThere, ExtractDetail::Found(there),
              placement.path};
    }
    // replace_ makes Commit use a rename that replaces the target, instead of the no-replace
    // rename.
    file.replace_ = true;
  }

  // Executable files are requested with execute bits, which the process umask still trims.
  const mode_t createMode = executable ? 0777 : 0666;
  // O_EXCL with O_NOFOLLOW refuses any existing name, a link included, so a taken temporary name
  // only leads to another try.
  for (int attempt = 0; attempt < kTempNameTries && file.fd_ < 0; ++attempt) {
    file.tempName_ = TempName();
    file.fd_ = ::openat(folderFd, file.tempName_.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
    if (file.fd_ < 0 && errno != EEXIST) break;
  }
  if (file.fd_ < 0) {
    // errno is saved because Discard makes further system calls.
    const int createError = errno;
    file.Discard();
    return {ExtractStatus::kWriteFailed, ExtractReason::kFileNotCreated,
            ExtractDetail::Name(folder.empty() ? "." : folder, createError), placement.path};
  }
  // On success, file keeps both descriptors open until Commit or Discard.
  return placement;
}

Placement Destination::Commit(PendingFile& file,
                              std::optional<std::pair<std::int64_t, long>> modified) {
  Placement placement{
      ExtractStatus::kExtracted, ExtractReason::kNone, {}, FullPath(file.relative_)};
  // times[0] leaves the access time untouched; times[1] sets the modification time in seconds and
  // nanoseconds.
  if (modified) {
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(modified->first), modified->second}};
    ::futimens(file.fd_, times);  // a time the file system refuses is no reason to fail
  }
  const int fd = file.fd_;
  file.fd_ = -1;
  // close can report a write error that surfaced late, so its failure counts as a failed write.
  if (::close(fd) != 0) {
    placement = {ExtractStatus::kWriteFailed, ExtractReason::kSystemError,
                 ExtractDetail::Error(errno), placement.path};
  } else if (file.replace_) {
    // The name is checked again just before replacing, so a folder, link or special file that
    // appeared since BeginFile is not replaced.
    const FoundKind there = WhatIsThere(file.folderFd_, file.name_);
    if (there == FoundKind::kNothing || there == FoundKind::kFile) {
      if (::renameat(file.folderFd_, file.tempName_.c_str(), file.folderFd_, file.name_.c_str()) !=
          0) {
        placement = {ExtractStatus::kWriteFailed, ExtractReason::kSystemError,
                     ExtractDetail::Error(errno), placement.path};
      }
    } else {
      placement = {ExtractStatus::kExists, ExtractReason::kTakenMeanwhile, {}, placement.path};
    }
  } else if (!RenameNoReplace(file.folderFd_, file.tempName_, file.name_)) {
    // EEXIST from either rename path means the name appeared after BeginFile's check.
    if (errno == EEXIST) {
      placement = {ExtractStatus::kExists, ExtractReason::kAppearedMeanwhile,
                   ExtractDetail::Found(WhatIsThere(file.folderFd_, file.name_)), placement.path};
    } else {
      placement = {ExtractStatus::kWriteFailed, ExtractReason::kSystemError,
                   ExtractDetail::Error(errno), placement.path};
    }
  }
  // On any failure the temporary is removed. On success the name is recorded as a file, so a later
  // entry with any case variant of it clashes.
  if (placement.status != ExtractStatus::kExtracted) {
    ::unlinkat(file.folderFd_, file.tempName_.c_str(), 0);
  } else {
    known_.try_emplace(file.key_, Known{nextId_++, file.name_, false});
  }
  // The folder descriptor is closed in every case, and fd_ is already -1, so a later Discard does
  // nothing more.
  CloseFd(file.folderFd_);
  return placement;
}

}  // namespace orvalen
