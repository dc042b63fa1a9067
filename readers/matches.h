// What every catalogue reader returns, and the one place that decides which entries match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/hooks.h"
#include "core/query.h"
#include "core/text.h"
#include "readers/codepages.h"
#include "readers/folder_set.h"
#include "readers/names.h"

namespace orvalen {

// In-archive paths in catalogue order: UTF-8, "\" between components, no leading "\" and no
// trailing "\" on folders. The paths are slices of one text, and a folder's path is a slice of
// the entry that first showed it, so the many folders of one deep path cost that path once.
// Beside the paths, the details a reader gave for its hits: only as far as the last path that
// has any, so a list of folders costs nothing more.
class MatchList {
 public:
  // Read-only; dereferencing gives a copy of the path.
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string;

    const_iterator() = default;
    const_iterator(const MatchList* list, std::size_t at) : list_(list), at_(at) {}
    std::string operator*() const { return (*list_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) { return {list_, at_++}; }
    const_iterator operator+(difference_type n) const {
      return {list_, at_ + static_cast<std::size_t>(n)};
    }
    difference_type operator-(const const_iterator& other) const {
      return static_cast<difference_type>(at_) - static_cast<difference_type>(other.at_);
    }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }

   private:
    const MatchList* list_ = nullptr;
    std::size_t at_ = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string;
  using size_type = std::size_t;

  MatchList() = default;
  MatchList(std::initializer_list<std::string_view> paths);
  template <typename Iterator>
  MatchList(Iterator first, Iterator last) {
    for (; first != last; ++first) push_back(*first);
  }

  void push_back(std::string_view path);
  void clear();
  // Keeps text without making it a path yet; AddSlice then makes a path of its first length
  // bytes, as often as wanted.
  void AddText(std::string_view text);
  void AddSlice(std::size_t length);

  std::size_t size() const { return slices_.size(); }
  bool empty() const { return slices_.empty(); }
  // The i-th path, valid while the list lives and is not added to.
  std::string_view Path(std::size_t i) const {
    return std::string_view(text_).substr(texts_[slices_[i].text], slices_[i].length);
  }
  std::string operator[](std::size_t i) const { return std::string(Path(i)); }
  // The details of the i-th path; all unknown unless SetDetails gave them.
  const EntryDetails& Details(std::size_t i) const;
  // Gives the last path added its details.
  void SetLastDetails(const EntryDetails& details);
  std::string front() const { return (*this)[0]; }
  std::string back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  // Every path as a string of its own.
  operator std::vector<std::string>() const { return {begin(), end()}; }

  friend bool operator==(const MatchList& a, const MatchList& b);
  friend bool operator==(const MatchList& a, const std::vector<std::string>& b);
  friend std::ostream& operator<<(std::ostream& out, const MatchList& list);

 private:
  // A path is the first length bytes of one of the texts added.
  struct Slice {
    std::uint32_t text;
    std::uint32_t length;
  };
  std::string text_;
  std::vector<std::size_t> texts_;  // where each text added starts in text_
  std::vector<Slice> slices_;
  std::vector<EntryDetails> details_;  // of slices_[0, details_.size())
};

struct ReadOutcome {
  MatchList matches;
  // Set when the archive opened but its catalogue can't be listed, or not all of it, for a
  // reason the user should see (encrypted headers, damage the format lets a reader detect);
  // matches then hold what could be listed soundly.
  FailureKind problem = FailureKind::kNone;
  // The code page the archive's legacy names were read in; empty when it had none. Whoever looks
  // up entries by their listed names (extraction) reads stored names in it too.
  std::string legacyCodePage;
};

// Lets pending work run, then tells whether the search was aborted.
inline bool PumpAndCheckAbort(SearchHooks& hooks) {
  hooks.Pump();
  return hooks.Aborted();
}

// Takes entries as a reader meets them and keeps the ones that match. A file search keeps the
// files that match. A folder search keeps the folders that match, whether the
// archive stores them as entries or they only appear in the paths of other entries, each once:
// folders whose names differ only in case (Unicode simple case folding) are one folder, listed
// as the first entry that shows it spells it.
//
// Names a format leaves in a legacy code page are matched once their archive's code page is
// known: detected from all of them together at the end (from the first such name on, entries
// wait in the order they came), or the one the user chose. Names in ASCII or UTF-8 cost nothing
// more than before.
//
// Time is linear in the names given. Memory is the distinct folders that match and the folders
// above them (their folded names and a few words each), plus the paths kept, each matching folder
// being a slice of an entry kept once.
class MatchCollector {
 public:
  // With hooks that want inner archives (a nested search), file entries whose names may be
  // archives are also handed to hooks->InnerArchive; with hooks that want entries (the
  // catalogue index), every entry goes to hooks->Entry, whether it matches or not. Both get the
  // names as listed: a legacy name once its archive's code page is decided.
  MatchCollector(const EntryMatcher& pattern, bool folderTarget, SearchHooks* hooks = nullptr,
                 const NameEncoding& encoding = DefaultNameEncoding())
      : pattern_(pattern),
        folderTarget_(folderTarget),
        inner_(hooks != nullptr && hooks->WantsInnerArchives() ? hooks : nullptr),
        entries_(hooks != nullptr && hooks->WantsEntries() ? hooks : nullptr),
        encoding_(encoding) {}

  // path: UTF-8 with "/" or "\" between components; a trailing separator marks a folder too.
  // For names the format states to be Unicode. True when the entry may be an inner archive: the
  // reader may then tell with StoredAt where its bytes lie, before its next Add.
  bool Add(std::string_view path, bool isFolder) {
    if (waiting_.empty()) return Collect(path, isFolder);
    return Wait(path, isFolder, false);
  }
  // A name as stored, in no stated encoding: UTF-8 when it is valid UTF-8, else in the archive's
  // legacy code page (the user's choice reads every such name, UTF-8 or not). Inline for the
  // names of nearly every archive, which are ASCII. Returns as Add does.
  bool AddStored(std::string_view raw, bool isFolder, const LegacyNameRule& rule) {
    if (waiting_.empty() && encoding_.IsAuto() && (IsAscii(raw) || IsValidUtf8(raw))) {
      return Collect(raw, isFolder);
    }
    return AddLegacy(raw, isFolder, rule);
  }
  void StoredAt(const StoredBytes& stored) {
    if (!waiting_.empty()) {
      waiting_.back().stored = stored;
      waiting_.back().hasStored = true;
      return;
    }
    stored_ = stored;
    hasStored_ = true;
  }
  // Whether the latest entry may be kept as a hit (a file search's match), or is recorded for
  // hooks that want entries: the reader then gives its details by SetDetails, so an entry that
  // does not match costs no more than its name. An entry waiting for its archive's code page may
  // be one: its details wait with it.
  bool Hit() const { return hit_ || entries_ != nullptr; }
  void SetDetails(const EntryDetails& details) {
    if (!waiting_.empty()) {
      waiting_.back().details = details;
      waiting_.back().hasDetails = true;
      return;
    }
    if (entries_ != nullptr) entries_->Details(details);
    if (hit_) matches_.SetLastDetails(details);
  }
  // The matches in catalogue order; the legacy names are decoded first.
  MatchList Take();
  // What a reader returns: the matches, the problem found (if any), the legacy names' page.
  ReadOutcome Outcome(FailureKind problem = FailureKind::kNone) {
    MatchList matches = Take();
    return {std::move(matches), problem, legacyCodePage_};
  }
  // Drops everything added so far: the names were not the catalogue's.
  MatchList Discard() {
    if (entries_ != nullptr) entries_->DiscardEntries();
    innerPath_.clear();
    hasStored_ = false;
    waiting_.clear();
    waitingBytes_.clear();
    legacyCodePage_.clear();
    return {};
  }
  std::size_t Count() const { return matches_.size(); }
  // The path the latest Add kept as a hit (valid until the next Add), and forgetting the hits
  // kept so far: for whoever passes each hit on at once instead of taking them all at the end.
  // Names given by Add never wait, so a hit is known as soon as it is added.
  std::string_view LastHit() const { return matches_.Path(matches_.size() - 1); }
  void ForgetHits() { matches_.clear(); }

 private:
  // The path with "\" between components, never two in a row, none at either end; valid until
  // the next call.
  std::string_view Normalise(std::string_view path);
  bool Collect(std::string_view path, bool isFolder);
  bool AddLegacy(std::string_view raw, bool isFolder, const LegacyNameRule& rule);
  void AddFolder(std::string_view folder);
  // Keeps an entry until the code page is known. Whether it may be an inner archive is known
  // only then: a file entry with a legacy name may be one.
  bool Wait(std::string_view name, bool isFolder, bool legacy);
  // Whether the folder ending at end in folder (its name starting at start) matches.
  bool FolderMatches(std::string_view folder, std::size_t start, std::size_t end) const;

  // Hands the inner archive candidate the last Add found, if any, to the hooks.
  void PassInner();

  const EntryMatcher& pattern_;
  bool hit_ = false;
  bool folderTarget_;
  SearchHooks* inner_;
  SearchHooks* entries_;
  std::string innerPath_;  // the candidate not yet passed on; empty when none
  StoredBytes stored_;
  bool hasStored_ = false;
  const NameEncoding& encoding_;
  // Entries from the first legacy name on, waiting for the code page: their names' bytes one
  // after the other, and where each ends.
  struct Waiting {
    std::size_t end;
    bool isFolder;
    bool legacy;
    bool hasStored = false;
    bool hasDetails = false;
    StoredBytes stored;
    EntryDetails details;
  };
  std::string waitingBytes_;
  std::vector<Waiting> waiting_;
  LegacyNameRule rule_;  // that of the first legacy name
  std::string legacyCodePage_;
  MatchList matches_;
  std::string path_;  // reused for every entry
  FolderSet folders_;
  // The folder path of the entry before, and the number of each of its folders: entries of
  // one folder tend to follow each other, and the folders they share are not looked up again.
  std::string previous_;
  std::vector<std::uint32_t> previousIds_;
  // The folders of a path past its first new one, and where each ends in the path.
  std::vector<std::string_view> newNames_;
  std::vector<std::size_t> newEnds_;
};

}  // namespace orvalen
