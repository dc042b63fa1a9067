// Identification and dispatch on whole files: the name's extension picks a kind, the signature
// must confirm it, and the chosen reader's list is what the walk gets.
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "search/archive.h"

namespace {

using namespace orvalen;

// Each kind's own reader, to compare dispatch with.
ReadOutcome ReadAs(ArchiveKind kind, const ArchiveFile& file, bool folderTarget) {
  fuzz::CountingHooks hooks;
  const ArchiveKindInfo* info = FindKind(kind);
  if (info == nullptr) return {};
  return info->reader(file, NameGlobMatcher("*"), folderTarget, hooks, DefaultNameEncoding());
}

void Check(const ArchiveFile& file, std::string_view fileName) {
  const ArchiveKind named = KindOfFileName(fileName);
  const ArchiveKind kind = DetectArchiveKind(file, fileName);
  if (kind != ArchiveKind::kNone && kind != named) fuzz::Fail("kind not the one named", fileName);

  for (const bool folderTarget : {false, true}) {
    fuzz::CountingHooks hooks;
    const ArchiveScan scan =
        ListArchiveMatches(NameGlobMatcher("*"), file, fileName, folderTarget, hooks);
    if (scan.kind != kind) fuzz::Fail("dispatch and identification disagree", fileName);
    const ReadOutcome direct = ReadAs(kind, file, folderTarget);
    if (scan.matches != direct.matches || scan.failure != Failure(direct.problem)) {
      fuzz::Fail("dispatch changed the reader's list", fileName);
    }
  }
}

}  // namespace

// An input that starts with "." names its own file: ".zip\0" then the bytes. Any other input is
// tried under each kind's name and under a name of no kind.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static test::MemoryFile memory;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.starts_with('.')) {
    const std::size_t zero = input.find('\0');
    if (zero == std::string_view::npos) return 0;
    const std::string name = "dir.zip/file" + std::string(input.substr(0, zero));
    const ArchiveFile file = memory.Open(input.substr(zero + 1));
    Check(file, name);
    return 0;
  }
  const ArchiveFile file = memory.Open(input);
  for (const char* name :
       {"a.zip", "a.RAR", "a.ace", "a.Cab", "a.7z", "a.tar.GZ", "a.iso", "a.docx", "a.txt"}) {
    Check(file, name);
  }
  return 0;
}
