// The libarchive reader on arbitrary bytes, as a 7z, a tar (plain or compressed) and an ISO image.
// libarchive's own parsing is fuzzed upstream; this fuzzes what we put around it: the read, skip
// and seek callbacks on our file, the abort and progress paths, the names we take from it and
// the collector that turns them into lists.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace {

using namespace orvalen;

// An ISO image's first 32 KiB are the system area, which no reader looks at: inputs that hold
// an image from its volume descriptors on are tried behind that many zeros too.
constexpr std::size_t kIsoSystemArea = 16 * 2048;

class Watcher : public fuzz::AbortingHooks {
 public:
  using AbortingHooks::AbortingHooks;
  void Progress(std::uint64_t done, std::uint64_t of) override {
    if (done > of || done < lastDone) fuzz::Fail("progress went back or past the end");
    lastDone = done;
    total = of;
    ++reads;
  }
  std::uint64_t reads = 0;
  std::uint64_t lastDone = 0;
  std::uint64_t total = 0;
};

void Check(LibarchiveFormat format, std::string_view bytes) {
  static test::MemoryFile memory;
  const ArchiveFile file = memory.Open(bytes);
  const auto list = [&](std::string_view pattern, bool folderTarget, Watcher& hooks) {
    return ListLibarchiveMatches(file, format, NameGlobMatcher(pattern), folderTarget, hooks);
  };

  Watcher fileHooks;
  const ReadOutcome files = list("*", false, fileHooks);
  if (fileHooks.reads > 0 && fileHooks.total != bytes.size())
    fuzz::Fail("progress of another size");
  Watcher folderHooks;
  const ReadOutcome folders = list("*", true, folderHooks);
  if (files.problem != folders.problem) fuzz::Fail("modes disagree on the problem");
  const std::string fault = test::ListingFault(files.matches, folders.matches, bytes.size());
  if (!fault.empty()) fuzz::Fail("lists", fault);

  // A pattern only filters: the same walk, fewer names.
  Watcher dotted;
  MatchList expected;
  for (const std::string& path : files.matches) {
    if (fuzz::HasDot(path)) expected.push_back(path);
  }
  if (list("*.*", false, dotted).matches != expected) fuzz::Fail("\"*.*\" is not a filter");
  expected.clear();
  for (const std::string& path : folders.matches) {
    if (fuzz::HasLetterA(path)) expected.push_back(path);
  }
  Watcher withA;
  if (list("*A*", true, withA).matches != expected) fuzz::Fail("\"*A*\" is not a filter");

  // An abort stops the listing at the pump that sees it, wherever libarchive is.
  fuzz::CheckAbortStopsAtOnce<Watcher>([&](Watcher& hooks) { return list("*", false, hooks); },
                                       files, fileHooks.pumps, bytes.size() % 7);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const LibarchiveFormat format :
       {LibarchiveFormat::k7z, LibarchiveFormat::kTar, LibarchiveFormat::kIso,
        LibarchiveFormat::kLzh, LibarchiveFormat::kCpio, LibarchiveFormat::kXar,
        LibarchiveFormat::kRpm, LibarchiveFormat::kDeb}) {
    Check(format, input);
  }
  Check(LibarchiveFormat::kIso, std::string(kIsoSystemArea, '\0') + std::string(input));
  return 0;
}
