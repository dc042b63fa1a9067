// Extraction of chosen entries from one archive into one folder, safe against hostile archives:
// nothing is written outside the folder, nothing that is there is replaced unasked, a failed
// write leaves no partial file, and a bomb is stopped before it fills the disk.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvalen {

enum class ExtractStatus {
  kExtracted,       // written (a file, or a folder made or already there)
  kNotFound,        // no entry of the archive has that name
  kUnsafeName,      // an absolute name, a drive, or a ".." component
  kNotAFile,        // a link or a special file in the archive: not created
  kNameClash,       // another entry of this extraction took the name (or its case variant)
  kExists,          // something in the folder already has that name and was kept
  kPasswordNeeded,  // encrypted, and no password was given
  kWrongPassword,   // encrypted, and no password given was right
  kUnsupported,     // a kind, method or encryption that can't be unpacked here
  kTooLarge,        // claims or unpacks to more than the archive may give, or than is free
  kWriteFailed,     // the file system refused a write (no space, no permission...)
  kUnreadable,      // the archive or the entry's data can't be read (damaged, a read error)
  kAborted,         // stopped by the caller
};

// Why an entry was not extracted, more closely than its status: each face words it, with the
// values of ExtractDetail that the comment names.
enum class ExtractReason : std::uint8_t {
  kNone,
  // The archive as a whole.
  kArchiveNotOpened,       // error
  kArchiveNotRegularFile,  // a folder, device or pipe where the archive was expected
  kNoDataArchive,          // a Debian package without its data archive
  kCatalogueTooLarge,      // larger than any real catalogue: refused unread
  kUnsafeCatalogue,        // one libarchive would never finish reading: refused unread
  kFolderNotOpened,        // name (the folder), error
  kOutOfMemory,
  kAceArchive,             // no unpacker for ACE is available
  kUnknownKind,            // not an archive of a kind that can be unpacked
  kArchiveUnreadable,      // error, or 0 when damaged
  kUnreadableBeforeEntry,  // error, or 0 when damaged: the archive broke before the entry
  kEntryHeaderUnreadable,  // error, or 0 when damaged
  kNoSuchEntry,
  kNoTempFolder,  // error: no private folder for an inner archive
  kAborted,
  // The entry's name and kind.
  kEmptyName,
  kAbsolutePath,
  kDrivePath,
  kParentPath,    // a ".." component that leads out of the folder
  kHardLink,      // name: its target
  kSymbolicLink,  // name: its target
  kUnnamedLink,   // a symbolic link whose target is not stored
  kSpecialFile,   // a device, pipe or socket
  // Its data.
  kEncryptionUnsupported,  // encrypted, in a kind of archive that can't be decrypted here
  kPasswordNeeded,
  kWrongPassword,
  kWrongPasswordOrDamaged,  // a password was given and the data did not unpack
  kMethodUnsupported,
  kDataUnreadable,  // error, or 0 when damaged
  kBadOffset,
  // The limits against bombs.
  kClaimsOverLimit,    // bytes: what it claims; limit: what the archive may still unpack to
  kNeedsMoreThanFree,  // bytes: what it claims
  kUnpacksOverLimit,   // limit
  kUnpacksOverClaim,   // bytes: what it claims
  kDiskNearlyFull,
  // The folder it goes to.
  kWriteFailed,        // error; the partial file was removed
  kSystemError,        // error
  kFolderNotMade,      // name (relative to the destination), error
  kPathThroughFile,    // name: a file this extraction wrote
  kLinkOnPath,         // name: a symbolic link there already, not followed
  kOtherOnPath,        // name, found: a file or special file there already
  kFolderBefore,       // a folder of the same name was extracted before
  kSameNameBefore,     // the first of the name is kept
  kCaseVariantBefore,  // name: the first, kept, which differs only in case
  kFileThere,          // a file of that name is there and was not overwritten
  kOtherThere,         // found: something else of that name is there and is kept
  kFileNotCreated,     // name: the folder ("." for the destination), error
  kTakenMeanwhile,     // something else took the replaced file's place meanwhile
  kAppearedMeanwhile,  // found: appeared at the name while the file was written
};

// What stands at a name in the folder.
enum class FoundKind : std::uint8_t { kNothing, kFile, kFolder, kLink, kSpecial };

// The values a reason carries; those it does not name stay as they are.
struct ExtractDetail {
  int error = 0;            // errno
  std::uint64_t bytes = 0;  // a size the entry claims
  std::uint64_t limit = 0;  // what the archive may still unpack to
  std::string name;         // a path or a link's target
  FoundKind found = FoundKind::kNothing;

  static ExtractDetail Error(int e) {
    ExtractDetail detail;
    detail.error = e;
    return detail;
  }
  static ExtractDetail Name(std::string n, int e = 0) {
    ExtractDetail detail;
    detail.name = std::move(n);
    detail.error = e;
    return detail;
  }
  static ExtractDetail Found(FoundKind f, std::string n = {}) {
    ExtractDetail detail;
    detail.found = f;
    detail.name = std::move(n);
    return detail;
  }
  static ExtractDetail Bytes(std::uint64_t b, std::uint64_t l = 0) {
    ExtractDetail detail;
    detail.bytes = b;
    detail.limit = l;
    return detail;
  }
  friend bool operator==(const ExtractDetail&, const ExtractDetail&) = default;
};

struct ExtractOutcome {
  std::string entry;  // the in-archive path, as our readers give it ("\" separated)
  ExtractStatus status = ExtractStatus::kNotFound;
  std::string path;                             // where it was written, when it was
  ExtractReason reason = ExtractReason::kNone;  // kNone when extracted
  ExtractDetail detail;
};

struct PasswordRequest {
  std::string_view archivePath;
  std::string_view entry;
  int attempt = 0;  // 0 for the first question about this entry; more after a wrong answer
};

// How an extraction talks to whoever runs it. Every member may be left empty.
struct ExtractCallbacks {
  // Lets pending work run; called between blocks of data, so it must be cheap.
  std::function<void()> pump;
  // Polled after each pump; true stops the extraction (the file being written is removed).
  std::function<bool()> aborted;
  // The password of an encrypted entry; nullopt gives up on the entry.
  std::function<std::optional<std::string>(const PasswordRequest&)> password;
  // Whether the existing file at path may be replaced; empty or false keeps it.
  std::function<bool(const std::string& path)> overwrite;
};

struct ExtractOptions {
  // true: each entry goes to its path inside the archive below the folder. false: to its path
  // below the requested entry's own folder (a file lands directly in the folder).
  bool keepFolders = true;
  // One extraction writes at most max(floorBytes, archive size * maxRatio), and never more than
  // capBytes. Real data packs to a few hundred to one with deflate (which can't pass 1032:1)
  // and to a few thousand with PPMd or xz on repetitive text; bombs pack to millions.
  std::uint64_t maxRatio = 10000;
  std::uint64_t floorBytes = std::uint64_t{64} << 20;
  std::uint64_t capBytes = std::uint64_t{64} << 30;
  // Turns a stored name that isn't UTF-8 into the form the listing gave (its code page); the
  // default reads it as the readers do when the format says nothing.
  std::function<std::string(std::string_view raw)> decodeName;
};

// The ExtractOptions::decodeName that reads stored names in codePage (an iconv name), as a listing
// that read them in it did; empty for "".
std::function<std::string(std::string_view raw)> LegacyNameDecoder(const std::string& codePage);

// Extracts the entries (in-archive paths as our readers list them: UTF-8, "\" between
// components; a folder brings everything below it) from the archive into destinationFolder,
// which must exist. Returns one outcome per archive entry acted on, and one for each requested
// name found nowhere, in archive order. Never throws.
std::vector<ExtractOutcome> ExtractEntries(const std::string& archivePath,
                                           const std::vector<std::string>& entries,
                                           const std::string& destinationFolder,
                                           const ExtractOptions& options = {},
                                           const ExtractCallbacks& callbacks = {}) noexcept;

}  // namespace orvalen
