// Extraction through libarchive. libarchive only reads: it gets the archive through our read
// callbacks on an ArchiveFile and hands us each entry's data in blocks; where the bytes go is
// decided by Destination alone, never by archive_write_disk with a path taken from the archive.
#include "extract/extract.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <unordered_map>

#include "core/hooks.h"
#include "core/text.h"
#include "extract/destination.h"
#include "extract/temp_folder.h"
#include "readers/file.h"
#include "readers/libarchive_formats.h"
#include "readers/libarchive_source.h"
#include "readers/names.h"
#include "readers/signatures.h"
#include "readers/utf8_locale.h"

namespace orvalen {

namespace {

// How often, in bytes written, the free space is looked at again.
constexpr std::uint64_t kSpaceCheckEvery = std::uint64_t{8} << 20;
constexpr std::string_view kFullWidthBackslash = "\xEF\xBC\xBC";  // U+FF3C
// Headers libarchive rejects one after another before the archive counts as unreadable.
constexpr int kMaxFailedHeaders = 16;

using ArchiveHandle = std::unique_ptr<archive, decltype(&archive_read_free)>;

// The archive as libarchive reads it, with the caller's callbacks and the password state of
// the entry being read.
struct Source final : LibarchiveSource {
  Source(const ArchiveFile& f, const ExtractCallbacks& c, ScopedUtf8Locale& l,
         std::string_view path)
      : LibarchiveSource(f), callbacks(c), locale(l), archivePath(path) {}

  bool BeforeBlock(std::uint64_t /*furthest*/, std::uint64_t /*size*/) noexcept override {
    return !PumpAndCheckAbort();
  }

  // Lets the caller's pump run under its own locale; true once the extraction is aborted.
  bool PumpAndCheckAbort() {
    if (aborted) return true;
    locale.Leave();
    try {
      if (callbacks.pump) callbacks.pump();
      aborted = callbacks.aborted && callbacks.aborted();
    } catch (...) {
      aborted = true;
    }
    locale.Enter();
    return aborted;
  }

  void StartEntry(std::string name) {
    entry = std::move(name);
    asks = 0;
    gaveUp = false;
  }

  const ExtractCallbacks& callbacks;
  ScopedUtf8Locale& locale;
  std::string_view archivePath;
  bool aborted = false;
  std::string entry;
  int asks = 0;
  bool gaveUp = false;
  std::string password;  // kept alive while libarchive tries it
};

// libarchive asks again after each wrong answer until we return nothing.
const char* AskPassword(archive* /*a*/, void* data) {
  auto& source = *static_cast<Source*>(data);
  if (source.gaveUp || !source.callbacks.password) return nullptr;
  source.locale.Leave();
  try {
    std::optional<std::string> answer =
        source.callbacks.password({source.archivePath, source.entry, source.asks});
    ++source.asks;
    if (answer) {
      source.password = std::move(*answer);
    } else {
      source.gaveUp = true;
    }
  } catch (...) {
    // Nothing may pass through libarchive's C frames: a failing question is a refusal.
    source.gaveUp = true;
  }
  source.locale.Enter();
  return source.gaveUp ? nullptr : source.password.c_str();
}

// An ACE archive, by its signature: no unpacker for it is available.
bool IsAceArchive(const ArchiveFile& file) {
  char bytes[kSignatureHeadSize];
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof bytes, file.Size()));
  return file.ReadAt(0, bytes, n) && IsAceSignature(file, std::string_view(bytes, n));
}

// The system's errno behind libarchive's failure; 0 when the archive's data is at fault.
int SystemError(archive* a) {
  const int error = archive_errno(a);
  // libarchive's own codes: ARCHIVE_ERRNO_FILE_FORMAT is EILSEQ, ARCHIVE_ERRNO_PROGRAMMER is
  // EINVAL and ARCHIVE_ERRNO_MISC is -1; none of them is the system's.
  if (error <= 0 || error == EILSEQ || error == EINVAL) return 0;
  return error;
}

// What a failed data read means where libarchive gives no number for it: a missing or wrong
// passphrase and an unsupported method all come as ARCHIVE_ERRNO_MISC or
// ARCHIVE_ERRNO_FILE_FORMAT, told apart by the text alone (libarchive 3.6).
ExtractReason ReasonOfMessage(archive* a) {
  const char* message = archive_error_string(a);
  const std::string_view text = message != nullptr ? message : "";
  const auto has = [text](std::string_view part) { return text.find(part) != text.npos; };
  if (has("Passphrase required")) return ExtractReason::kPasswordNeeded;
  if (has("ncorrect passphrase")) return ExtractReason::kWrongPassword;
  if (has("nsupported") || has("not supported") || has("unavailable")) {
    return ExtractReason::kMethodUnsupported;
  }
  return ExtractReason::kNone;
}

// An in-archive name split at "/" and "\", without the empty and "." components that tools
// write ("./a", "a//b", "a/") and our readers drop.
std::vector<std::string> Components(std::string_view name) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (from <= name.size()) {
    std::size_t end = name.find_first_of("/\\", from);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(from, end - from);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    from = end + 1;
  }
  return parts;
}

std::string Joined(const std::vector<std::string>& parts, std::size_t count, char separator) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) text += separator;
    text += parts[i];
  }
  return text;
}

// Why the name may not be written anywhere: it would leave the destination.
ExtractReason UnsafeReason(std::string_view name, const std::vector<std::string>& parts) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return ExtractReason::kAbsolutePath;
  if (!parts.empty() && parts[0].size() >= 2 && parts[0][1] == ':' &&
      ((parts[0][0] >= 'A' && parts[0][0] <= 'Z') || (parts[0][0] >= 'a' && parts[0][0] <= 'z'))) {
    return ExtractReason::kDrivePath;
  }
  for (const std::string& part : parts) {
    if (part == "..") return ExtractReason::kParentPath;
  }
  return ExtractReason::kNone;
}

struct Request {
  std::string key;  // components joined by "\"
  std::size_t depth = 0;
  bool found = false;
  bool complete = false;  // found as a single entry that can't have more below it
};

// The requested names and the two ways an entry matches one: its whole name exactly, or a
// folder it lies in, whose name is compared without regard to ASCII case (the listing gives an
// implied folder the first spelling it met).
class Requests {
 public:
  explicit Requests(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
      const std::vector<std::string> parts = Components(entry);
      if (parts.empty()) continue;
      Request request{Joined(parts, parts.size(), '\\'), parts.size()};
      if (exact_.contains(request.key)) continue;
      exact_.emplace(request.key, list_.size());
      folders_.try_emplace(AsciiLowered(request.key), list_.size());
      depths_.push_back(parts.size());
      list_.push_back(std::move(request));
    }
    std::sort(depths_.begin(), depths_.end());
    depths_.erase(std::unique(depths_.begin(), depths_.end()), depths_.end());
  }

  // The request an entry of these components falls under (the outermost folder when more do),
  // marking every one it falls under as found; nullptr when none. Only the depths that some
  // request has are looked up, so a name of any depth costs about its own length.
  Request* Match(const std::vector<std::string>& parts, bool folderEntry) {
    Request* chosen = nullptr;
    std::string prefix;
    std::size_t built = 0;
    for (const std::size_t depth : depths_) {
      if (depth >= parts.size()) break;
      for (; built < depth; ++built) {
        if (built != 0) prefix += '\\';
        prefix += AsciiLowered(parts[built]);
      }
      const auto folder = folders_.find(prefix);
      if (folder == folders_.end()) continue;
      Request& request = list_[folder->second];
      request.found = true;
      if (chosen == nullptr) chosen = &request;
    }
    if (!std::binary_search(depths_.begin(), depths_.end(), parts.size())) return chosen;
    if (const auto exact = exact_.find(Joined(parts, parts.size(), '\\')); exact != exact_.end()) {
      Request& request = list_[exact->second];
      request.found = true;
      if (!request.complete && !folderEntry) {
        request.complete = true;
        ++complete_;
      }
      if (chosen == nullptr) chosen = &request;
    }
    return chosen;
  }

  bool AllComplete() const { return complete_ == list_.size(); }
  bool Empty() const { return list_.empty(); }
  std::vector<Request>& List() { return list_; }

 private:
  std::vector<Request> list_;
  std::unordered_map<std::string, std::size_t> exact_;
  std::unordered_map<std::string, std::size_t> folders_;
  std::vector<std::size_t> depths_;  // of the requests, each once, in order
  std::size_t complete_ = 0;
};

// One run over one archive.
class Extraction {
 public:
  Extraction(const std::string& archivePath, const ExtractOptions& options,
             const ExtractCallbacks& callbacks, Requests& requests,
             std::vector<ExtractOutcome>& outcomes)
      : archivePath_(archivePath),
        options_(options),
        callbacks_(callbacks),
        requests_(requests),
        outcomes_(outcomes) {}

  void Run(const std::string& destinationFolder);

 private:
  // Every request not met yet gets this status and reason.
  void FailRest(ExtractStatus status, ExtractReason reason, const ExtractDetail& detail = {}) {
    for (Request& request : requests_.List()) {
      if (request.found) continue;
      request.found = true;
      outcomes_.push_back({request.key, status, {}, reason, detail});
    }
  }
  // The names this entry may have been listed under: libarchive's UTF-8 form, and the stored
  // bytes as the listing decodes them.
  std::vector<std::string> NameCandidates(archive_entry* entry) const;
  void ExtractEntry(archive* a, archive_entry* entry, std::string_view name,
                    const std::vector<std::string>& parts, const Request& request);
  ExtractOutcome ExtractFile(archive* a, archive_entry* entry, ExtractOutcome outcome,
                             const std::vector<std::string>& target);
  // What a failed data read means for this entry.
  ExtractOutcome DataFailure(archive* a, archive_entry* entry, ExtractOutcome outcome) const;

  const std::string& archivePath_;
  const ExtractOptions& options_;
  const ExtractCallbacks& callbacks_;
  Requests& requests_;
  std::vector<ExtractOutcome>& outcomes_;
  Destination destination_;
  Source* source_ = nullptr;
  std::uint64_t budgetLeft_ = 0;
  bool fatal_ = false;                      // libarchive can't go on with this archive
  std::optional<LibarchiveFormat> format_;  // told by the signature at the start
};

std::vector<std::string> Extraction::NameCandidates(archive_entry* entry) const {
  std::vector<std::string> names;
  std::optional<std::string> stored;
  if (format_ == LibarchiveFormat::kLzh) {
    // Its stored bytes, unless its header stated the encoding.
    std::string bytes;
    const EntryName name = NameOfEntry(entry, LibarchiveFormat::kLzh, bytes);
    if (name.unicode) {
      names.emplace_back(name.bytes);
    } else if (!name.bytes.empty()) {
      stored.emplace(name.bytes);
    }
  } else {
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) names.emplace_back(utf8);
    if (const char* raw = archive_entry_pathname(entry)) stored.emplace(raw);
  }
  if (stored) {
    const std::string& raw = *stored;
    std::string decoded;
    if (IsValidUtf8(raw)) {
      decoded = raw;
    } else if (options_.decodeName) {
      decoded = options_.decodeName(raw);
    } else {
      decoded = DecodeName(raw);
    }
    if (names.empty() || names[0] != decoded) names.push_back(std::move(decoded));
    // A code page the user chose reads every name that is not ASCII, UTF-8 or not, so the
    // listing may show a valid UTF-8 name in it: tried last.
    if (options_.decodeName && !IsAscii(raw) && IsValidUtf8(raw)) {
      std::string inPage = options_.decodeName(raw);
      if (std::find(names.begin(), names.end(), inPage) == names.end()) {
        names.push_back(std::move(inPage));
      }
    }
  }
  // A format that separates by "/" alone (RAR5) lists a stored "\\" as the full-width one.
  if (!names.empty() && names[0].find('\\') != std::string::npos) {
    std::string literal;
    for (char c : names[0]) {
      if (c == '\\') {
        literal += kFullWidthBackslash;
      } else {
        literal += c;
      }
    }
    names.push_back(std::move(literal));
  }
  return names;
}

void Extraction::Run(const std::string& destinationFolder) {
  Failure opening;
  const ArchiveFile whole = ArchiveFile::Open(archivePath_, &opening);
  if (!whole.IsOpen()) {
    if (opening.kind == FailureKind::kSystem) {
      return FailRest(ExtractStatus::kUnreadable, ExtractReason::kArchiveNotOpened,
                      ExtractDetail::Error(opening.error));
    }
    return FailRest(ExtractStatus::kUnreadable, ExtractReason::kArchiveNotRegularFile);
  }
  // A signature at the start decides alone: a RAR that stores a ZIP as its last entry ends in a
  // ZIP's end record, and libarchive would bid on that. A Debian package's entries are those of
  // its data archive, stored in it as they are.
  format_ = LeadingLibarchiveFormat(whole);
  const std::optional<DebianMember> data =
      format_ == LibarchiveFormat::kDeb ? DebianDataArchive(whole) : std::nullopt;
  if (format_ == LibarchiveFormat::kDeb && !data) {
    return FailRest(ExtractStatus::kUnreadable, ExtractReason::kNoDataArchive);
  }
  if (format_) {
    if (const FailureKind hazard = LibarchiveHazard(whole, *format_);
        hazard != FailureKind::kNone) {
      return FailRest(ExtractStatus::kUnreadable, hazard == FailureKind::kCatalogueTooLarge
                                                      ? ExtractReason::kCatalogueTooLarge
                                                      : ExtractReason::kUnsafeCatalogue);
    }
  }
  const ArchiveFile window =
      data ? ArchiveFile::Window(whole, data->bytes.offset, data->bytes.size) : ArchiveFile();
  const ArchiveFile& file = data ? window : whole;
  if (int error = 0; !destination_.Open(destinationFolder, &error)) {
    return FailRest(ExtractStatus::kWriteFailed, ExtractReason::kFolderNotOpened,
                    ExtractDetail::Name(destinationFolder, error));
  }
  const std::uint64_t size = file.Size();
  const std::uint64_t ratio = options_.maxRatio;
  const std::uint64_t scaled = ratio != 0 && size > UINT64_MAX / ratio ? UINT64_MAX : size * ratio;
  budgetLeft_ = std::min(options_.capBytes, std::max(options_.floorBytes, scaled));

  ScopedUtf8Locale locale;
  Source source(file, callbacks_, locale, archivePath_);
  source_ = &source;
  const ArchiveHandle handle(archive_read_new(), archive_read_free);
  archive* a = handle.get();
  if (a == nullptr) return FailRest(ExtractStatus::kUnreadable, ExtractReason::kOutOfMemory);
  if (IsAceArchive(whole)) {
    return FailRest(ExtractStatus::kUnsupported, ExtractReason::kAceArchive);
  }
  if (format_) {
    SupportLibarchiveFormat(a, *format_);
  } else {
    // No signature at the start: a self-extractor, a tar (plain or compressed), an ISO image.
    SupportEveryLibarchiveFormat(a);
  }
  source.Attach(a);
  archive_read_set_passphrase_callback(a, &source, AskPassword);
  if (archive_read_open1(a) != ARCHIVE_OK) {
    if (source.aborted) return FailRest(ExtractStatus::kAborted, ExtractReason::kAborted);
    // A self-extracting ACE has its mark further in.
    if (EqualsIgnoringAsciiCase(Extension(archivePath_), ".ace")) {
      return FailRest(ExtractStatus::kUnsupported, ExtractReason::kAceArchive);
    }
    // libarchive's code for a format it does not know is ARCHIVE_ERRNO_FILE_FORMAT, EILSEQ.
    if (archive_errno(a) == EILSEQ) {
      return FailRest(ExtractStatus::kUnsupported, ExtractReason::kUnknownKind);
    }
    if (archive_errno(a) == ENOMEM) {
      return FailRest(ExtractStatus::kUnreadable, ExtractReason::kOutOfMemory);
    }
    return FailRest(ExtractStatus::kUnreadable, ExtractReason::kArchiveUnreadable,
                    ExtractDetail::Error(SystemError(a)));
  }

  int failedInARow = 0;
  while (!source.PumpAndCheckAbort() && !requests_.AllComplete()) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(a, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status == ARCHIVE_FATAL) {
      fatal_ = true;
      break;
    }
    const bool headerFailed = status != ARCHIVE_OK && status != ARCHIVE_WARN;
    if (headerFailed && ++failedInARow > kMaxFailedHeaders) {
      fatal_ = true;
      break;
    }
    if (!headerFailed) failedInARow = 0;
    if (entry == nullptr) continue;
    const bool folderEntry = archive_entry_filetype(entry) == AE_IFDIR;
    for (const std::string& name : NameCandidates(entry)) {
      const std::vector<std::string> parts = Components(name);
      if (const Request* request = requests_.Match(parts, folderEntry)) {
        if (headerFailed) {
          outcomes_.push_back({Joined(parts, parts.size(), '\\'),
                               ExtractStatus::kUnreadable,
                               {},
                               ExtractReason::kEntryHeaderUnreadable,
                               ExtractDetail::Error(SystemError(a))});
        } else {
          source.StartEntry(Joined(parts, parts.size(), '\\'));
          ExtractEntry(a, entry, name, parts, *request);
        }
        break;
      }
    }
    if (headerFailed) continue;
    if (fatal_ || source.aborted) break;
    if (archive_read_data_skip(a) == ARCHIVE_FATAL) {
      fatal_ = true;
      break;
    }
  }
  if (source.aborted) return FailRest(ExtractStatus::kAborted, ExtractReason::kAborted);
  if (fatal_) {
    return FailRest(ExtractStatus::kUnreadable, ExtractReason::kUnreadableBeforeEntry,
                    ExtractDetail::Error(SystemError(a)));
  }
  FailRest(ExtractStatus::kNotFound, ExtractReason::kNoSuchEntry);
}

void Extraction::ExtractEntry(archive* a, archive_entry* entry, std::string_view name,
                              const std::vector<std::string>& parts, const Request& request) {
  ExtractOutcome outcome{Joined(parts, parts.size(), '\\'), ExtractStatus::kExtracted, {}, {}, {}};
  // Where it goes: its whole path, or its path below the requested entry's folder.
  const std::vector<std::string> target(
      parts.begin() + static_cast<std::ptrdiff_t>(options_.keepFolders ? 0 : request.depth - 1),
      parts.end());
  const ExtractReason unsafe = UnsafeReason(name, parts);
  const char* linkTarget = archive_entry_hardlink(entry);
  if (unsafe != ExtractReason::kNone) {
    outcome.status = ExtractStatus::kUnsafeName;
    outcome.reason = unsafe;
  } else if (linkTarget != nullptr) {
    outcome.status = ExtractStatus::kNotAFile;
    outcome.reason = ExtractReason::kHardLink;
    outcome.detail = ExtractDetail::Name(linkTarget);
  } else {
    switch (archive_entry_filetype(entry)) {
      case AE_IFDIR: {
        const Placement placement = destination_.MakeFolder(target);
        outcome.status = placement.status;
        outcome.reason = placement.reason;
        outcome.detail = placement.detail;
        outcome.path = placement.path;
        break;
      }
      case AE_IFLNK: {
        const char* to = archive_entry_symlink(entry);
        outcome.status = ExtractStatus::kNotAFile;
        outcome.reason = to != nullptr ? ExtractReason::kSymbolicLink : ExtractReason::kUnnamedLink;
        if (to != nullptr) outcome.detail = ExtractDetail::Name(to);
        break;
      }
      case AE_IFREG:
      case 0:
        outcome = ExtractFile(a, entry, std::move(outcome), target);
        break;
      default:
        outcome.status = ExtractStatus::kNotAFile;
        outcome.reason = ExtractReason::kSpecialFile;
        break;
    }
  }
  outcomes_.push_back(std::move(outcome));
}

ExtractOutcome Extraction::ExtractFile(archive* a, archive_entry* entry, ExtractOutcome outcome,
                                       const std::vector<std::string>& target) {
  const auto fail = [&outcome](ExtractStatus status, ExtractReason reason,
                               ExtractDetail detail = {}) {
    outcome.status = status;
    outcome.reason = reason;
    outcome.detail = std::move(detail);
    return outcome;
  };
  if (archive_entry_is_data_encrypted(entry) &&
      (archive_read_format_capabilities(a) & ARCHIVE_READ_FORMAT_CAPS_ENCRYPT_DATA) == 0) {
    return fail(ExtractStatus::kUnsupported, ExtractReason::kEncryptionUnsupported);
  }
  const bool sized = archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) >= 0;
  const auto declared = sized ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
  if (declared > budgetLeft_) {
    return fail(ExtractStatus::kTooLarge, ExtractReason::kClaimsOverLimit,
                ExtractDetail::Bytes(declared, budgetLeft_));
  }

  PendingFile file;
  const bool executable = (archive_entry_perm(entry) & 0111) != 0;
  const Placement begun = destination_.BeginFile(target, executable, callbacks_.overwrite, file);
  outcome.path = begun.path;
  if (begun.status != ExtractStatus::kExtracted) {
    return fail(begun.status, begun.reason, begun.detail);
  }
  const auto spaceFor = [&file](std::uint64_t bytes) {
    const std::optional<std::uint64_t> free = file.FreeBytes();
    return !free || (*free >= file.ReserveBytes() && bytes <= *free - file.ReserveBytes());
  };
  if (!spaceFor(declared)) {
    return fail(ExtractStatus::kTooLarge, ExtractReason::kNeedsMoreThanFree,
                ExtractDetail::Bytes(declared));
  }

  std::uint64_t end = 0;
  std::uint64_t sinceSpaceCheck = 0;
  for (;;) {
    const void* block = nullptr;
    std::size_t length = 0;
    la_int64_t offset = 0;
    const int status = archive_read_data_block(a, &block, &length, &offset);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      fatal_ = status == ARCHIVE_FATAL && !source_->aborted;
      return DataFailure(a, entry, std::move(outcome));
    }
    if (source_->PumpAndCheckAbort()) return fail(ExtractStatus::kAborted, ExtractReason::kAborted);
    if (offset < 0) return fail(ExtractStatus::kUnreadable, ExtractReason::kBadOffset);
    const auto from = static_cast<std::uint64_t>(offset);
    if (from > budgetLeft_ || length > budgetLeft_ - from) {
      return fail(ExtractStatus::kTooLarge, ExtractReason::kUnpacksOverLimit,
                  ExtractDetail::Bytes(0, budgetLeft_));
    }
    if (sized && (from > declared || length > declared - from)) {
      return fail(ExtractStatus::kTooLarge, ExtractReason::kUnpacksOverClaim,
                  ExtractDetail::Bytes(declared));
    }
    int error = 0;
    if (length != 0 && !file.Write(block, length, from, &error)) {
      return fail(ExtractStatus::kWriteFailed, ExtractReason::kWriteFailed,
                  ExtractDetail::Error(error));
    }
    end = std::max(end, from + length);
    sinceSpaceCheck += length;
    if (sinceSpaceCheck >= kSpaceCheckEvery) {
      sinceSpaceCheck = 0;
      if (!spaceFor(0)) {
        return fail(ExtractStatus::kTooLarge, ExtractReason::kDiskNearlyFull);
      }
    }
  }
  // A sparse file may end in a hole, which no block covers.
  int error = 0;
  if (archive_entry_sparse_count(entry) > 0 && sized && !file.Extend(declared, &error)) {
    return fail(ExtractStatus::kWriteFailed, ExtractReason::kWriteFailed,
                ExtractDetail::Error(error));
  }
  budgetLeft_ -= std::max(end, sized ? declared : 0);
  std::optional<std::pair<std::int64_t, long>> modified;
  if (archive_entry_mtime_is_set(entry)) {
    modified.emplace(archive_entry_mtime(entry), archive_entry_mtime_nsec(entry));
  }
  const Placement placed = destination_.Commit(file, modified);
  outcome.path = placed.path;
  outcome.status = placed.status;
  outcome.reason = placed.reason;
  outcome.detail = placed.detail;
  return outcome;
}

ExtractOutcome Extraction::DataFailure(archive* a, archive_entry* entry,
                                       ExtractOutcome outcome) const {
  const ExtractReason told = ReasonOfMessage(a);
  const int error = SystemError(a);
  if (source_->aborted) {
    outcome.status = ExtractStatus::kAborted;
    outcome.reason = ExtractReason::kAborted;
  } else if (archive_errno(a) == ENOMEM) {
    outcome.status = ExtractStatus::kUnreadable;
    outcome.reason = ExtractReason::kOutOfMemory;
  } else if (told == ExtractReason::kPasswordNeeded) {
    outcome.status = ExtractStatus::kPasswordNeeded;
    outcome.reason = told;
  } else if (told == ExtractReason::kWrongPassword) {
    outcome.status = ExtractStatus::kWrongPassword;
    outcome.reason = told;
  } else if (archive_entry_is_data_encrypted(entry) && source_->asks > 0 && error == 0) {
    outcome.status = ExtractStatus::kWrongPassword;
    outcome.reason = ExtractReason::kWrongPasswordOrDamaged;
  } else if (told == ExtractReason::kMethodUnsupported && error == 0) {
    outcome.status = ExtractStatus::kUnsupported;
    outcome.reason = told;
  } else {
    outcome.status = ExtractStatus::kUnreadable;
    outcome.reason = ExtractReason::kDataUnreadable;
    outcome.detail = ExtractDetail::Error(error);
  }
  return outcome;
}

}  // namespace

namespace {

// Out of memory: what was done stands; the rest is reported as not done.
void ReportUndone(const std::vector<std::string>& entries,
                  std::vector<ExtractOutcome>& outcomes) noexcept {
  for (const std::string& entry : entries) {
    const bool reported =
        std::any_of(outcomes.begin(), outcomes.end(),
                    [&entry](const ExtractOutcome& o) { return o.entry == entry; });
    if (reported) continue;
    try {
      outcomes.push_back({entry, ExtractStatus::kUnreadable, {}, ExtractReason::kOutOfMemory, {}});
    } catch (...) {
      return;
    }
  }
}

// Entries of one archive, none of them inside an inner archive.
std::vector<ExtractOutcome> ExtractFromOne(const std::string& archivePath,
                                           const std::vector<std::string>& entries,
                                           const std::string& destinationFolder,
                                           const ExtractOptions& options,
                                           const ExtractCallbacks& callbacks) noexcept {
  std::vector<ExtractOutcome> outcomes;
  try {
    Requests requests(entries);
    if (requests.Empty()) return outcomes;
    Extraction extraction(archivePath, options, callbacks, requests, outcomes);
    extraction.Run(destinationFolder);
  } catch (...) {
    // Out of memory: what was done stands; the rest is reported as not done.
    ReportUndone(entries, outcomes);
  }
  return outcomes;
}

}  // namespace

std::function<std::string(std::string_view raw)> LegacyNameDecoder(const std::string& codePage) {
  if (codePage.empty()) return {};
  return [codePage](std::string_view raw) { return DecodeWithCodePage(raw, codePage); };
}

std::vector<ExtractOutcome> ExtractEntries(const std::string& archivePath,
                                           const std::vector<std::string>& entries,
                                           const std::string& destinationFolder,
                                           const ExtractOptions& options,
                                           const ExtractCallbacks& callbacks) noexcept {
  std::vector<ExtractOutcome> outcomes;
  try {
    // An entry of an archive inside this one ("inner.zip\\docs\a.txt", from a nested search):
    // the inner archive is extracted into a private temporary folder first, then its entries
    // from there, into the same destination.
    std::vector<std::string> own;
    std::vector<std::pair<std::string, std::vector<std::string>>> inner;
    for (const std::string& entry : entries) {
      const std::size_t mark = entry.find(kInnerArchiveMark);
      if (mark == std::string::npos) {
        own.push_back(entry);
        continue;
      }
      const std::string innerPath = entry.substr(0, mark);
      if (inner.empty() || inner.back().first != innerPath) inner.push_back({innerPath, {}});
      inner.back().second.push_back(entry.substr(mark + kInnerArchiveMark.size()));
    }
    outcomes = ExtractFromOne(archivePath, own, destinationFolder, options, callbacks);
    for (const auto& group : inner) {
      // Named, not bound: clang before 16 lets no lambda capture a structured binding.
      const std::string& innerPath = group.first;
      const std::vector<std::string>& innerEntries = group.second;
      const auto failAll = [&](ExtractStatus status, ExtractReason reason,
                               const ExtractDetail& detail) {
        for (const std::string& e : innerEntries) {
          outcomes.push_back(
              {innerPath + std::string(kInnerArchiveMark) + e, status, {}, reason, detail});
        }
      };
      PrivateTempFolder temp;
      std::string error;
      errno = 0;
      const std::optional<std::string> folder = temp.NewSubfolder(&error);
      if (!folder) {
        // The folder's own words name its path; the errno of the step that failed is enough.
        failAll(ExtractStatus::kWriteFailed, ExtractReason::kNoTempFolder,
                ExtractDetail::Error(errno));
        continue;
      }
      ExtractOptions flat = options;
      flat.keepFolders = false;
      const std::vector<ExtractOutcome> got =
          ExtractFromOne(archivePath, {innerPath}, *folder, flat, callbacks);
      if (got.size() != 1 || got[0].status != ExtractStatus::kExtracted) {
        if (got.empty()) {
          failAll(ExtractStatus::kNotFound, ExtractReason::kNoSuchEntry, {});
        } else {
          failAll(got[0].status, got[0].reason, got[0].detail);
        }
        continue;
      }
      for (ExtractOutcome& o :
           ExtractEntries(got[0].path, innerEntries, destinationFolder, options, callbacks)) {
        o.entry = innerPath + std::string(kInnerArchiveMark) + o.entry;
        outcomes.push_back(std::move(o));
      }
    }
  } catch (...) {
    ReportUndone(entries, outcomes);
  }
  return outcomes;
}

}  // namespace orvalen
