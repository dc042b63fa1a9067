// orvalen-find -x below the command line: folder names per archive, and the run over the hits.
#include "cli/extract_hits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/zip_builder.h"

namespace orvalen::cli {
namespace {

TEST(ArchiveFolderName, DropsTheExtensionsThatSayWhatKindItIs) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/data/backup.zip", "backup"},
      {"backup.ZIP", "backup"},
      {"a/b/report.final.docx", "report.final"},
      {"logs.tar.gz", "logs"},
      {"logs.TAR.xz", "logs"},
      {"logs.tgz", "logs"},
      {"notes.tar", "notes"},
      {".hidden.zip", ".hidden"},
      {".zip", ".zip"},
      {"noextension", "noextension"},
      {"dir.d/archive", "archive"},
      {"文档.rar", "文档"},
  };
  for (const auto& [path, folder] : cases) EXPECT_EQ(ArchiveFolderName(path), folder) << path;
}

std::shared_ptr<const ArchiveRecord> Record(const std::string& path) {
  auto record = std::make_shared<ArchiveRecord>();
  record->path = path;
  return record;
}

TEST(HitExtractor, EachArchiveGetsANewFolderAndFailuresAreReported) {
  test::TempDir dir;
  const std::string one = dir.Write("one/a.zip", test::BuildZip({test::StoredEntry("x.txt", "1")}));
  const std::string two = dir.Write("two/a.zip", test::BuildZip({test::StoredEntry("x.txt", "2")}));
  const std::string out = dir.Path() + "/out";
  HitExtractor extractor(out);
  std::string error;
  ASSERT_TRUE(extractor.Prepare(&error)) << error;
  const auto first = Record(one);
  extractor.Add(first, "x.txt");
  extractor.Add(first, "missing.txt");
  extractor.Add(Record(two), "x.txt");
  extractor.Add(Record(dir.Path() + "/gone.zip"), "y.txt");
  std::vector<std::string> reports;
  const std::size_t failures =
      extractor.Run([&](const std::string& line) { reports.push_back(line); }, {});
  EXPECT_EQ(failures, 2U);
  EXPECT_EQ(reports, std::vector<std::string>(
                         {one + ": missing.txt: no entry of that name in the archive",
                          dir.Path() + "/gone.zip: y.txt: can't open the archive: No such file or "
                                       "directory"}));
  EXPECT_EQ(test::ReadFile(out + "/a/x.txt"), "1");
  EXPECT_EQ(test::ReadFile(out + "/a (2)/x.txt"), "2");
  // The archive that gave nothing leaves no empty folder.
  EXPECT_FALSE(std::filesystem::exists(out + "/gone"));
}

TEST(HitExtractor, AbortStopsBeforeTheNextArchive) {
  test::TempDir dir;
  const std::string one = dir.Write("a.zip", test::BuildZip({test::StoredEntry("x.txt", "1")}));
  HitExtractor extractor(dir.Path() + "/out");
  std::string error;
  ASSERT_TRUE(extractor.Prepare(&error)) << error;
  extractor.Add(Record(one), "x.txt");
  EXPECT_EQ(extractor.Run([](const std::string&) {}, [] { return true; }), 0U);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path() + "/out"));
}

}  // namespace
}  // namespace orvalen::cli
