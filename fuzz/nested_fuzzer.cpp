// The nested search on whole files: the input is an outer archive, every kind is searched, and
// inner archives are looked into two levels down, read in place or unpacked within small limits.
// Beyond the sanitizers: every row and every failure names a chain that leads back to the file,
// with no empty link, and no level is deeper than asked.
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "search/kinds.h"
#include "search/nested.h"
#include "search/rows.h"

namespace {

using namespace orvalen;

constexpr int kDepth = 2;
constexpr const char* kPath = "/fuzz/outer";

class ChainHooks final : public SearchHooks {
 public:
  void Pump() override { ++pumps; }
  void Row(const std::shared_ptr<const ArchiveRecord>& archive, std::string_view entry,
           const EntryDetails&) override {
    if (archive->path != kPath) fuzz::Fail("a row's archive is not the file", archive->path);
    const EntryChain chain = SplitEntryChain(entry);
    if (chain.innerArchives.size() > static_cast<std::size_t>(kDepth)) {
      fuzz::Fail("a row deeper than asked", entry);
    }
    for (const std::string_view inner : chain.innerArchives) {
      if (inner.empty()) fuzz::Fail("an empty inner archive in a row's chain", entry);
    }
    if (chain.path.empty()) fuzz::Fail("a row with no path in its archive", entry);
  }
  void ArchiveFailed(std::string_view path, const Failure& reason) override {
    if (!path.starts_with(kPath)) fuzz::Fail("a failure that names another file", path);
    if (!reason) fuzz::Fail("a failure with no reason", path);
    std::string_view rest = path.substr(std::string_view(kPath).size());
    if (rest.empty()) return;  // the file itself
    if (!rest.starts_with(kInnerArchiveMark)) fuzz::Fail("a failure's chain is not marked", path);
    rest.remove_prefix(kInnerArchiveMark.size());
    const EntryChain chain = SplitEntryChain(rest);
    for (const std::string_view inner : chain.innerArchives) {
      if (inner.empty()) fuzz::Fail("an empty link in a failure's chain", path);
    }
    if (chain.path.empty()) fuzz::Fail("a failure's chain ends empty", path);
  }
  std::uint64_t pumps = 0;
};

}  // namespace

// An input that starts with "." names its own file: ".zip\0" then the bytes. Any other input is
// searched as a ZIP.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static test::MemoryFile memory;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string name = "outer.zip";
  if (input.starts_with('.')) {
    const std::size_t zero = input.find('\0');
    if (zero == std::string_view::npos) return 0;
    name = "outer" + std::string(input.substr(0, zero));
    input.remove_prefix(zero + 1);
  }
  const ArchiveFile file = memory.Open(input);
  SearchSettings settings;
  settings.namePattern = "*";
  settings.archivePatterns = CandidatePatterns(AllArchiveKinds());
  settings.nestedDepth = kDepth;
  settings.nestedLimit = std::uint64_t{1} << 20;  // small, so a fuzzed bomb costs little
  const NameGlobMatcher matcher("*");
  for (const bool folderTarget : {false, true}) {
    settings.folderTarget = folderTarget;
    ChainHooks hooks;
    SearchCounters counters;
    ArchiveSearcher(settings, matcher, hooks, counters).Search(file, name, kPath);
    if (counters.innerArchivesFailed > counters.innerArchivesScanned) {
      fuzz::Fail("more inner archives failed than scanned");
    }
  }
  return 0;
}
