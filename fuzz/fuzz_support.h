// What every reader fuzz target checks beyond the sanitizers: the reader always moves forward and
// its lists keep the promises of MatchCollector in both modes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "core/text.h"
#include "readers/readers.h"
#include "tests/support/listing_checks.h"
#include "tests/support/memory_file.h"

namespace orvalen::fuzz {

using ReaderFn = ReadOutcome (*)(const ArchiveFile&, const EntryMatcher&, bool, SearchHooks&,
                                 const NameEncoding&) noexcept;

[[noreturn]] inline void Fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "fuzz check failed: %s [%.*s]\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

// Counts the reader's polls: one per entry or per block scanned, so never more than the bytes.
class CountingHooks : public SearchHooks {
 public:
  void Pump() override { ++pumps; }
  void Row(const std::shared_ptr<const ArchiveRecord>&, std::string_view,
           const EntryDetails&) override {}
  std::uint64_t pumps = 0;
};

// Reports the search as aborted after abortAfter pumps, and fails on a pump after that.
class AbortingHooks : public SearchHooks {
 public:
  explicit AbortingHooks(std::uint64_t abortAfter = UINT64_MAX) : abortAfter_(abortAfter) {}
  void Pump() override {
    if (aborted) Fail("pumped after the abort");
    aborted = ++pumps > abortAfter_;
  }
  bool Aborted() const override { return aborted; }
  void Row(const std::shared_ptr<const ArchiveRecord>&, std::string_view,
           const EntryDetails&) override {}
  std::uint64_t pumps = 0;
  bool aborted = false;

 private:
  std::uint64_t abortAfter_;
};

// An abort after allowed pumps stops the listing at the pump that sees it and keeps what came
// before; list(hooks) lists the file as a search with these hooks, whole the listing without one.
template <typename Hooks, typename List>
void CheckAbortStopsAtOnce(const List& list, const ReadOutcome& whole, std::uint64_t wholePumps,
                           std::uint64_t allowed) {
  if (wholePumps <= allowed + 1) return;
  Hooks aborting(allowed);
  const ReadOutcome cut = list(aborting);
  if (aborting.pumps != allowed + 1) Fail("the abort did not stop the listing at once");
  // An archive's legacy names are read in the code page its names read so far point to: stopped
  // early, a listing may have met too few of them to choose the page of the whole one, and its
  // names then differ in how their legacy bytes read; there are never more of them.
  const bool samePage = cut.legacyCodePage == whole.legacyCodePage;
  if (cut.matches.size() > whole.matches.size() ||
      (samePage && !std::equal(cut.matches.begin(), cut.matches.end(), whole.matches.begin()))) {
    Fail("an abort changed what came before");
  }
  if (cut.problem != FailureKind::kNone && whole.problem == FailureKind::kNone) {
    Fail("an abort made a problem");
  }
}

inline ReadOutcome Run(ReaderFn reader, const ArchiveFile& file, std::string_view pattern,
                       bool folderTarget) {
  CountingHooks hooks;
  ReadOutcome outcome =
      reader(file, NameGlobMatcher(pattern), folderTarget, hooks, DefaultNameEncoding());
  if (hooks.pumps > file.Size() + 8) Fail("more polls than bytes: a step did not move forward");
  return outcome;
}

inline bool HasDot(std::string_view path) {
  return LastComponent(path).find('.') != std::string_view::npos;
}
inline bool HasLetterA(std::string_view path) {
  return AsciiLowered(LastComponent(path)).find('a') != std::string::npos;
}

// Lists the bytes in both modes, unfiltered and filtered, and checks that the lists agree.
inline void FuzzReader(ReaderFn reader, const std::uint8_t* data, std::size_t size) {
  static test::MemoryFile memory;
  const ArchiveFile file = memory.Open({reinterpret_cast<const char*>(data), size});

  const ReadOutcome files = Run(reader, file, "*", false);
  const ReadOutcome folders = Run(reader, file, "*", true);
  if (files.problem != folders.problem) Fail("modes disagree on the problem");

  const std::string fault = test::ListingFault(files.matches, folders.matches, size);
  if (!fault.empty()) Fail("lists", fault);

  // A pattern only filters: the same walk, fewer names.
  const ReadOutcome dotted = Run(reader, file, "*.*", false);
  MatchList expected;
  for (const std::string& path : files.matches) {
    if (HasDot(path)) expected.push_back(path);
  }
  if (dotted.matches != expected) Fail("\"*.*\" is not the dotted part of \"*\"");
  const ReadOutcome withA = Run(reader, file, "*A*", true);
  expected.clear();
  for (const std::string& path : folders.matches) {
    if (HasLetterA(path)) expected.push_back(path);
  }
  if (withA.matches != expected) Fail("\"*A*\" is not the part of \"*\" with an a");
}

}  // namespace orvalen::fuzz
