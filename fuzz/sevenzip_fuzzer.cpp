// The native 7z reader on arbitrary bytes. A start header and a header both carry CRCs, which
// random bytes almost never match, so the first byte of the input also chooses a frame: the
// rest as the whole file, the rest as a plain header sealed with matching CRCs, or the rest as a
// header stored in a packed stream (the packed-header path, CRCs matching too). Beyond the
// sanitizers: both modes agree, patterns only filter, and an abort stops at the pump that sees it.
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "tests/sevenzip_builder.h"

namespace {

using namespace orvalen;

std::string Framed(std::string_view input) {
  if (input.empty()) return {};
  const std::string rest(input.substr(1));
  switch (static_cast<unsigned char>(input[0]) % 3) {
    case 1:
      return test::sevenzip::Seal(rest, rest.size());
    case 2: {
      const test::sevenzip::PackedHeader packed{rest, std::string("\x01\x01\x00", 3)};
      const std::string next =
          test::sevenzip::EncodedHeader(packed, 0, rest.size(), Crc32(rest), false);
      return test::sevenzip::Seal(rest + next, next.size());
    }
    default:
      return rest;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static test::MemoryFile memory;
  const std::string bytes = Framed({reinterpret_cast<const char*>(data), size});
  const ArchiveFile file = memory.Open(bytes);
  const auto list = [&](std::string_view pattern, bool folderTarget, fuzz::AbortingHooks& hooks) {
    return ListSevenZipMatches(file, NameGlobMatcher(pattern), folderTarget, hooks);
  };

  fuzz::AbortingHooks fileHooks;
  const ReadOutcome files = list("*", false, fileHooks);
  fuzz::AbortingHooks folderHooks;
  const ReadOutcome folders = list("*", true, folderHooks);
  if (files.problem != folders.problem) fuzz::Fail("modes disagree on the problem");
  const std::string fault = test::ListingFault(files.matches, folders.matches, SIZE_MAX);
  if (!fault.empty()) fuzz::Fail("lists", fault);

  // A pattern only filters: the same walk, fewer names.
  MatchList expected;
  for (const std::string& path : files.matches) {
    if (fuzz::HasDot(path)) expected.push_back(path);
  }
  fuzz::AbortingHooks dotted;
  if (list("*.*", false, dotted).matches != expected) fuzz::Fail("\"*.*\" is not a filter");
  expected.clear();
  for (const std::string& path : folders.matches) {
    if (fuzz::HasLetterA(path)) expected.push_back(path);
  }
  fuzz::AbortingHooks withA;
  if (list("*A*", true, withA).matches != expected) fuzz::Fail("\"*A*\" is not a filter");

  // An abort stops the listing at the pump that sees it, even inside a packed header.
  fuzz::CheckAbortStopsAtOnce<fuzz::AbortingHooks>(
      [&](fuzz::AbortingHooks& hooks) { return list("*", false, hooks); }, files, fileHooks.pumps,
      size % 7);
  return 0;
}
