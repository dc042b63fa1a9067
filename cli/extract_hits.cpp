#include "cli/extract_hits.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/text.h"
#include "extract/extract.h"
#include "extract/temp_folder.h"

namespace orvalen::cli {

std::string ArchiveFolderName(std::string_view archivePath) {
  const std::size_t slash = archivePath.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? archivePath : archivePath.substr(slash + 1);
  std::string_view stem = name;
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string_view::npos && dot != 0) stem = stem.substr(0, dot);
  // "backup.tar.gz" becomes "backup", as "backup.tgz" does.
  const std::size_t inner = stem.rfind('.');
  if (inner != std::string_view::npos && inner != 0 &&
      EqualsIgnoringAsciiCase(stem.substr(inner), ".tar")) {
    stem = stem.substr(0, inner);
  }
  return std::string(stem.empty() ? name : stem);
}

bool HitExtractor::Prepare(std::string* error) const {
  struct stat st {};
  if (::stat(folder_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    *error = "not a folder";
    return false;
  }
  if (errno == ENOENT && ::mkdir(folder_.c_str(), 0777) == 0) return true;
  *error = std::strerror(errno);
  return false;
}

void HitExtractor::Add(const std::shared_ptr<const ArchiveRecord>& archive,
                       std::string_view entry) {
  if (hits_.empty() || hits_.back().first != archive) hits_.emplace_back(archive, 0);
  hits_.back().second.emplace_back(entry);
}

std::size_t HitExtractor::Run(const std::function<void(const std::string&)>& report,
                              const std::function<bool()>& aborted) {
  std::size_t failures = 0;
  ExtractCallbacks callbacks;
  callbacks.aborted = aborted;
  for (const auto& [archive, entries] : hits_) {
    if (aborted && aborted()) break;
    std::string error;
    const std::optional<std::string> made =
        MakeFreshFolder(folder_, ArchiveFolderName(archive->path), &error);
    if (!made) {
      report(archive->path + ": can't make a folder for it: " + error);
      ++failures;
      continue;
    }
    const std::string destination = folder_ + "/" + *made;
    ExtractOptions options;
    // The entries are found by the names the search listed: a name stored in no stated code
    // page is read in the one the listing read it in.
    options.decodeName = LegacyNameDecoder(archive->legacyCodePage);
    for (const ExtractOutcome& outcome :
         ExtractEntries(archive->path, entries, destination, options, callbacks)) {
      if (outcome.status == ExtractStatus::kExtracted) continue;
      report(OutcomeMessage(archive->path, outcome));
      ++failures;
    }
    // A folder for an archive that gave nothing would only mislead.
    ::rmdir(destination.c_str());
  }
  hits_.clear();
  return failures;
}

}  // namespace orvalen::cli
