// orvalen-find -x: the hits of a search extracted under one folder, a new folder per archive.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/hooks.h"
#include "core/language.h"
#include "extract/extract.h"

namespace orvalen::cli {

// The folder an archive's entries go to: its file name without the extension (and without
// ".tar" before a compressor's extension); the whole name when that leaves nothing.
std::string ArchiveFolderName(std::string_view archivePath);

// Why the entry was not extracted, in the language: the system's own text for an errno.
std::string ExtractReasonText(TextLanguage language, const ExtractOutcome& outcome);
// "ARCHIVE: ENTRY: REASON", the message that names everything the user needs to know.
std::string OutcomeMessage(TextLanguage language, std::string_view archivePath,
                           const ExtractOutcome& outcome);

class HitExtractor {
 public:
  explicit HitExtractor(std::string folder) : folder_(std::move(folder)) {}

  // Makes the folder when it is missing (not the folders above it); false with *error.
  bool Prepare(std::string* error) const;
  // Remembers a hit; the rows of one archive come one after another.
  void Add(const std::shared_ptr<const ArchiveRecord>& archive, std::string_view entry);
  // Extracts every hit remembered, each archive into a folder of its own that did not exist
  // before, so two archives of one name never meet. report gets one line per failure; the
  // result is how many there were. aborted is polled between blocks of data.
  std::size_t Run(const std::function<void(const std::string&)>& report,
                  const std::function<bool()>& aborted);

 private:
  std::string folder_;
  std::vector<std::pair<std::shared_ptr<const ArchiveRecord>, std::vector<std::string>>> hits_;
};

}  // namespace orvalen::cli
