// The folder an extraction writes into, and the only way it writes: every component is opened
// relative to its parent with links refused, files are written under a temporary name beside
// their place and renamed there at the end without replacing anything unasked.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "extract/extract.h"

namespace orvalen {

struct Placement {
  ExtractStatus status = ExtractStatus::kExtracted;
  ExtractReason reason = ExtractReason::kNone;
  ExtractDetail detail;
  std::string path;  // the full path of the file or folder
};

// A file being written under its temporary name; removed unless it is committed.
class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() { Discard(); }

  bool IsOpen() const { return fd_ >= 0; }
  // Writes n bytes at offset; on failure *error gets the errno.
  bool Write(const void* data, std::size_t n, std::uint64_t offset, int* error);
  // Makes the file at least size bytes long (a hole at the end of a sparse file).
  bool Extend(std::uint64_t size, int* error);
  // Bytes the file system still gives to unprivileged users, and how many it keeps back so a
  // bomb stops before the disk is full; nullopt when the file system doesn't say.
  std::optional<std::uint64_t> FreeBytes() const;
  std::uint64_t ReserveBytes() const;
  // Removes the temporary file.
  void Discard();

 private:
  friend class Destination;

  int folderFd_ = -1;
  int fd_ = -1;
  std::string tempName_;
  std::string name_;      // the final name in folderFd_
  std::string key_;       // its key among the names the extraction made
  std::string relative_;  // the relative path as written
  bool replace_ = false;  // the existing file may be replaced
};

class Destination {
 public:
  Destination() = default;
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;
  ~Destination();

  // Opens the folder, which must exist (a link to it is followed: the caller chose it); false
  // with the errno in *error.
  bool Open(const std::string& folder, int* error);
  const std::string& Path() const { return path_; }

  // Makes the folders of a folder entry (those already there are used as they are).
  Placement MakeFolder(const std::vector<std::string>& components);
  // Makes the folders on the way to a file entry and opens its temporary file. overwrite is
  // asked when a file of that name is there already; empty means no.
  Placement BeginFile(const std::vector<std::string>& components, bool executable,
                      const std::function<bool(const std::string&)>& overwrite, PendingFile& file);
  // Gives the file its modification time (seconds, nanoseconds since 1970 UTC) when one is
  // known, and puts it in its place.
  Placement Commit(PendingFile& file, std::optional<std::pair<std::int64_t, long>> modified);

 private:
  struct Known {
    std::uint32_t id = 0;  // the number its children are known under
    std::string name;      // as written
    bool folder = false;
  };

  // Opens (making them when missing) the first count components as folders; the result is the
  // open descriptor of the last, or -1 with *placement telling why. *relative gets the path
  // as written, which takes the first-met spelling of a folder that differs only in case, and
  // *id the last folder's number.
  int OpenFolders(const std::vector<std::string>& components, std::size_t count,
                  std::string* relative, std::uint32_t* id, Placement* placement);
  std::string FullPath(std::string_view relative) const;
  // The key of a name in the folder numbered parent: the number and the case-folded name, so
  // no lookup costs more than the one name however deep it lies.
  static std::string Key(std::uint32_t parent, std::string_view name);

  int rootFd_ = -1;
  std::string path_;
  // Every name this extraction made or went through; the destination itself is number 0.
  std::unordered_map<std::string, Known> known_;
  std::uint32_t nextId_ = 1;
};

// The text with every letter in lower case (whole Unicode, as case-insensitive file systems
// fold it); bytes that aren't UTF-8 are kept.
std::string FoldCase(std::string_view text);

}  // namespace orvalen
