// What every reader fuzz target checks beyond the sanitizers: the reader always moves forward and
// its lists keep the promises of MatchCollector in both modes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
