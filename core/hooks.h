// How the walk and the readers talk to whoever runs them: the window or the command line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/failure.h"

namespace orvalen {

// The archive file that holds a hit, as the folder listing saw it. Shared by all its rows.
struct ArchiveRecord {
  std::string path;
  std::int64_t modified = 0;  // seconds since 1970-01-01 UTC
  std::int64_t modifiedNanos = 0;
  std::uint64_t size = 0;
  // The code page the archive's names were read in where it stated none; empty when all were
  // ASCII, UTF-8 or stated. Finding an entry again by its listed name reads stored names so.
  std::string legacyCodePage;
};

// What the archive's catalogue tells of one hit entry. Each detail may be unknown: a format
// that does not store it, or a folder that only appears in the paths of other entries.
struct EntryDetails {
  static constexpr std::uint64_t kUnknownSize = UINT64_MAX;
  static constexpr std::int64_t kUnknownTime = INT64_MIN;
  enum class Encryption : std::uint8_t { kUnknown, kNone, kEncrypted };

  std::uint64_t size = kUnknownSize;    // unpacked bytes
  std::uint64_t packed = kUnknownSize;  // bytes it takes in the archive
  // Seconds since 1970-01-01 UTC, at the finest precision the format stores. A DOS date and
  // time, which carries no zone, is taken as written.
  std::int64_t modified = kUnknownTime;
  std::uint32_t modifiedNanos = 0;
  Encryption encryption = Encryption::kUnknown;
  const char* method = nullptr;  // the format's name for its compression method: static text

  bool HasSize() const { return size != kUnknownSize; }
  bool HasPacked() const { return packed != kUnknownSize; }
  bool HasModified() const { return modified != kUnknownTime; }
  bool Encrypted() const { return encryption == Encryption::kEncrypted; }
};

// Nested search: a hit inside an archive that is itself an entry of the archive holding it is
// reported with an entry text that names the whole chain: each inner archive's path followed by
// this mark, then the path inside the innermost one: a.zip\\docs\b.txt. In-archive paths
// never hold two \ in a row, so the mark can't be read as part of a name.
inline constexpr std::string_view kInnerArchiveMark = "\\\\";

// Where an entry's bytes lie in the archive file when they are stored there as they are (not
// compressed, not encrypted), so an inner archive can be read in place.
struct StoredBytes {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// Where the walk is, for a status line: entering a folder, or reading an archive (with how much
// of it has been read, when a reader has to read all of it, such as a compressed tar).
struct StatusEvent {
  enum class Kind : std::uint8_t { kSearchingFolder, kScanningArchive };
  Kind kind = Kind::kSearchingFolder;
  std::string_view path;  // the folder; or the archive, with its inner archives' chain
  int percent = -1;       // 0-100, or -1 when not known

  static StatusEvent Folder(std::string_view folder) { return {Kind::kSearchingFolder, folder}; }
  static StatusEvent Archive(std::string_view archive, int percent = -1) {
    return {Kind::kScanningArchive, archive, percent};
  }
};

class SearchHooks {
 public:
  virtual ~SearchHooks() = default;

  // Lets pending work run (the window's event loop); called at every directory entry, before
  // every row and at every catalogue entry, so it must be cheap.
  virtual void Pump() {}
  virtual bool Aborted() const { return false; }
  virtual void Status(const StatusEvent& /*event*/) {}
  // How many bytes of the archive being listed a reader has read, when it has to read all of it
  // (a compressed tar); called between blocks, like Pump.
  virtual void Progress(std::uint64_t /*done*/, std::uint64_t /*total*/) {}
  virtual void Row(const std::shared_ptr<const ArchiveRecord>& archive, std::string_view entry,
                   const EntryDetails& details) = 0;
  // An archive that could not be read, or not all of it, and why.
  virtual void ArchiveFailed(std::string_view /*path*/, const Failure& /*failure*/) {}

  // Nested search. Whether entries that may be archives themselves are wanted; a reader asks
  // once per listing, and only then asks about each file entry's name (its last component).
  virtual bool WantsInnerArchives() const { return false; }
  virtual bool IsInnerArchiveName(std::string_view /*name*/) const { return false; }
  // A file entry whose name IsInnerArchiveName took, in catalogue order, with its bytes' place
  // when the reader knows them to be stored as they are.
  virtual void InnerArchive(std::string_view /*path*/, const StoredBytes* /*stored*/) {}

  // Whether a reader should also hand every entry of its catalogue to Entry, as it meets it and
  // before any matching: how the catalogue index records whole catalogues. Asked once per read.
  virtual bool WantsEntries() const { return false; }
  virtual void Entry(std::string_view /*path*/, bool /*isFolder*/) {}
  // The details of the entry last handed to Entry, when its reader knows any.
  virtual void Details(const EntryDetails& /*details*/) {}
  // The entries handed to Entry so far turned out not to be the catalogue's (placeholder names
  // in front of an encrypted one): they are to be forgotten.
  virtual void DiscardEntries() {}
};

// Hooks that hand every call on to other hooks: a decorator derives from it and overrides only
// what it changes, so a method added to SearchHooks can't be dropped on the way.
class ForwardingHooks : public SearchHooks {
 public:
  explicit ForwardingHooks(SearchHooks& next) : next_(next) {}

  void Pump() override { next_.Pump(); }
  bool Aborted() const override { return next_.Aborted(); }
  void Status(const StatusEvent& event) override { next_.Status(event); }
  void Progress(std::uint64_t done, std::uint64_t total) override { next_.Progress(done, total); }
  void Row(const std::shared_ptr<const ArchiveRecord>& archive, std::string_view entry,
           const EntryDetails& details) override {
    next_.Row(archive, entry, details);
  }
  void ArchiveFailed(std::string_view path, const Failure& failure) override {
    next_.ArchiveFailed(path, failure);
  }
  bool WantsInnerArchives() const override { return next_.WantsInnerArchives(); }
  bool IsInnerArchiveName(std::string_view name) const override {
    return next_.IsInnerArchiveName(name);
  }
  void InnerArchive(std::string_view path, const StoredBytes* stored) override {
    next_.InnerArchive(path, stored);
  }
  bool WantsEntries() const override { return next_.WantsEntries(); }
  void Entry(std::string_view path, bool isFolder) override { next_.Entry(path, isFolder); }
  void Details(const EntryDetails& details) override { next_.Details(details); }
  void DiscardEntries() override { next_.DiscardEntries(); }

 protected:
  SearchHooks& Next() const { return next_; }

 private:
  SearchHooks& next_;
};

// For callers of a reader alone: nothing pumps, nothing aborts, rows are not wanted.
class QuietHooks : public SearchHooks {
 public:
  void Row(const std::shared_ptr<const ArchiveRecord>&, std::string_view,
           const EntryDetails&) override {}
};

}  // namespace orvalen
