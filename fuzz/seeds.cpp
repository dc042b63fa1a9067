// Writes the fuzz targets' seeds: the byte-built fixtures of each kind, the same under a name
// header for the dispatch target, the same inside archives for the nested search, and a few
// patterns with names.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/sevenzip_builder.h"
#include "tests/support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using orvalen::ArchiveKind;

void Write(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The fuzz target that reads a kind's files as they are: the one named as the kind when there is
// one (its own reader's), else libarchive's, which reads them as each format it knows.
std::string TargetOf(ArchiveKind kind, const std::set<std::string, std::less<>>& targets) {
  const std::string_view name = orvalen::FindKind(kind)->name;
  return targets.contains(name) ? std::string(name) : "libarchive";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER TARGET...\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  const std::set<std::string, std::less<>> targets(argv + 2, argv + argc);
  for (const orvalen::test::Fixture& f : orvalen::test::AllFixtures()) {
    Write(out / TargetOf(f.kind, targets) / f.name, f.bytes);
    // The dispatch target reads ".ext\0" first; a wrong or odd extension is a case of its own.
    const std::string ext = f.name.substr(f.name.rfind('.'));
    Write(out / "archive" / f.name, ext + '\0' + f.bytes);
    Write(out / "archive" / (f.name + ".upper"), ".ZIP" + std::string(1, '\0') + f.bytes);
    Write(out / "archive" / (f.name + ".bak"), ext + ".bak" + '\0' + f.bytes);
  }
  // The 7z reader's frames (its first byte): a whole file, a plain header to seal, a header to
  // store in a packed stream; each with folders, an empty file, an anti-item and a surrogate pair.
  namespace sz = orvalen::test::sevenzip;
  const std::vector<sz::Entry> entries = {sz::File(u"a.txt", "abc", 132000000000000000ULL),
                                          sz::Folder(u"d/e"), sz::File(u"d/empty", ""),
                                          sz::Anti(u"gone"), sz::File(u"d/\U0001F600.bin", "x")};
  for (const auto& [name, packing] :
       std::vector<std::pair<std::string, sz::Packing>>{{"plain", sz::Packing::kPlain},
                                                        {"copy", sz::Packing::kCopy},
                                                        {"lzma", sz::Packing::kLzma},
                                                        {"lzma2", sz::Packing::kLzma2},
                                                        {"x86-lzma", sz::Packing::kX86Lzma}}) {
    Write(out / "sevenzip" / ("whole-" + name + ".7z"),
          std::string(1, '\0') + sz::Build(entries, packing));
  }
  Write(out / "sevenzip" / "sealed-header", '\1' + sz::PlainHeader(entries));
  Write(out / "sevenzip" / "stored-header", '\2' + sz::PlainHeader(entries));
  for (const orvalen::test::Fixture& f : orvalen::test::AllFixtures()) {
    if (f.kind == ArchiveKind::k7z) Write(out / "sevenzip" / f.name, '\0' + f.bytes);
  }
  // The nested search: each fixture stored inside a ZIP, inside a stored inner ZIP (two levels),
  // and inside a gzipped tar (unpacked), each under its own name, with ".ext\0" first.
  for (const orvalen::test::Fixture& f : orvalen::test::AllFixtures()) {
    using orvalen::test::BuildZip;
    using orvalen::test::StoredEntry;
    const std::string inZip = BuildZip({StoredEntry("in/" + f.name, f.bytes)});
    Write(out / "nested" / ("zip-" + f.name), ".zip" + std::string(1, '\0') + inZip);
    Write(out / "nested" / ("zip-zip-" + f.name),
          ".zip" + std::string(1, '\0') + BuildZip({StoredEntry("inner.zip", inZip)}));
    namespace tar = orvalen::test::tar;
    Write(out / "nested" / ("tgz-" + f.name),
          ".tar.gz" + std::string(1, '\0') + tar::Gzip(tar::Build({tar::File(f.name, f.bytes)})));
  }
  // Pattern, a zero byte, name.
  const std::vector<std::pair<std::string, std::string>> patterns = {
      {"*.txt", "readme.TXT"},
      {"b?d",
       "b\xE6\x8A\xA5"
       "d"},
      {"*a*b*c", "xaxbxcx"},
      {"?*?", "\xC3\xA9\xC3"},
      {"**\xA9", "\xC3\xA9"},
      {"README*", "readme.md"},
      {"*\xC3\xA9", "X\xC3\xA9"},
      {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
  };
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const auto& [pattern, name] = patterns[i];
    Write(out / "pattern" / ("p" + std::to_string(i)), pattern + '\0' + name);
  }
  // Options (1: regular expression, 2: whole path, 4: case-sensitive), pattern, a zero byte, name.
  const std::vector<std::pair<std::string, std::string>> queries = {
      {"\x01\\.txt$", "readme.TXT"},
      {"\x03^src/.*\\.py$", "src\\lib\\x.py"},
      {"\x01[[:upper:]]\\x41(?P<n>b|c)+", "QAbcb"},
      {"\x05^\\Qa.b\\E[^a-z]{2,3}", "a.bXY"},
      {"\x07[^/]+$", "a\\b"},
      {"\x02src/**/*.py", "src\\a\\b\\x.py"},
      {"\x06**/A?/*", "x\\A\xC3\xA9\\y"},
      {"\x04R*.TXT", "Read.TXT"},
  };
  for (std::size_t i = 0; i < queries.size(); ++i) {
    const auto& [pattern, name] = queries[i];
    Write(out / "query" / ("q" + std::to_string(i)), pattern + '\0' + name);
  }
  // Section, key and value to set, then a settings file.
  const std::vector<std::string> settings = {
      "[Orvalen]\nGridLines=1\nLastDir0=/data\n",
      "; comment\r\n[orvalen]\r\n  lastdir0 = \"/a=b\" \r\n[Other]\r\nx=1",
      "[Orvalen]\nLastFile0=" + std::string(1100, 'x') + "\nLastFile1=$FF\n\n[Orvalen]\nA=-12",
      "no section\n=\n[\n]\n[ Orvalen ]\nLastDir0\n",
  };
  for (std::size_t i = 0; i < settings.size(); ++i) {
    Write(out / "ini" / ("s" + std::to_string(i)),
          std::string("Orvalen\0LastDir0\0/new value\0", 28) + settings[i]);
  }
  return 0;
}
