// An answer from the index alone: the stored archives below the start folder that the walk would
// examine and their entries that match, given to the hooks in archive path order as the walk
// gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "index/catalogue_index.h"
#include "readers/matches.h"

namespace orvalen {

class Statement;

// The entries come in archive id order. Ids follow path order in an index as --update-index
// leaves it, so each archive's hits are given as they are read and none is held; an archive
// whose entries come before those of an archive ahead of it in path order (one stored later)
// holds its hits until its turn.
class IndexAnswer {
 public:
  // The stored archives, as ListArchives reads them, once bound to the range of the paths below
  // the start folder.
  static const char* const kArchivesSql;

  // typedStart: the start folder as the walk spells it, with a trailing "/"; realStartSize: the
  // length of its absolute path, which the stored paths begin with.
  IndexAnswer(const IndexQuery& query, const EntryMatcher& matcher, SearchHooks& hooks,
              const std::string& typedStart, std::size_t realStartSize);
  ~IndexAnswer();
  IndexAnswer(const IndexAnswer&) = delete;
  IndexAnswer& operator=(const IndexAnswer&) = delete;

  // Reads the archives below the start folder that the query examines from below
  // (kArchivesSql, bound); returns its last code, SQLITE_DONE when all were read.
  int ListArchives(Statement& below);
  // Gives the hits among what entries gives (the entries that pass the narrowing, in archive id
  // and catalogue order) until the hooks abort; returns its last code: SQLITE_DONE when all were
  // read, SQLITE_ROW when aborted.
  int GiveEntries(Statement& entries);
  // After all entries: gives the archives not given yet, with the hits they hold.
  void Finish();
  const IndexAnswerCounts& Counts() const { return counts_; }

 private:
  static constexpr std::size_t kNone = SIZE_MAX;

  // Most archives have no hit: their record is made only when a hit or failure needs it.
  struct Archive {
    std::int64_t id = 0;
    std::size_t pathEnd = 0;  // in paths_, where the previous archive's path ends it begins
    std::uint64_t size = 0;
    std::int64_t modifiedNanos = 0;
    std::string problem;
    std::string codePage;
    bool isArchive = false;
    std::shared_ptr<const ArchiveRecord> record;
    // Its hits, when its entries came before those of an archive ahead of it in path order.
    std::unique_ptr<MatchList> held;
  };

  std::optional<std::size_t> PlaceOf(std::int64_t id) const;
  const std::shared_ptr<const ArchiveRecord>& RecordOf(std::size_t place);
  void GiveRow(const std::shared_ptr<const ArchiveRecord>& record, std::string_view entry,
               const EntryDetails& details);
  // Counts the archive as scanned, and reports what its reader reported.
  void StartArchive(std::size_t place);
  // Gives the archives before the one of id in path order whose entries have all come.
  void GiveBefore(std::int64_t id);
  // The entries of the archive of id begin.
  void EnterArchive(std::int64_t id);
  // The entries of the current archive have all come.
  void CloseArchive();

  const IndexQuery& query_;
  const EntryMatcher& matcher_;
  SearchHooks& hooks_;
  const std::string& typedStart_;
  const std::size_t realStartSize_;
  IndexAnswerCounts counts_;
  // In path order (the table's key), as a sorted walk would meet them.
  std::vector<Archive> archives_;
  std::string paths_;  // the archives' paths below the start folder, one after another
  // (id, place in archives_), by id.
  std::vector<std::pair<std::int64_t, std::size_t>> byId_;
  bool aborted_ = false;
  std::size_t next_ = 0;  // the first archive in path order not yet given
  // A file search has no state from one archive to the next, so one collector serves them all;
  // a folder search gathers each archive's folders afresh and has them at its end.
  std::optional<MatchCollector> collector_;
  std::size_t current_ = kNone;  // the place of the archive whose entries come
  bool live_ = false;            // whether the current archive's hits are given as they come
  std::int64_t currentId_ = 0;
  bool anyRow_ = false;
};

}  // namespace orvalen
