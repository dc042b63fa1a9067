// What every catalogue reader returns, and the one place that decides which entries match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/hooks.h"
#include "core/pattern.h"
#include "core/text.h"
#include "readers/codepages.h"
#include "readers/names.h"

namespace orvalen {

// In-archive paths in catalogue order: UTF-8, "\" between components, no leading "\" and no
// trailing "\" on folders.
using MatchList = std::vector<std::string>;

struct ReadOutcome {
  MatchList matches;
  // Set when the archive opened but its catalogue can't be listed, or not all of it, for a
  // reason the user should see (encrypted headers, damage the format lets a reader detect);
  // matches then hold what could be listed soundly.
  std::string problem;
  // The code page the archive's legacy names were read in; empty when it had none. Whoever looks
  // up entries by their listed names (extraction) reads stored names in it too.
  std::string legacyCodePage;
};

// Problems that more than one reader reports.
inline constexpr const char* kProblemDamaged = "damaged";
inline constexpr const char* kProblemEncryptedCatalogue = "encrypted catalogue";

// Lets pending work run, then tells whether the search was aborted.
inline bool PumpAndCheckAbort(SearchHooks& hooks) {
  hooks.Pump();
  return hooks.Aborted();
}

// Takes entries as a reader meets them and keeps the ones that match. A file search keeps the
// files whose last component matches. A folder search keeps the folders that match, whether the
// archive stores them as entries or they only appear in the paths of other entries, each once
// (case of ASCII letters ignored, first-met case kept).
//
// Names a format leaves in a legacy code page are matched once their archive's code page is
// known: detected from all of them together at the end (from the first such name on, entries
// wait in the order they came), or the one the user chose. Names in ASCII or UTF-8 cost nothing
// more than before.
//
// Memory stays in proportion to the names read: folders are remembered one component each, and
// the matching folders' full paths (which one deep path makes quadratic in its length) stop
// being kept once they pass a budget that grows with the names given.
class MatchCollector {
 public:
  MatchCollector(const NamePattern& pattern, bool folderTarget,
                 const NameEncoding& encoding = DefaultNameEncoding())
      : pattern_(pattern), folderTarget_(folderTarget), encoding_(encoding) {}

  // path: UTF-8 with "/" or "\" between components; a trailing separator marks a folder too.
  // For names the format states to be Unicode.
  void Add(std::string_view path, bool isFolder) {
    if (waiting_.empty()) {
      Collect(path, isFolder);
    } else {
      Wait(path, isFolder, false);
    }
  }
  // A name as stored, in no stated encoding: UTF-8 when it is valid UTF-8, else in the archive's
  // legacy code page (the user's choice reads every such name, UTF-8 or not). Inline for the
  // names of nearly every archive, which are ASCII.
  void AddStored(std::string_view raw, bool isFolder, const LegacyNameRule& rule) {
    if (waiting_.empty() && encoding_.IsAuto() && (IsAscii(raw) || IsValidUtf8(raw))) {
      Collect(raw, isFolder);
    } else {
      AddLegacy(raw, isFolder, rule);
    }
  }
  // The matches in catalogue order; the legacy names are decoded first.
  MatchList Take();
  // What a reader returns: the matches, the problem found (if any), the legacy names' page.
  ReadOutcome Outcome(std::string problem = {}) {
    MatchList matches = Take();
    return {std::move(matches), std::move(problem), legacyCodePage_};
  }
  std::size_t Count() const { return matches_.size(); }

  // The folder paths a collector keeps at most: a floor, and more for every byte of name given.
  static constexpr std::size_t kFolderBytesFloor = 16U << 20;
  static constexpr std::size_t kFolderBytesPerNameByte = 16;

 private:
  // The path with "\" between components, never two in a row, none at either end; valid until
  // the next call.
  std::string_view Normalise(std::string_view path);
  void Collect(std::string_view path, bool isFolder);
  void AddLegacy(std::string_view raw, bool isFolder, const LegacyNameRule& rule);
  void AddFolder(std::string_view folder);
  void Wait(std::string_view name, bool isFolder, bool legacy);

  const NamePattern& pattern_;
  bool folderTarget_;
  const NameEncoding& encoding_;
  // Entries from the first legacy name on, waiting for the code page: their names' bytes one
  // after the other, and where each ends.
  struct Waiting {
    std::size_t end;
    bool isFolder;
    bool legacy;
  };
  std::string waitingBytes_;
  std::vector<Waiting> waiting_;
  LegacyNameRule rule_;  // that of the first legacy name
  std::string legacyCodePage_;
  MatchList matches_;
  std::string path_;  // reused for every entry
  // Each folder seen, by its parent's number (four bytes) and its ASCII-lowered last component.
  std::unordered_map<std::string, std::uint32_t> folderIds_;
  std::string key_;  // reused for every lookup
  std::size_t nameBytes_ = 0;
  std::size_t folderBytes_ = 0;
  bool full_ = false;  // the budget was reached: no more folders are kept
};

}  // namespace orvalen
