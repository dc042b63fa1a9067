// Extraction of chosen entries from one archive into one folder, safe against hostile archives:
// nothing is written outside the folder, nothing that is there is replaced unasked, a failed
// write leaves no partial file, and a bomb is stopped before it fills the disk.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

struct ExtractOutcome {
  std::string entry;  // the in-archive path, as our readers give it ("\" separated)
  ExtractStatus status = ExtractStatus::kNotFound;
  std::string path;    // where it was written, when it was
  std::string reason;  // why not, in a few words; empty when extracted
};

// "ARCHIVE: ENTRY: REASON", the message that names everything the user needs to know.
std::string OutcomeMessage(std::string_view archivePath, const ExtractOutcome& outcome);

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
