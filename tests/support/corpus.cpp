#include "tests/support/corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

#include "core/text.h"

namespace orvalen::test {

namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

std::string Backslashed(std::string text) {
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

// The path without "." components and without separators at its start ("./a/./b" is a\b).
std::string RootRelative(const std::string& backslashed) {
  std::string out;
  std::stringstream in(backslashed);
  for (std::string part; std::getline(in, part, '\\');) {
    if (part.empty() || part == ".") continue;
    out += part + '\\';
  }
  if (!out.empty() && backslashed.back() != '\\') out.pop_back();
  return out;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += "  " + n + "\n";
  return out;
}

}  // namespace

const std::map<std::string, std::string>& RejectedWithPeers() {
  static const std::map<std::string, std::string> rejected = {
      {"zip/libarchive__test_read_format_zip_bz2_hang.zip",
       "no end record, and the one local header has no known version or method (unzip, 7zz)"},
      {"zip/libarchive__test_read_format_zip_malformed1.zip",
       "no end record, and the one local header has no known version or method (unzip, 7zz)"},
  };
  return rejected;
}

std::vector<CorpusArchive> LoadCorpus(const std::string& formatDir) {
  std::vector<CorpusArchive> out;
  const std::string corpus = CorpusDir();
  if (corpus.empty()) return out;
  const std::vector<std::string> manifest = ReadLines(corpus + "/MANIFEST.tsv");
  for (std::size_t i = 1; i < manifest.size(); ++i) {
    const std::vector<std::string> f = SplitTabs(manifest[i]);
    if (f.size() < 8 || !f[0].starts_with(formatDir + "/")) continue;
    CorpusArchive a;
    a.name = f[0];
    a.path = corpus + "/" + f[0];
    a.features = f[3];
    a.toolsReject = f[7].find("ERROR") != std::string::npos;
    a.expected = ReadLines(a.path + ".expected.txt");
    if (std::filesystem::exists(a.path + ".expected-decoded.txt")) {
      a.expectedDecoded = ReadLines(a.path + ".expected-decoded.txt");
    }
    out.push_back(std::move(a));
  }
  return out;
}

void CheckCorpusArchive(const CorpusArchive& archive, ReaderFn reader, bool anyOrder,
                        const NameEncoding& encoding) {
  SCOPED_TRACE(archive.name);
  const ReadOutcome outcome = ReadWith(reader, archive.path, "*", false, encoding);
  const std::vector<std::string>& files = outcome.matches;
  const std::vector<std::string> folders = ListWith(reader, archive.path, "*", true, encoding);
  if (archive.toolsReject) return;  // listing without a crash is all that is asked
  if (const auto rejected = RejectedWithPeers().find(archive.name);
      rejected != RejectedWithPeers().end()) {
    SCOPED_TRACE(rejected->second);
    EXPECT_TRUE(files.empty() && folders.empty()) << "ours:\n" << Joined(files);
    EXPECT_NE(outcome.problem, FailureKind::kNone);
    return;
  }

  std::vector<std::string> expectedFiles;
  std::set<std::string> expectedFolders;
  bool allUtf8 = true;
  const std::string stem = std::filesystem::path(archive.path).stem().string();
  const bool decoded = !archive.expectedDecoded.empty();
  for (const std::string& line : decoded ? archive.expectedDecoded : archive.expected) {
    // Some tools show an entry stored without a name under the archive's own name; we skip it.
    if (line == stem) continue;
    allUtf8 = allUtf8 && IsValidUtf8(line);
    // Our paths are relative to the archive's root.
    std::string path = RootRelative(Backslashed(line));
    if (path.empty()) continue;
    const bool isFolder = path.back() == '\\';
    if (isFolder) path.pop_back();
    if (!isFolder) expectedFiles.push_back(path);
    const std::size_t end = isFolder ? path.size() : path.rfind('\\');
    for (std::size_t cut = 0; end != std::string::npos && cut < end;) {
      cut = path.find('\\', cut + 1);
      if (cut == std::string::npos || cut > end) cut = end;
      expectedFolders.insert(AsciiLowered(path.substr(0, cut)));
    }
  }
  std::vector<std::string> ourFiles = files;
  if (anyOrder) {
    std::sort(ourFiles.begin(), ourFiles.end());
    std::sort(expectedFiles.begin(), expectedFiles.end());
  }
  if (!allUtf8) {
    // Names in a legacy code page the corpus does not decode: compare the UTF-8 names and count
    // the rest.
    ASSERT_EQ(ourFiles.size(), expectedFiles.size()) << "ours:\n" << Joined(ourFiles);
    for (std::size_t i = 0; i < ourFiles.size(); ++i) {
      if (IsValidUtf8(expectedFiles[i])) {
        EXPECT_EQ(ourFiles[i], expectedFiles[i]);
      }
    }
    return;
  }
  EXPECT_EQ(ourFiles, expectedFiles) << "ours:\n"
                                     << Joined(ourFiles) << "expected:\n"
                                     << Joined(expectedFiles);
  std::set<std::string> ours;
  for (const std::string& f : folders) ours.insert(AsciiLowered(f));
  EXPECT_EQ(ours.size(), folders.size()) << "a folder was listed twice";
  EXPECT_EQ(ours, expectedFolders);
}

void CheckCorpusFolder(const std::string& formatDir, ReaderFn reader, const CorpusRules& rules) {
  std::vector<CorpusArchive> archives = LoadCorpus(formatDir);
  if (archives.empty()) GTEST_SKIP() << "no corpus at " << CorpusDir() << " (../shared/corpus)";
  for (CorpusArchive& archive : archives) {
    const auto chosen =
        std::find_if(rules.chosenPages.begin(), rules.chosenPages.end(),
                     [&](const CorpusCodePage& c) { return c.name == archive.name; });
    if (chosen != rules.chosenPages.end()) {
      SCOPED_TRACE("names read in " + chosen->page + ": " + chosen->why);
      const std::optional<NameEncoding> page = NameEncoding::Chosen(chosen->page);
      ASSERT_TRUE(page.has_value());
      CheckCorpusArchive(archive, reader, rules.anyOrder, *page);
      continue;
    }
    const auto divergence =
        std::find_if(rules.divergences.begin(), rules.divergences.end(),
                     [&](const CorpusDivergence& d) { return d.name == archive.name; });
    if (divergence == rules.divergences.end()) {
      CheckCorpusArchive(archive, reader, rules.anyOrder);
      continue;
    }
    SCOPED_TRACE("not the peers' listing: " + divergence->why);
    archive.expected = divergence->expected;
    archive.toolsReject = false;
    CheckCorpusArchive(archive, reader, rules.anyOrder);
  }
  for (const CorpusDivergence& d : rules.divergences) {
    EXPECT_TRUE(std::any_of(archives.begin(), archives.end(),
                            [&](const CorpusArchive& a) { return a.name == d.name; }))
        << d.name << " is not in the corpus: its divergence is stale";
  }
  for (const CorpusCodePage& c : rules.chosenPages) {
    EXPECT_TRUE(std::any_of(archives.begin(), archives.end(),
                            [&](const CorpusArchive& a) { return a.name == c.name; }))
        << c.name << " is not in the corpus: its code page is stale";
  }
}

}  // namespace orvalen::test
