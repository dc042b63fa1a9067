/*
 * Runs the orvalen-find program as a child process against archives built in a temporary folder,
 * and checks its stdout lines, its stderr text and its exit status. The OrvalenFind fixture writes
 * a small tree of two zips and a cab in SetUp. Each test adds its own files and calls Run, which
 * builds a shell command with the runner's locale variables removed, sends both streams to files
 * in the temp folder and returns the output lines sorted. OrvalenFindIndex points XDG_CACHE_HOME
 * into the temp folder so the default index lands there, and it compares indexed runs with plain
 * ones. A few tests call CompletionSummary, FindKindWords and ArchiveKinds directly instead of
 * running the program.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/kind_words.h"
#include "core/text.h"
#include "print/summary.h"
#include "search/kinds.h"
#include "tests/ace_builder.h"
#include "tests/rar_builder.h"
#include "tests/support/corpus.h"
#include "tests/support/test_support.h"
#include "tests/tar_builder.h"
#include "tests/zip_builder.h"
#include "version.h"

namespace orvalen::test {
namespace {

// Outcome of one run. status is what RunCommand returned and is compared against the program's
// codes: 0 for hits, 1 for none, 2 for errors. out holds the stdout lines sorted, so tests compare
// hits without depending on walk order. err is the whole of stderr.
struct Result {
  int status = -1;
  std::vector<std::string> out;
  std::string err;
};

// Locale assignment passed to Run to get the Chinese summary and messages. Used where the test
// needs to check the translated text.
constexpr const char* kChinese = "LANG=zh_CN.UTF-8";

// Fixture giving each test a fresh TempDir. tree/a.zip holds Docs/Read.TXT, the Docs/ folder entry
// and x.bin, tree/sub/b.zip holds notes.txt, and tree/c.cab holds only four bytes. Many
// expectations below count on exactly these contents.
class OrvalenFind : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every Run, and the commands some tests build by hand, start this program.
    program_ = ORVALEN_FIND;
    ::chmod(dir_.Path().c_str(), 0755);
    // With '*' and no -d, this tree gives three hits: Read.TXT, x.bin and notes.txt. The Docs
    // folder entry is listed only with -d.
    dir_.Write("tree/a.zip",
               BuildZip({ZipEntry("Docs/Read.TXT"), ZipEntry("Docs/"), ZipEntry("x.bin")}));
    dir_.Write("tree/sub/b.zip", BuildZip({ZipEntry("notes.txt")}));
    // Only the four bytes "MSCF". That is enough for the cab to be counted as a searched archive
    // under -k zip,cab ("Searched 3 ... archives") while adding no hits.
    dir_.Write("tree/c.cab", "MSCF");
  }

  // Arguments are single-quoted; the tests pass only their own fixed texts.
  // locale: the LC_ALL, LC_MESSAGES and LANG given, in env's words ("LANG=C"); the runner's
  // are dropped first.
  Result Run(const std::string& arguments, const std::string& locale = "LC_ALL=C.UTF-8") {
    // Fixed names, so each run overwrites the previous run's files. Some tests read out.txt
    // directly right after Run to see the raw bytes.
    const std::string out = dir_.Path() + "/out.txt";
    const std::string err = dir_.Path() + "/err.txt";
    Result r;
    // env -u drops the runner's LC_ALL, LC_MESSAGES and LANG before the given assignments apply,
    // so each case sees only its own locale. arguments is spliced in as shell text, so the quotes
    // inside it are shell quotes.
    r.status =
        RunCommand("cd '" + dir_.Path() + "' && env -u LC_ALL -u LC_MESSAGES -u LANG " + locale +
                   " '" + program_ + "' " + arguments + " >'" + out + "' 2>'" + err + "'");
    // Sorting makes the hit order independent of the walk and of the thread count. Tests that need
    // the exact byte stream read the file again.
    r.out = ReadLines(out);
    std::sort(r.out.begin(), r.out.end());
    r.err = ReadFile(err);
    return r;
  }

  std::string Tree() const { return dir_.Path() + "/tree"; }

  TempDir dir_;
  std::string program_;
};

// Plain form: the archive path as given from the start folder, a tab, then the entry with
// backslashes. '*.txt' matches Read.TXT, so name matching ignores case unless --case-sensitive is
// given.
TEST_F(OrvalenFind, PlainLinesArchiveTabEntry) {
  const Result r = Run("'*.txt' tree");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            std::vector<std::string>({"tree/a.zip\tDocs\\Read.TXT", "tree/sub/b.zip\tnotes.txt"}));
  EXPECT_EQ(r.err, "");
}

TEST_F(OrvalenFind, OptionsSelectFoldersDepthKindsAndForms) {
  // -d lists folder entries. 'docs' matches the Docs/ entry, which is printed without its trailing
  // slash.
  EXPECT_EQ(Run("-d docs tree").out, std::vector<std::string>({"tree/a.zip\tDocs"}));
  // With -n, only the start folder's own a.zip is searched; tree/sub/b.zip gives no line.
  EXPECT_EQ(Run("-n '*.txt' tree").out, std::vector<std::string>({"tree/a.zip\tDocs\\Read.TXT"}));
  // Long form: name, archive, then other fields, with the size in " KB", and last the folder
  // inside the archive between backslashes.
  const Result longForm = Run("--long read.txt tree");
  ASSERT_EQ(longForm.out.size(), 1U);
  EXPECT_TRUE(longForm.out[0].starts_with("Read.TXT\ttree/a.zip\t")) << longForm.out[0];
  EXPECT_TRUE(longForm.out[0].ends_with(" KB\t\\Docs\\")) << longForm.out[0];
  const Result json = Run("--json read.txt tree");
  ASSERT_EQ(json.out.size(), 1U);
  EXPECT_NE(json.out[0].find("\"name\":\"Read.TXT\""), std::string::npos) << json.out[0];
  EXPECT_NE(json.out[0].find("\"path_in_archive\":\"\\\\Docs\\\\\""), std::string::npos);
  EXPECT_NE(json.out[0].find("\"entry\":\"Docs\\\\Read.TXT\""), std::string::npos);
  // -s writes the summary to stderr: 3 archives (a.zip, b.zip, c.cab) and 3 results (Read.TXT,
  // x.bin, notes.txt).
  const Result summary = Run("-s -k zip,cab '*' tree", kChinese);
  EXPECT_EQ(summary.err, "已完成! 已搜索过3个 ZIP,CAB 压缩文档；共找到3个结果\n");
}

// The summary and the messages in the locale's language; the hits the same in every one.
TEST_F(OrvalenFind, SummaryAndMessagesFollowTheLocale) {
  const std::string english = "Done! Searched 3 ZIP,CAB archives; found 3 results\n";
  const std::string chinese = "已完成! 已搜索过3个 ZIP,CAB 压缩文档；共找到3个结果\n";
  // summary is a reference, so the loop can tell Chinese cases from English ones by address
  // (&c.summary == &chinese).
  struct Case {
    const char* locale;
    const std::string& summary;
  };
  // LC_ALL outranks LC_MESSAGES, which outranks LANG. An empty LC_ALL counts as unset. zh_TW also
  // gets the Chinese text. With no variable at all, the text is English.
  const Case cases[] = {
      {"LANG=C", english},
      {"LANG=zh_CN.UTF-8", chinese},
      {"LANG=zh_TW.UTF-8", chinese},
      {"LANG=en_US.UTF-8", english},
      {"LC_ALL=C LANG=zh_CN.UTF-8", english},
      {"LC_ALL=zh_CN.UTF-8 LANG=C", chinese},
      {"LC_MESSAGES=zh_CN.UTF-8 LANG=C", chinese},
      {"LC_ALL= LC_MESSAGES=zh_CN.UTF-8 LANG=C", chinese},
      {"", english},
  };
  // Reference hits taken under LANG=C. Each locale must give these same lines in plain and JSON
  // form.
  const Result plain = Run("-k zip,cab '*' tree", "LANG=C");
  const Result json = Run("--json -k zip,cab '*' tree", "LANG=C");
  ASSERT_EQ(plain.out.size(), 3U);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const Result summary = Run("-s -k zip,cab '*' tree", c.locale);
    EXPECT_EQ(summary.err, c.summary);
    EXPECT_EQ(summary.out, plain.out);
    EXPECT_EQ(Run("--json -k zip,cab '*' tree", c.locale).out, json.out);
    // An unknown option is a usage error with status 2, and the error text follows the locale as
    // the summary does.
    const Result usage = Run("--bogus x", c.locale);
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err,
              &c.summary == &chinese
                  ? "orvalen-find: 未知的选项 --bogus\n请试试“orvalen-find --help”。\n"
                  : "orvalen-find: unknown option --bogus\nTry 'orvalen-find --help'.\n");
  }
  // With -k all, the summary names no kind. '*.none' matches nothing, so 0 results.
  EXPECT_EQ(Run("-s -k all '*.none' tree", "LANG=C").err,
            "Done! Searched 3 archives; found 0 results\n");
  // zipdoc counts none of the fixture's .zip files, so 0 archives are searched, and the summary
  // names the kind "ZIP-based".
  EXPECT_EQ(Run("-s -k zipdoc '*' tree", "LANG=C").err,
            "Done! Searched 0 ZIP-based archives; found 0 results\n");
}

// Every usage error is told in the locale's language, whole: under zh no English words are left
// but the options' names and the values given.
TEST_F(OrvalenFind, UsageErrorsFollowTheLocale) {
  // Each row gives the arguments and a piece that must appear in the English and the Chinese
  // message. Both runs must exit with status 2.
  const struct {
    const char* arguments;
    const char* english;
    const char* chinese;
  } cases[] = {
      {"--min-size 1.5M '*' tree",
       "--min-size needs a size such as 4096, 64k, 10M or 2G, not '1.5M'",
       "--min-size 需要 4096、64k、10M 或 2G 这样的大小，而不是“1.5M”"},
      {"--older yesterday '*' tree", "--older needs a date (2024-01-31)", "--older 需要日期"},
      {"--min-size 2M --max-size 1M '*' tree", "--min-size is larger than --max-size",
       "--min-size 大于 --max-size"},
      {"--newer 7d --older 30d '*' tree", "--newer is not before --older",
       "--newer 不早于 --older"},
      {"--encoding NO-SUCH-PAGE '*' tree", "unknown encoding 'NO-SUCH-PAGE'",
       "未知的编码“NO-SUCH-PAGE”"},
      {"--encoding CP866 --index-only '*' tree", "--encoding NAME can't be used with --index-only",
       "--encoding NAME 不能与 --index-only"},
      {"--min-size 1k --update-index tree", "can't be used with --update-index",
       "不能与 --update-index 一起使用"},
      {"--nested=9 '*' tree", "--nested needs a DEPTH from 1 to 8, not '9'",
       "--nested 需要 1 到 8 的 DEPTH，而不是“9”"},
      {"--nested-limit 0 '*' tree", "--nested-limit needs a size such as 64M or 1G, not '0'",
       "--nested-limit 需要 64M 或 1G 这样的大小，而不是“0”"},
      {"--nested --index '*' tree", "--nested can't be used with the index",
       "--nested 不能与索引一起使用"},
      {"--index --index-only '*' tree", "only one of --index, --index-only and --update-index",
       "只能用其中一个"},
      {"--index-file= --index '*' tree", "the index file's name is empty", "索引文件名为空"},
      {"--update-index", "--update-index needs a FOLDER", "--update-index 需要 FOLDER"},
  };
  for (const auto& c : cases) {
    const Result english = Run(c.arguments, "LANG=C");
    const Result chinese = Run(c.arguments, kChinese);
    EXPECT_EQ(english.status, 2) << c.arguments;
    EXPECT_EQ(chinese.status, 2) << c.arguments;
    EXPECT_NE(english.err.find(c.english), std::string::npos) << c.arguments << ": " << english.err;
    EXPECT_NE(chinese.err.find(c.chinese), std::string::npos) << c.arguments << ": " << chinese.err;
    // The first line is the message; no English word of it is left under zh.
    const std::string first = chinese.err.substr(0, chinese.err.find('\n'));
    // Leftover English words that would show an untranslated message. The spaces around a word
    // keep option names and given values from matching.
    for (const char* word : {" needs ", " can't ", " is ", " only ", "unknown"}) {
      EXPECT_EQ(first.find(word), std::string::npos) << c.arguments << ": " << first;
    }
  }
}

// Extraction and the index tell what went wrong in the locale's language too.
TEST_F(OrvalenFind, ExtractionAndIndexMessagesFollowTheLocale) {
  // A regular file that is used where a folder is expected.
  dir_.Write("plain-file", "not a folder");
  EXPECT_EQ(Run("-x plain-file '*.txt' tree", "LANG=C").err,
            "orvalen-find: cannot extract to plain-file: not a folder\n");
  EXPECT_EQ(Run("-x plain-file '*.txt' tree", kChinese).err,
            "orvalen-find: 无法解压到 plain-file：不是文件夹\n");
  // An index file in a folder that is a file can't be opened.
  const Result english = Run("--index --index-file plain-file/index.sqlite '*.txt' tree", "LANG=C");
  const Result chinese = Run("--index --index-file plain-file/index.sqlite '*.txt' tree", kChinese);
  // The hits do not depend on the message language.
  EXPECT_EQ(english.out, chinese.out);
  // rfind starting at position 0 can only match at the start, so this checks a prefix.
  EXPECT_EQ(english.err.rfind("orvalen-find: cannot use the index: ", 0), 0U) << english.err;
  EXPECT_EQ(chinese.err.rfind("orvalen-find: 无法使用索引：", 0), 0U) << chinese.err;
}

// The entry's own details follow the row's members; times are ISO 8601 UTC, unknown ones null.
TEST_F(OrvalenFind, JsonCarriesTheEntrysDetails) {
  // Stored 7-byte content, so size and packed size are both 7 and the method is Store.
  ZipEntry dated = StoredEntry("dated.txt", "seven b");
  // DOS date and time fields: year 1980+22=2002, month 7, day 18, hour 9, minute 5, and 0 in the
  // seconds bits. The JSON below shows this as "2002-07-18T09:05:00Z".
  dated.dosDateTime = (22U << 25) | (7U << 21) | (18U << 16) | (9U << 11) | (5U << 5);
  // No time set, so entry_modified is null. The JSON below shows this entry as encrypted, with
  // sizes 0.
  ZipEntry undated("undated.txt", 0x0001);
  // Method 8 is zip's Deflate, named "Deflate" in the JSON.
  undated.method = 8;
  dir_.Write("details/d.zip", BuildZip({dated, undated}));
  const Result r = Run("--json '*.txt' details");
  ASSERT_EQ(r.out.size(), 2U);
  EXPECT_TRUE(
      r.out[0].ends_with(",\"entry\":\"dated.txt\",\"entry_size\":7,\"entry_packed\":7,"
                         "\"entry_modified\":\"2002-07-18T09:05:00Z\",\"encrypted\":false,"
                         "\"method\":\"Store\"}"))
      << r.out[0];
  EXPECT_TRUE(
      r.out[1].ends_with(",\"entry_size\":0,\"entry_packed\":0,\"entry_modified\":null,"
                         "\"encrypted\":true,\"method\":\"Deflate\"}"))
      << r.out[1];
  // The archive's own "modified" and "size" members come first, and that time is also ISO 8601
  // ending in Z.
  EXPECT_NE(r.out[0].find("\"modified\":\"20"), std::string::npos) << r.out[0];
  EXPECT_NE(r.out[0].find("Z\",\"size\":"), std::string::npos) << r.out[0];
}

// Entries of exact sizes and DOS times (read as UTC): 2002-07-18 09:05, 2024-01-31 12:00, none.
void WriteSizedTree(const TempDir& dir) {
  // old is 100 bytes with the 2002 time. recent is 64 KiB (65536) at 2024-01-31 12:00 (1980+44,
  // month 1, day 31, hour 12). undated is 5 MiB with no time. docs/ is a folder entry.
  ZipEntry old("old.txt");
  old.size = 100;
  old.dosDateTime = (22U << 25) | (7U << 21) | (18U << 16) | (9U << 11) | (5U << 5);
  ZipEntry recent("recent.txt");
  recent.size = 64 << 10;
  recent.dosDateTime = (44U << 25) | (1U << 21) | (31U << 16) | (12U << 11);
  ZipEntry undated("undated.txt");
  undated.size = 5 << 20;
  dir.Write("sized/s.zip", BuildZip({old, recent, undated, ZipEntry("docs/")}));
}

// '*.none' matches nothing, so an accepted set of values ends with status 1 and an empty stderr,
// and a rejected one ends with status 2 and the message. Sizes take k, K, M, MiB, g or T but no
// fraction, sign or unknown unit, and must not overflow. Durations need a lowercase unit. Dates
// must exist, and the bounds must leave a window.
TEST_F(OrvalenFind, EntryFilterValuesAreCheckedAndNamed) {
  const struct {
    const char* arguments;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"--min-size 4096", nullptr},
      {"--min-size=64k", nullptr},
      {"--max-size 64K", nullptr},
      {"--max-size 10MiB", nullptr},
      {"--min-size 2g --max-size 1T", nullptr},
      {"--newer 2024-01-31", nullptr},
      {"--newer 2024-01-31T12:00", nullptr},
      {"--older 2024-01-31T12:00:30Z", nullptr},
      {"--older=2024-01-31T12:00+02:00", nullptr},
      {"--newer 30d --older 90s", nullptr},
      {"--newer 2w", nullptr},
      {"--min-size -5k", "--min-size needs a size such as 4096, 64k, 10M or 2G, not '-5k'"},
      {"--max-size 1.5M", "--max-size needs a size such as 4096, 64k, 10M or 2G, not '1.5M'"},
      {"--max-size 5X", "not '5X'"},
      {"--min-size 20000000000T", "not '20000000000T'"},
      {"--min-size=", "--min-size needs a size such as 4096, 64k, 10M or 2G, not ''"},
      {"--newer 2024-02-30", "--newer needs a date (2024-01-31)"},
      {"--older yesterday",
       "--older needs a date (2024-01-31), a date and time "
       "(2024-01-31T12:00, 2024-01-31T12:00:30Z) or a duration (30d; s, m, "
       "h, d, w), not 'yesterday'"},
      {"--newer -3d", "not '-3d'"},
      {"--newer 3D", "not '3D'"},
      {"--older 5", "not '5'"},
      {"--newer 2024-01-31T25:00", "not '2024-01-31T25:00'"},
      {"--min-size 2M --max-size 1M", "--min-size is larger than --max-size"},
      {"--newer 2024-02-01T00:00Z --older 2024-02-01T00:00Z", "--newer is not before --older"},
      {"--newer 7d --older 30d", "--newer is not before --older"},
  };
  for (const auto& c : cases) {
    const Result r = Run(std::string(c.arguments) + " '*.none' tree");
    if (c.message == nullptr) {
      EXPECT_EQ(r.status, 1) << c.arguments << ": " << r.err;
      EXPECT_EQ(r.err, "") << c.arguments;
    } else {
      EXPECT_EQ(r.status, 2) << c.arguments;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
    }
  }
  // An option given last, with nothing after it, is missing its value.
  EXPECT_NE(Run("'*' tree --newer").err.find("option --newer needs a value"), std::string::npos);
}

// Each filter run must keep the listed hits, exit with 0 and report that count in the Chinese
// summary.
TEST_F(OrvalenFind, EntryFiltersKeepHitsByDetailsAndTheSummaryCountsThem) {
  WriteSizedTree(dir_);
  const std::string old = "sized/s.zip\told.txt";
  const std::string recent = "sized/s.zip\trecent.txt";
  const std::string undated = "sized/s.zip\tundated.txt";
  using Lines = std::vector<std::string>;
  const struct {
    const char* options;
    Lines expected;
  } cases[] = {
      {"", {old, recent, undated}},
      {"--min-size 64k", {recent, undated}},
      {"--max-size 65535", {old}},
      {"--newer 2024-01-31T12:00Z", {recent, undated}},
      {"--older 2024-01-31T13:00+01:00", {old, undated}},
      {"--newer 2002-07-18T09:05:00Z --older 2024-01-31T12:00:01Z --max-size 1M", {old, recent}},
      {"--older 30d", {old, recent, undated}},
      {"--newer 30d", {undated}},
  };
  for (const auto& c : cases) {
    const Result r = Run(std::string("-s ") + c.options + " '*.txt' sized", kChinese);
    EXPECT_EQ(r.out, c.expected) << c.options;
    EXPECT_EQ(r.status, 0) << c.options;
    EXPECT_NE(r.err.find("共找到" + std::to_string(c.expected.size()) + "个结果"),
              std::string::npos)
        << c.options << ": " << r.err;
  }
  // No entry is over 6 MiB, so status 1, but -s still prints a summary counting 0.
  const Result none = Run("-s --min-size 6M '*.txt' sized", kChinese);
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("共找到0个结果"), std::string::npos) << none.err;
  // A folder hit has neither size nor time, so it stays.
  EXPECT_EQ(Run("-d --min-size 1T --newer 1s '*' sized").out, Lines({"sized/s.zip\tdocs"}));
}

// Every kind of the table, one walk for all of them, and the summary that then names no kind.
TEST_F(OrvalenFind, EveryKindAndAllKindsInOneWalk) {
  // The .TGZ extension in capitals must still be recognized as a compressed tar.
  dir_.Write("kinds/x.tar", tar::Build({tar::File("in-tar.txt")}));
  dir_.Write("kinds/y.TGZ", tar::Gzip(tar::Build({tar::File("t/in-tgz.txt")})));
  dir_.Write("kinds/z.jar", BuildZip({ZipEntry("META-INF/"), ZipEntry("in-jar.txt")}));
  dir_.Write("kinds/w.zip", BuildZip({ZipEntry("in-zip.txt")}));
  std::vector<std::string> all = {"kinds/w.zip\tin-zip.txt", "kinds/x.tar\tin-tar.txt",
                                  "kinds/y.TGZ\tt\\in-tgz.txt", "kinds/z.jar\tin-jar.txt"};
  // 7z and lz4 archives are added only when the tools are installed, so the expected lists grow
  // with what the machine has.
  if (const std::string sevenZip = FirstTool({"7zz", "7z"}); !sevenZip.empty()) {
    dir_.Write("src/in-7z.txt", "x");
    ASSERT_EQ(RunCommand("cd '" + dir_.Path() + "/src' && " + sevenZip +
                         " a -bd ../kinds/v.7z in-7z.txt >/dev/null"),
              0);
    all.push_back("kinds/v.7z\tin-7z.txt");
  }
  // lz4-compressed tars, compressed by the lz4 program itself and by tar running it.
  std::vector<std::string> tarHits = {"kinds/x.tar\tin-tar.txt", "kinds/y.TGZ\tt\\in-tgz.txt"};
  if (HaveTool("lz4")) {
    dir_.Write("lz4/in-lz4.txt", "x");
    ASSERT_EQ(RunCommand("cd '" + dir_.Path() + "/lz4' && tar -cf - in-lz4.txt | lz4 -q > " +
                         "../kinds/s.tar.lz4 && tar -I lz4 -cf ../kinds/r.tlz4 in-lz4.txt"),
              0);
    tarHits.insert(tarHits.end(), {"kinds/r.tlz4\tin-lz4.txt", "kinds/s.tar.lz4\tin-lz4.txt"});
  }
  // The first two tar hits are already in all, so only the lz4 ones, if any, are appended.
  all.insert(all.end(), tarHits.begin() + 2, tarHits.end());
  std::sort(all.begin(), all.end());
  std::sort(tarHits.begin(), tarHits.end());
  // Each archive holds exactly one .txt, so the archive count equals the hit count in the summary.
  const std::size_t archives = all.size();
  const Result every = Run("-s -k all '*.txt' kinds", kChinese);
  EXPECT_EQ(every.out, all);
  EXPECT_EQ(every.err, "已完成! 已搜索过" + std::to_string(archives) + "个压缩文档；共找到" +
                           std::to_string(archives) + "个结果\n");
  const Result tars = Run("-s -k tar '*.txt' kinds", kChinese);
  EXPECT_EQ(tars.out, tarHits);
  const std::string tarCount = std::to_string(tarHits.size());
  EXPECT_EQ(tars.err,
            "已完成! 已搜索过" + tarCount + "个 TAR 压缩文档；共找到" + tarCount + "个结果\n");
  // zipdoc takes z.jar but not w.zip, so only the jar's META-INF folder is listed.
  EXPECT_EQ(Run("-k zipdoc -d '*' kinds").out, std::vector<std::string>({"kinds/z.jar\tMETA-INF"}));
  // The kind list is case-insensitive and accepts an extension. ZIP gives w.zip's one hit, and
  // .tar gives the same archives as -k tar.
  EXPECT_EQ(Run("-k ZIP,.tar '*' kinds").out.size(), 1 + tarHits.size());
}

// Each kind in the table needs a help line starting "  name ", followed by a description, and each
// of its extensions must appear after a space somewhere in the text.
TEST_F(OrvalenFind, HelpNamesEveryKindAndExtension) {
  const Result help = Run("--help");
  std::string text;
  for (const std::string& line : help.out) text += line + "\n";
  for (const ArchiveKindInfo& kind : ArchiveKinds()) {
    const std::size_t at = text.find("\n  " + std::string(kind.name) + " ");
    ASSERT_NE(at, std::string::npos) << kind.name;
    // The kind's name, then what it is.
    const std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    // Past the two-space indent and the name, some non-space text must follow on the same line.
    EXPECT_NE(line.find_first_not_of(' ', 2 + kind.name.size()), std::string::npos) << line;
    for (std::string_view extension : kind.extensions) {
      EXPECT_NE(text.find(" " + std::string(extension)), std::string::npos) << extension;
    }
  }
  EXPECT_NE(text.find("  all "), std::string::npos);
}

// The kinds are worded by orvalen-find, not by the table: every kind of the table has its words.
TEST(KindWords, EveryKindOfTheTableHasThem) {
  // Each kind name must have description, Chinese and English words. A kind added to the table
  // without them fails here.
  for (const ArchiveKindInfo& kind : ArchiveKinds()) {
    const cli::KindWords* words = cli::FindKindWords(kind.name);
    ASSERT_NE(words, nullptr) << kind.name;
    EXPECT_FALSE(words->description.empty() || words->chinese.empty() || words->english.empty())
        << kind.name;
  }
}

// Arguments, as the outputs show: archives searched, kind text, results, unreadable archives,
// archives skipped as too big, then language. The default language is Chinese.
TEST(CompletionSummary, ExactText) {
  using orvalen::CompletionSummary;
  EXPECT_EQ(CompletionSummary(12, "ZIP", 3, 0), "已完成! 已搜索过12个 ZIP 压缩文档；共找到3个结果");
  EXPECT_EQ(CompletionSummary(5, "CAB", 0, 2),
            "已完成! 已搜索过5个 CAB 压缩文档；共找到0个结果（2个无法读取）");
  // Archives skipped for their size are no failures: counted apart, after them.
  EXPECT_EQ(CompletionSummary(5, "CAB", 0, 2, 3),
            "已完成! 已搜索过5个 CAB 压缩文档；共找到0个结果（2个无法读取，3个过大已跳过）");
  EXPECT_EQ(CompletionSummary(1, "ZIP", 1, 0, 4),
            "已完成! 已搜索过1个 ZIP 压缩文档；共找到1个结果（4个过大已跳过）");
  // All kinds name none; no kind at all (the window's empty selection) leaves the blanks.
  EXPECT_EQ(CompletionSummary(12, std::nullopt, 3, 0),
            "已完成! 已搜索过12个压缩文档；共找到3个结果");
  // An empty kind is still inserted between its spaces, so two spaces remain before 压缩文档.
  EXPECT_EQ(CompletionSummary(0, "", 0, 0), "已完成! 已搜索过0个  压缩文档；共找到0个结果");
  // In English, one archive takes the singular "archive", and the unreadable and skipped counts
  // follow in parentheses.
  EXPECT_EQ(CompletionSummary(1, "CAB", 2, 1, 3, TextLanguage::kEnglish),
            "Done! Searched 1 CAB archive; found 2 results (1 could not be read, 3 skipped as too "
            "big)");
}

TEST_F(OrvalenFind, ExitStatusAndUsageErrors) {
  // A valid search with no hits exits with 1, not 2.
  EXPECT_EQ(Run("'*.none' tree").status, 1);
  const struct {
    const char* arguments;
    const char* message;
  } usage[] = {
      {"", "missing PATTERN"},
      {"-k arj '*' tree", "unknown archive kind 'arj'"},
      {"--bogus '*'", "unknown option --bogus"},
      {"a b c", "too many arguments"},
      {"-k", "needs a value"},
      {"--nested=0 '*' tree", "--nested needs a DEPTH from 1 to 8, not '0'"},
      {"--nested=9 '*' tree", "--nested needs a DEPTH from 1 to 8, not '9'"},
      {"--nested=one '*' tree", "--nested needs a DEPTH from 1 to 8, not 'one'"},
      {"--nested-limit 0 '*' tree", "--nested-limit needs a size such as 64M or 1G, not '0'"},
      {"--nested-limit 5X '*' tree", "not '5X'"},
      {"--nested-limit=99999999999999999999 '*' tree", "not '99999999999999999999'"},
      {"--nested-limit", "needs a value"},
  };
  // Each usage error must exit with 2 and contain the message piece.
  for (const auto& u : usage) {
    const Result r = Run(u.arguments);
    EXPECT_EQ(r.status, 2) << u.arguments;
    EXPECT_NE(r.err.find(u.message), std::string::npos) << u.arguments << ": " << r.err;
  }
  EXPECT_EQ(Run("--help").status, 0);
}

// nest.zip holds lib/middle.zip, which holds inner.zip, which holds docs/in.txt. The hit is two
// archives below the one on disk.
TEST_F(OrvalenFind, NestedHitsShowTheirChainInEveryForm) {
  const std::string inner = BuildZip({StoredEntry("docs/in.txt", "i")});
  const std::string middle = BuildZip({StoredEntry("inner.zip", inner)});
  dir_.Write("tree/nest.zip", BuildZip({StoredEntry("lib/middle.zip", middle)}));
  // Without --nested, inner archives are not opened. --nested with no depth does not reach this
  // hit either, so status 1.
  EXPECT_EQ(Run("in.txt tree").status, 1);
  EXPECT_EQ(Run("--nested in.txt tree").status, 1);
  // With depth 2, the hit shows its chain of inner archives joined by a double backslash.
  const Result plain = Run("--nested=2 in.txt tree");
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, std::vector<std::string>(
                           {"tree/nest.zip\tlib\\middle.zip\\\\inner.zip\\\\docs\\in.txt"}));
  const Result longForm = Run("--nested=2 -l in.txt tree");
  ASSERT_EQ(longForm.out.size(), 1U);
  EXPECT_TRUE(longForm.out[0].starts_with("in.txt\ttree/nest.zip\t")) << longForm.out[0];
  EXPECT_TRUE(longForm.out[0].ends_with("\t\\lib\\middle.zip\\\\inner.zip\\\\docs\\"))
      << longForm.out[0];
  // JSON gives the chain as an "archives" array, starting with the file on disk, and keeps the
  // entry apart.
  const Result json = Run("--nested=2 --json in.txt tree");
  ASSERT_EQ(json.out.size(), 1U);
  EXPECT_NE(json.out[0].find("\"archives\":[\"tree/nest.zip\",\"lib\\\\middle.zip\","
                             "\"inner.zip\"],\"entry\":\"docs\\\\in.txt\","),
            std::string::npos)
      << json.out[0];
  // An unnested hit still gets a one-element "archives" array.
  const Result plainJson = Run("--json notes.txt tree");
  ASSERT_EQ(plainJson.out.size(), 1U);
  EXPECT_NE(plainJson.out[0].find("\"archives\":[\"tree/sub/b.zip\"],\"entry\":\"notes.txt\","),
            std::string::npos)
      << plainJson.out[0];
}

TEST_F(OrvalenFind, InnerArchivePastTheLimitIsNamedWithItsChainAndStatus2) {
  // A stored inner zip of over 3 MiB, larger than the 1M limit given below.
  const std::string big =
      BuildZip({StoredEntry("pad.bin", std::string(3 << 20, 'z')), StoredEntry("x.txt", "x")});
  dir_.Write("tree/limit.zip", BuildZip({StoredEntry("big.zip", big)}));
  // Stored: read in place, whatever its size.
  const Result inPlace = Run("--nested --nested-limit 1M x.txt tree");
  EXPECT_EQ(inPlace.out, std::vector<std::string>({"tree/limit.zip\tbig.zip\\\\x.txt"}));
  EXPECT_EQ(inPlace.err, "");
  // Builds a 3,000,000-byte file named big.zip (PK followed by x bytes) and zips it with
  // compression, so reading it as a nested archive needs unpacking.
  const std::string deflate =
      "cd tree && mkdir d && cd d && printf 'PK' > big.zip && "
      "head -c 3000000 /dev/zero | tr '\\0' x >> big.zip && "
      "zip -q -n .none ../deflated.zip big.zip && cd .. && rm -r d";
  // The stored case above has run; only the deflated case needs the zip tool.
  if (!HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  ASSERT_EQ(RunCommand("cd '" + dir_.Path() + "' && " + deflate), 0);
  // The deflated inner archive passes the limit. It is named with its chain and the run ends with
  // 2, yet the other hits are still printed.
  const Result r = Run("--nested --nested-limit=1M '*.txt' tree");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(
      r.err,
      "orvalen-find: tree/deflated.zip\\\\big.zip: larger than the limit for nested archives\n");
  EXPECT_EQ(Run("--nested --nested-limit=1M '*.txt' tree", kChinese).err,
            "orvalen-find: tree/deflated.zip\\\\big.zip: 超过嵌套压缩文档的大小上限\n");
  EXPECT_EQ(r.out, std::vector<std::string>({"tree/a.zip\tDocs\\Read.TXT",
                                             "tree/limit.zip\tbig.zip\\\\x.txt",
                                             "tree/sub/b.zip\tnotes.txt"}));
}

// A start folder that could not be searched used to end with status 1 and no word, as if
// nothing had matched.
TEST_F(OrvalenFind, BadStartFolderIsNamedWithStatus2) {
  // A named pipe: it exists but is not a folder.
  ASSERT_EQ(::mkfifo((dir_.Path() + "/fifo").c_str(), 0644), 0);
  const struct {
    const char* folder;
    const char* reason;
  } cases[] = {
      {"tree/missing", "No such file or directory"},
      {"tree/a.zip", "Not a directory"},
      {"fifo", "Not a directory"},
      {"/dev/null", "Not a directory"},
  };
  for (const auto& c : cases) {
    // The folder is quoted for the shell. Each bad start folder gets status 2, strerror text and
    // no output.
    const Result r = Run(std::string("'*' '") + c.folder + "'");
    EXPECT_EQ(r.status, 2) << c.folder;
    EXPECT_EQ(r.err,
              std::string("orvalen-find: cannot search ") + c.folder + ": " + c.reason + "\n");
    EXPECT_TRUE(r.out.empty()) << c.folder;
  }
  // Mode 0 on the folder denies reading only to a non-root user, so this part runs unprivileged.
  dir_.MakeFolder("closed");
  ::chmod((dir_.Path() + "/closed").c_str(), 0);
  ::chmod(dir_.Path().c_str(), 0777);  // the unprivileged child writes its output there
  // The earlier runs left these files owned by this user. Removing them lets the unprivileged
  // child create its own.
  std::filesystem::remove(dir_.Path() + "/out.txt");
  std::filesystem::remove(dir_.Path() + "/err.txt");
  // The child returns 10 or 11 to show which check failed, because its EXPECTs would not reach
  // this process.
  const int status = RunUnprivileged([&] {
    const Result r = Run("'*' closed");
    if (r.status != 2) return 10;
    if (r.err != "orvalen-find: cannot search closed: Permission denied\n") return 11;
    return 0;
  });
  // Without a user to drop to, the permission case cannot be exercised, so it is skipped.
  if (status == kNoUnprivilegedUser) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(status, 0) << "10: exit status, 11: message";
}

// Damage found inside an archive is named, and what could be listed soundly is listed.
TEST_F(OrvalenFind, DamagedArchivesAreNamedAndTheirSoundEntriesListed) {
  // Two files in an ACE archive. The byte changed starts the last file's header.
  std::string ace = ace::Archive({ace::File("one.txt"), ace::File("two.txt")});
  ace[ace.size() - ace::File("two.txt").size()] ^= 0x01;  // the last header's checksum
  dir_.Write("dmg/sum.ace", ace);
  const std::string zip = BuildZip({ZipEntry("kept.txt"), ZipEntry("lost.txt")});
  // The zip is cut 10 bytes into its first central directory header. Both entries are still
  // listed, and the archive is named as damaged.
  dir_.Write("dmg/cut.zip", zip.substr(0, zip.find("PK\x01\x02") + 10));
  // Damage ends the run with status 2 while the listed hits stay on stdout.
  const Result r = Run("-k ace,zip '*.txt' dmg");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, std::vector<std::string>({"dmg/cut.zip\tkept.txt", "dmg/cut.zip\tlost.txt",
                                             "dmg/sum.ace\tone.txt", "dmg/sum.ace\ttwo.txt"}));
  EXPECT_NE(r.err.find("orvalen-find: dmg/sum.ace: damaged\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("orvalen-find: dmg/cut.zip: damaged\n"), std::string::npos) << r.err;
  // The reason follows the locale, as the other messages do.
  const Result chinese = Run("-k zip '*.txt' dmg", kChinese);
  EXPECT_EQ(chinese.err, "orvalen-find: dmg/cut.zip: 文档已损坏\n");
}

TEST_F(OrvalenFind, VersionIsTheBuildsOne) {
  // --version prints one line with the build's version and exits with 0.
  const Result r = Run("--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::vector<std::string>({std::string("orvalen-find ") + ORVALEN_VERSION}));
}

// Names from Russian DOS, no UTF-8 flag: detected by default, or read in the page given.
TEST_F(OrvalenFind, EncodingNamesTheCodePageOfLegacyNames) {
  // Names stored in CP866 with no UTF-8 flag. By default and with auto, they are detected and
  // printed as UTF-8.
  dir_.Write("ru/r.zip", BuildZip({ZipEntry(EncodedIn("Отчёт за год.txt", "CP866")),
                                   ZipEntry(EncodedIn("Письмо.doc", "CP866"))}));
  const std::vector<std::string> decoded = {"ru/r.zip\tОтчёт за год.txt", "ru/r.zip\tПисьмо.doc"};
  EXPECT_EQ(Run("'*' ru").out, decoded);
  EXPECT_EQ(Run("--encoding auto '*' ru").out, decoded);
  EXPECT_EQ(Run("--encoding=cp866 '*' ru").out, decoded);
  // Read in CP1251, the same bytes become other letters, and those are printed.
  EXPECT_EQ(Run("--encoding CP1251 '*' ru").out,
            std::vector<std::string>({"ru/r.zip\tЋвзсв §\u00A0 Ј®¤.txt", "ru/r.zip\tЏЁбм¬®.doc"}));
  // The pattern meets the names as read, in JSON too.
  const Result json = Run("--json 'Отчёт*' ru");
  EXPECT_EQ(json.status, 0);
  ASSERT_EQ(json.out.size(), 1U);
  EXPECT_NE(json.out[0].find("\"name\":\"Отчёт за год.txt\""), std::string::npos) << json.out[0];
  // The Cyrillic pattern does not match the CP1251 reading, so status 1.
  EXPECT_EQ(Run("--encoding CP1251 'Отчёт*' ru").status, 1);

  // An empty --encoding is also an unknown encoding. Neither case prints output.
  for (const char* bad : {"--encoding no-such-page '*' ru", "--encoding= '*' ru"}) {
    const Result r = Run(bad);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("unknown encoding"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  const Result missing = Run("'*' ru --encoding");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("needs a value"), std::string::npos) << missing.err;
}

TEST_F(OrvalenFind, ControlCharactersInNamesAreEscaped) {
  // One name with ESC, tab and newline, and one with a lone byte 0xFF.
  dir_.Write("evil/e.zip",
             BuildZip({ZipEntry("red\x1b[31m\tname\n.txt"), ZipEntry("bad\xFF.txt")}));
  const Result r = Run("'*' evil");
  ASSERT_EQ(r.out.size(), 2U);
  // After sorting, "red..." is second. Control bytes are printed as \x with two uppercase hex
  // digits.
  EXPECT_EQ(r.out[1], "evil/e.zip\tred\\x1B[31m\\x09name\\x0A.txt");
  // A byte of no stated code page comes out as the character of the page detected, in UTF-8.
  EXPECT_TRUE(r.out[0].starts_with("evil/e.zip\tbad") && r.out[0].ends_with(".txt")) << r.out[0];
  // The 0xFF byte is decoded in the detected page instead of being escaped, and the line stays
  // valid UTF-8.
  EXPECT_TRUE(IsValidUtf8(r.out[0])) << r.out[0];
  EXPECT_EQ(r.out[0].find('\xFF'), std::string::npos);
}

// Names on disk are bytes: neither invalid UTF-8 nor control characters reach the terminal raw,
// in any output form or in the messages about archives that could not be read.
TEST_F(OrvalenFind, FileAndFolderNamesOnDiskAreEscapedToo) {
  // Folder and archive names on disk with a 0xFF byte, ESC and a newline.
  dir_.Write("odd/bad\xFF\x1b[2J/a\n.zip", BuildZip({ZipEntry("x.txt")}));
  // A RAR4 archive that is reported as having encrypted headers, and so adds an error message
  // rather than hits.
  rar::Rar4Builder encrypted;
  encrypted.Main(0x0080).Raw(std::string(48, '\x5A'));
  dir_.Write("odd/\x1b]0;title\x07.rar", encrypted.Str());

  // The message about the unreadable .rar escapes its name as the output does, and the run ends
  // with 2.
  const Result plain = Run("-k zip,rar '*' odd");
  EXPECT_EQ(plain.out, std::vector<std::string>({"odd/bad\\xFF\\x1B[2J/a\\x0A.zip\tx.txt"}));
  EXPECT_EQ(plain.err, "orvalen-find: odd/\\x1B]0;title\\x07.rar: encrypted headers\n");
  EXPECT_EQ(plain.status, 2);
  const Result longForm = Run("-l '*' odd");
  ASSERT_EQ(longForm.out.size(), 1U);
  EXPECT_TRUE(longForm.out[0].starts_with("x.txt\todd/bad\\xFF\\x1B[2J/a\\x0A.zip\t"))
      << longForm.out[0];
  // Not UTF-8: the exact bytes, in Base64 ("odd/bad\xFF\x1B[2J/a\n.zip").
  const Result json = Run("--json '*' odd");
  ASSERT_EQ(json.out.size(), 1U);
  EXPECT_NE(json.out[0].find("\"archive\":{\"bytes\":\"b2RkL2JhZP8bWzJKL2EKLnppcA==\"}"),
            std::string::npos)
      << json.out[0];
}

// A name holding ESC and one holding the text "\x1B" look alike on a terminal; -0 gives both as
// they are, each field ended by a NUL byte, archive paths with tabs and newlines too.
TEST_F(OrvalenFind, NullSeparatedOutputGivesExactNames) {
  // Archive path with a tab, a newline and 0xFF. Two entries differ only in a raw ESC versus the
  // four characters \x1B.
  dir_.Write("raw/t\tab\nline\xFF.zip",
             BuildZip({ZipEntry("esc\x1b.txt"), ZipEntry("esc\\x1B.txt"), ZipEntry("plain.bin")}));
  const std::string archive = "raw/t\tab\nline\xFF.zip";
  const struct {
    const char* options;
    std::string expected;
  } cases[] = {
      {"-0 '*.txt' raw",
       archive + '\0' + "esc\x1b.txt" + '\0' + archive + '\0' + "esc\\x1B.txt" + '\0'},
      {"--null -l 'esc*' raw", std::string("esc\x1b.txt") + '\0' + archive + '\0'},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.options);
    EXPECT_EQ(r.status, 0) << c.options;
    const std::string out = ReadFile(dir_.Path() + "/out.txt");
    // Plain -0 output is checked byte for byte. Long -0 output has a time and size that vary, so
    // it is checked by prefix, NUL count and ending.
    if (std::string(c.options).find("-l") == std::string::npos) {
      EXPECT_EQ(out, c.expected) << c.options;
    } else {
      // Five fields: name, archive, modified, size, folder in the archive.
      EXPECT_TRUE(out.starts_with(c.expected)) << c.options;
      EXPECT_EQ(std::count(out.begin(), out.end(), '\0'), 5) << c.options;
      // The hit sits at the archive's root, so the last field is a single backslash.
      EXPECT_TRUE(out.ends_with(std::string(" KB") + '\0' + "\\" + '\0')) << c.options;
    }
  }
  // Without -0, both names escape to the same text, so the two sorted lines are equal.
  const Result plain = Run("'*.txt' raw");
  EXPECT_EQ(plain.out[0], "raw/t\\x09ab\\x0Aline\\xFF.zip\tesc\\x1B.txt");
  EXPECT_EQ(plain.out[1], plain.out[0]);  // the reason for -0
  // -0 and --json together are a usage error with status 2.
  const Result both = Run("-0 --json '*' raw");
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("--null and --json"), std::string::npos) << both.err;
}

// Format characters change how a name reads without showing: "rlo<U+202E>txt.exe" shows as
// "rloexe.txt". They are escaped in every form, as control characters are.
TEST_F(OrvalenFind, UnicodeFormatCharactersAreEscapedInEveryForm) {
  // U+202E (right-to-left override) and U+200B (zero-width space), in UTF-8.
  dir_.Write("fmt/f.zip",
             BuildZip({ZipEntry("rlo\xE2\x80\xAEtxt.exe"), ZipEntry("zw\xE2\x80\x8Bsp.exe")}));
  const Result plain = Run("'*.exe' fmt");
  // Plain and long forms escape each byte of a format character as \x, as they do control bytes.
  EXPECT_EQ(plain.out, std::vector<std::string>({"fmt/f.zip\trlo\\xE2\\x80\\xAEtxt.exe",
                                                 "fmt/f.zip\tzw\\xE2\\x80\\x8Bsp.exe"}));
  const Result longForm = Run("-l 'rlo*' fmt");
  ASSERT_EQ(longForm.out.size(), 1U);
  EXPECT_TRUE(longForm.out[0].starts_with("rlo\\xE2\\x80\\xAEtxt.exe\t")) << longForm.out[0];
  const Result json = Run("--json 'rlo*' fmt");
  ASSERT_EQ(json.out.size(), 1U);
  EXPECT_NE(json.out[0].find("\"name\":\"rlo\\u202etxt.exe\""), std::string::npos) << json.out[0];
}

// The output fails part-way (a full disk, a file-size limit) or at once (/dev/full): the
// failure is named on stderr and the status is 2, not 0 as if all had been written.
TEST_F(OrvalenFind, WriteErrorsAreReportedWithStatus2) {
  // 20000 entries make output far larger than the file-size cap, so the write fails part-way.
  std::vector<ZipEntry> many;
  for (int i = 0; i < 20000; ++i) many.emplace_back("folder/entry" + std::to_string(i) + ".txt");
  dir_.Write("many/m.zip", BuildZip(many));
  const std::string out = dir_.Path() + "/limited.txt";
  const struct {
    const char* name;
    std::string command;
    const char* message;
  } cases[] = {
      {"into /dev/full", "'*' many >/dev/full", "No space left on device"},
      {"help into /dev/full", "--help >/dev/full", "No space left on device"},
      {"past a 64 KiB file-size limit", "'*' many >'" + out + "'", "File too large"},
  };
  for (const auto& c : cases) {
    const std::string err = dir_.Path() + "/err.txt";
    // ulimit -f caps the size of files the program writes. It does not affect /dev/full, which
    // fails on the first write.
    const int status = RunCommand("cd '" + dir_.Path() + "' && ulimit -f 128 && '" + program_ +
                                  "' " + c.command + " 2>'" + err + "'");
    EXPECT_EQ(status, 2) << c.name;
    EXPECT_EQ(ReadFile(err), std::string("orvalen-find: write error: ") + c.message + "\n")
        << c.name;
  }
  // Part of the output was written before the limit was reached.
  const std::string written = ReadFile(out);
  EXPECT_GT(written.size(), 1000U);
  EXPECT_LT(written.size(), 20000U * 20);
}

// A reader that stops reading (`| head`) ends the output quietly, as grep does.
TEST_F(OrvalenFind, ClosedPipeEndsQuietly) {
  std::vector<ZipEntry> many;
  for (int i = 0; i < 20000; ++i) many.emplace_back("folder/entry" + std::to_string(i) + ".txt");
  dir_.Write("many/m.zip", BuildZip(many));
  const std::string status = dir_.Path() + "/status.txt";
  const std::string err = dir_.Path() + "/err.txt";
  // head closes the pipe after 10 bytes. The group runs echo $? itself because the pipeline's own
  // status is head's.
  for (const char* arguments : {"'*' many", "--help"}) {
    RunCommand("cd '" + dir_.Path() + "' && { '" + program_ + "' " + arguments + " 2>'" + err +
               "'; echo $? >'" + status + "'; } | head -c 10 >/dev/null");
    // A closed reader is no error: status 0 and nothing on stderr, for a search and for --help.
    EXPECT_EQ(ReadFile(status), "0\n") << arguments;
    EXPECT_EQ(ReadFile(err), "") << arguments;
  }
}

TEST_F(OrvalenFind, UnreadableArchiveIsNamedAndTheSearchGoesOn) {
  // Mode 0 denies reading only to a non-root user, hence the unprivileged child.
  const std::string locked = dir_.Write("tree/locked.zip", BuildZip({ZipEntry("z.txt")}));
  ::chmod(locked.c_str(), 0);
  ::chmod(dir_.Path().c_str(), 0777);  // the unprivileged child writes its output there
  // The other two hits still come out, and the locked archive is named with its reason.
  const int status = RunUnprivileged([&] {
    const Result r = Run("'*.txt' tree");
    if (r.status != 2) return 10;
    if (r.out.size() != 2) return 11;
    if (r.err != "orvalen-find: tree/locked.zip: Permission denied\n") return 12;
    return 0;
  });
  if (status == kNoUnprivilegedUser) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(status, 0) << "10: exit status, 11: hits, 12: message";
}

TEST_F(OrvalenFind, CorpusZipsListExactlyTheirExpectedEntries) {
  // Corpus archives and their expected listings come from the shared corpus. Without it, the test
  // is skipped.
  const std::vector<CorpusArchive> corpus = LoadCorpus("zip");
  if (corpus.empty()) GTEST_SKIP() << "no corpus at ../shared/corpus";
  const std::string folder = CorpusDir() + "/zip";
  // Map each archive to its listed entries, in output order.
  std::map<std::string, std::vector<std::string>> listed;
  const std::string out = dir_.Path() + "/corpus.txt";
  // One run over the whole corpus folder. stderr is dropped because damaged archives there are
  // expected.
  RunCommand("'" + program_ + "' -n -k zip '*' '" + folder + "' >'" + out + "' 2>/dev/null");
  for (const std::string& line : ReadLines(out)) {
    const std::size_t tab = line.find('\t');
    // Each line is split at the first tab into archive path and entry.
    listed[line.substr(0, tab)].push_back(line.substr(tab + 1));
  }
  int compared = 0;
  for (const CorpusArchive& a : corpus) {
    if (a.toolsReject || !a.path.ends_with(".zip")) continue;
    // Archives that other tools reject must give no lines at all.
    if (RejectedWithPeers().count(a.name) != 0) {
      EXPECT_EQ(listed.count(a.path), 0U) << a.name;
      continue;
    }
    std::vector<std::string> expected;
    bool comparable = true;
    for (std::string line : a.expected) {
      // Folder entries are not listed without -d. A line equal to the archive's own stem is also
      // left out.
      if (line.ends_with("/") || line == std::filesystem::path(a.path).stem().string()) continue;
      comparable = comparable && IsValidUtf8(line);
      // Converts the expected names to the program's form: backslashes and no leading separator.
      std::replace(line.begin(), line.end(), '/', '\\');
      line.erase(0, line.find_first_not_of('\\'));
      expected.push_back(line);
    }
    if (!comparable) continue;  // legacy code pages other than ours; the reader test counts them
    EXPECT_EQ(listed[a.path], expected) << a.name;
    ++compared;
  }
  // Enough archives must actually be compared for the test to mean anything.
  EXPECT_GT(compared, 50);
}

// Each case lists its hits, with status 1 only when there are none, and an empty stderr.
TEST_F(OrvalenFind, RegexPathCaseAndWalkOptions) {
  using Lines = std::vector<std::string>;
  const Lines both = {"tree/a.zip\tDocs\\Read.TXT", "tree/sub/b.zip\tnotes.txt"};
  const struct {
    const char* arguments;
    Lines expected;
  } cases[] = {
      {"-e 'read\\.txt$' tree", {both[0]}},
      {"--regex '^n' tree", {both[1]}},
      {"-p 'docs/*.txt' tree", {both[0]}},
      {"-p '*.txt' tree", {both[1]}},
      {"--path '**/*.txt' tree", both},
      {"-e -p '^docs/' tree", {both[0]}},
      {"--case-sensitive '*.txt' tree", {both[1]}},
      {"-d -p 'Docs' tree", {"tree/a.zip\tDocs"}},
      {"-d -e '^d' tree", {"tree/a.zip\tDocs"}},
      {"--exclude sub '*.txt' tree", {both[0]}},
      {"--exclude=sub/ --exclude 'a.*' '*.txt' tree", {}},
      {"--max-depth 1 '*.txt' tree", {both[0]}},
      {"--max-depth=2 '*.txt' tree", both},
      {"-j 1 '*.txt' tree", both},
      {"--threads=3 '*.txt' tree", both},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.arguments);
    EXPECT_EQ(r.out, c.expected) << c.arguments;
    EXPECT_EQ(r.status, c.expected.empty() ? 1 : 0) << c.arguments;
    EXPECT_EQ(r.err, "") << c.arguments;
  }
  // With no -k, only zips are searched. Both zips are over 10 bytes, so they are skipped and
  // counted apart; nothing is searched, and the status is 1.
  const Result skipped = Run("-s --max-archive-size 10 '*' tree", kChinese);
  EXPECT_EQ(skipped.status, 1);
  EXPECT_EQ(skipped.err, "已完成! 已搜索过0个 ZIP 压缩文档；共找到0个结果（2个过大已跳过）\n");
}

// Each bad value must give status 2, no output and the exact message. -j is reported under its
// long name --threads.
TEST_F(OrvalenFind, BadPatternsAndFilterValuesAreUsageErrors) {
  const struct {
    const char* arguments;
    const char* message;
  } usage[] = {
      {"-e 'a(' tree", "orvalen-find: bad regular expression: missing ): a(\n"},
      {"-p -e '[z-a]' tree", "orvalen-find: bad regular expression: invalid character class range"},
      {"--exclude", "orvalen-find: option --exclude needs a value\n"},
      {"--max-depth -1 '*' tree", "orvalen-find: --max-depth needs a whole number, not '-1'\n"},
      {"--max-depth 99999999999 '*' tree", "--max-depth needs a whole number"},
      {"--max-archive-size 10X '*' tree", "--max-archive-size needs a size such as 500k"},
      {"--json=1 '*' tree", "orvalen-find: option --json takes no value\n"},
      {"-j 0 '*' tree", "orvalen-find: --threads needs a whole number from 1 to 64, not '0'\n"},
      {"--threads=1x '*' tree", "--threads needs a whole number from 1 to 64, not '1x'"},
      {"--threads 65 '*' tree", "not '65'"},
  };
  for (const auto& u : usage) {
    const Result r = Run(u.arguments);
    EXPECT_EQ(r.status, 2) << u.arguments;
    EXPECT_TRUE(r.out.empty()) << u.arguments;
    EXPECT_NE(r.err.find(u.message), std::string::npos) << u.arguments << ": " << r.err;
  }
}

TEST_F(OrvalenFind, ExtractToTakesHitsOutOfInnerArchives) {
  // An inner zip with a file in docs/ and a file at its root, placed under lib/ in n.zip.
  const std::string inner =
      BuildZip({StoredEntry("docs/in.txt", "inside"), StoredEntry("o.txt", "o")});
  dir_.Write("nest/n.zip",
             BuildZip({StoredEntry("lib/inner.zip", inner), StoredEntry("top.txt", "top")}));
  const Result r = Run("--nested -x out '*.txt' nest");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Hits from archive n.zip go into out/n.
  const std::string out = dir_.Path() + "/out/n";
  EXPECT_EQ(ReadFile(out + "/top.txt"), "top");
  // The entry keeps its own folder within the inner archive, but not the inner archive's place
  // (lib/) in the outer one.
  EXPECT_EQ(ReadFile(out + "/docs/in.txt"), "inside");
  EXPECT_EQ(ReadFile(out + "/o.txt"), "o");
  // The inner archive itself was only a step: it is not left anywhere in the folder.
  EXPECT_FALSE(std::filesystem::exists(out + "/lib"));
  EXPECT_FALSE(std::filesystem::exists(out + "/inner.zip"));
}

TEST_F(OrvalenFind, ExtractToPutsEachArchiveIntoAFolderOfItsOwn) {
  // Rewrites the fixture's a.zip with stored contents, so the extracted files can be checked.
  dir_.Write("tree/a.zip",
             BuildZip({StoredEntry("Docs/Read.TXT", "read me"), StoredEntry("x.bin", "x")}));
  dir_.Write("tree/sub/b.zip", BuildZip({StoredEntry("notes.txt", "first b")}));
  dir_.Write("tree/other/b.zip", BuildZip({StoredEntry("notes.txt", "second b")}));
  const Result plain = Run("'*.txt' tree");
  const Result extracting = Run("-x out '*.txt' tree");
  EXPECT_EQ(extracting.status, 0) << extracting.err;
  EXPECT_EQ(extracting.err, "");
  EXPECT_EQ(extracting.out, plain.out);  // the output stays as it is
  const std::string out = dir_.Path() + "/out";
  EXPECT_EQ(ReadFile(out + "/a/Docs/Read.TXT"), "read me");
  EXPECT_FALSE(std::filesystem::exists(out + "/a/x.bin"));  // not a hit
  // Two archives named b.zip: each has a folder, whichever came first.
  const std::set<std::string> notes = {ReadFile(out + "/b/notes.txt"),
                                       ReadFile(out + "/b (2)/notes.txt")};
  EXPECT_EQ(notes, std::set<std::string>({"first b", "second b"}));
  // A second run never mixes with the first: new folders again.
  EXPECT_EQ(Run("--extract-to=out -d docs tree").status, 0);
  EXPECT_EQ(ReadFile(out + "/a (2)/Docs/Read.TXT"), "read me");
  EXPECT_EQ(ReadFile(out + "/a/Docs/Read.TXT"), "read me");
}

// Entries are found again by the names the search listed, in the code page it read them in.
TEST_F(OrvalenFind, ExtractToFindsLegacyNamesAsTheListingReadThem) {
  // CP866 names with a folder, to check that extraction finds each entry by its decoded name.
  dir_.Write("ru/r.zip", BuildZip({StoredEntry(EncodedIn("Документы/Отчёт.txt", "CP866"), "отчёт"),
                                   StoredEntry(EncodedIn("Письмо.txt", "CP866"), "письмо")}));
  const Result detected = Run("-x out '*.txt' ru");
  EXPECT_EQ(detected.status, 0) << detected.err;
  EXPECT_EQ(ReadFile(dir_.Path() + "/out/r/Документы/Отчёт.txt"), "отчёт");
  EXPECT_EQ(ReadFile(dir_.Path() + "/out/r/Письмо.txt"), "письмо");
  // In the page the user names, the same bytes are other letters, and so are the files.
  const Result chosen = Run("--encoding CP1251 -x chosen '*.txt' ru");
  EXPECT_EQ(chosen.status, 0) << chosen.err;
  // With CP1251 chosen, the file is written under that reading of the bytes, and its contents are
  // unchanged.
  EXPECT_EQ(ReadFile(dir_.Path() + "/chosen/r/ЏЁбм¬®.txt"), "письмо");
}

TEST_F(OrvalenFind, ExtractToNamesEachFailureAndExitsWith2) {
  // One entry's path climbs out of the folder with "..", next to a normal one.
  dir_.Write("bad/evil.zip",
             BuildZip({StoredEntry("../escaped.txt", "evil"), StoredEntry("ok.txt", "fine")}));
  // An archive whose name on disk holds ESC. Its extraction folder keeps the raw name.
  dir_.Write("bad/\x1b[2J.zip", BuildZip({StoredEntry("x.txt", "x")}));
  const Result r = Run("-x out '*.txt' bad");
  EXPECT_EQ(r.status, 2);
  // All three hits are still listed. Only the ".." entry is refused, with the reason, and status
  // 2.
  EXPECT_EQ(r.out.size(), 3U);
  EXPECT_EQ(r.err,
            "orvalen-find: bad/evil.zip: ..\\escaped.txt: a path with \"..\" that leads out of "
            "the folder; not written\n");
  EXPECT_EQ(ReadFile(dir_.Path() + "/out/evil/ok.txt"), "fine");
  EXPECT_EQ(ReadFile(dir_.Path() + "/out/\x1b[2J/x.txt"), "x");
  // Nothing is written above the archive's extraction folder or the target folder.
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() + "/out/escaped.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() + "/escaped.txt"));
  // The reason follows the locale, as the other messages do.
  const Result chinese = Run("-x zh '*.txt' bad", "LANG=zh_CN.UTF-8");
  EXPECT_EQ(chinese.status, 2);
  EXPECT_EQ(chinese.err,
            "orvalen-find: bad/evil.zip: ..\\escaped.txt: 路径中的“..”会离开文件夹，未写入\n");
}

TEST_F(OrvalenFind, ExtractToAFolderThatCantBeMadeStopsBeforeSearching) {
  dir_.Write("file", "not a folder");
  // A missing parent folder and a regular file both stop the run before any hit is printed.
  for (const char* target : {"missing/out", "file"}) {
    const Result r = Run(std::string("-x ") + target + " '*.txt' tree");
    EXPECT_EQ(r.status, 2) << target;
    EXPECT_TRUE(r.out.empty()) << target;
    EXPECT_TRUE(r.err.starts_with(std::string("orvalen-find: cannot extract to ") + target + ": "))
        << r.err;
  }
  const Result noValue = Run("'*.txt' tree -x");
  EXPECT_EQ(noValue.status, 2);
  EXPECT_NE(noValue.err.find("option -x needs a value"), std::string::npos) << noValue.err;
  // An empty value for --extract-to is refused.
  EXPECT_NE(Run("--extract-to= '*.txt' tree").err.find("DIR is empty"), std::string::npos);
}

// The same, with the index under the test's own cache folder, which the program inherits.
class OrvalenFindIndex : public OrvalenFind {
 protected:
  // Rewrites b.zip with a notes.txt that carries size, time and method, so indexed hits can be
  // compared on those details. XDG_CACHE_HOME is set in this process, so the child inherits it.
  void SetUp() override {
    OrvalenFind::SetUp();
    ZipEntry notes("notes.txt");  // with details, which hits from the index carry too
    notes.size = 4321;
    notes.dosDateTime = 0x5A2B6C3D;
    notes.method = 8;
    dir_.Write("tree/sub/b.zip", BuildZip({notes, ZipEntry("src/x.c", 1)}));
    ::setenv("XDG_CACHE_HOME", (dir_.Path() + "/cache").c_str(), 1);
  }
  // Removes the variable so it does not reach the OrvalenFind tests that run afterwards.
  void TearDown() override { ::unsetenv("XDG_CACHE_HOME"); }

  // Where the program puts the index when no --index-file is given, under the cache folder set
  // above.
  std::string DefaultIndex() const { return dir_.Path() + "/cache/orvalen/index.sqlite"; }
};

// Three rounds: the fixture, then with an added archive, then with a.zip removed. Each search runs
// twice with --index, so both a fresh and a reused index must match the plain run.
TEST_F(OrvalenFindIndex, IndexGivesThePlainAnswersAsTheTreeChanges) {
  const char* searches[] = {"'*.txt' tree", "-d '*' tree", "-n '*' tree", "-s -k all '*' tree",
                            "--json '*' tree"};
  for (int round = 0; round < 3; ++round) {
    if (round == 1) dir_.Write("tree/sub/new.zip", BuildZip({ZipEntry("new.txt")}));
    if (round == 2) {
      ASSERT_EQ(::unlink((dir_.Path() + "/tree/a.zip").c_str()), 0);
    }
    for (const char* search : searches) {
      const Result plain = Run(search);
      for (int again = 0; again < 2; ++again) {
        const Result indexed = Run(std::string("--index ") + search);
        EXPECT_EQ(indexed.status, plain.status) << search;
        EXPECT_EQ(indexed.out, plain.out) << search;
        EXPECT_EQ(indexed.err, plain.err) << search;
      }
    }
  }
  // The index file is made readable and writable by its owner only.
  struct stat st {};
  ASSERT_EQ(::stat(DefaultIndex().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600U);
}

// The index keeps each entry's size and time, so the entry filters keep the same hits from it.
TEST_F(OrvalenFindIndex, EntryFiltersKeepTheSameHitsAnsweredFromTheIndex) {
  WriteSizedTree(dir_);
  const std::string search = "--min-size 1k --older 2030-01-01 '*.txt' sized";
  const Result plain = Run(search);
  ASSERT_EQ(plain.out,
            std::vector<std::string>({"sized/s.zip\trecent.txt", "sized/s.zip\tundated.txt"}));
  // The index trusts only an archive two seconds old; it then holds its catalogue.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  // This run stores the catalogue. The JSON run next to it must then carry the same details as a
  // plain run.
  EXPECT_EQ(Run("--index '*.txt' sized").out.size(), 3U);
  // Answered from the index, with each hit's details as the JSON members show them.
  EXPECT_EQ(Run("--index --json '*.txt' sized").out, Run("--json '*.txt' sized").out);
  const Result indexed = Run("--index " + search);
  EXPECT_EQ(indexed.status, plain.status);
  EXPECT_EQ(indexed.out, plain.out);
  EXPECT_EQ(indexed.err, plain.err);
  // --index-only answers from the index alone and still applies the filters.
  const Result only = Run("--index-only " + search);
  EXPECT_EQ(only.status, plain.status);
  EXPECT_EQ(only.out, plain.out);
  // Entry filters cannot be given to --update-index; status 2.
  const Result update = Run("--update-index --max-size 1M sized");
  EXPECT_EQ(update.status, 2);
  EXPECT_NE(update.err.find("can't be used with --update-index"), std::string::npos) << update.err;
}

TEST_F(OrvalenFindIndex, IndexOnlyAnswersFromTheLastUpdateAlone) {
  // An index file of its own. The default index must then never be created.
  const std::string file = " --index-file '" + dir_.Path() + "/mine.sqlite' ";
  EXPECT_EQ(Run("--update-index" + file + "tree").status, 0);
  const Result plain = Run("'*' tree");
  EXPECT_EQ(Run("--index-only" + file + "'*' tree").out, plain.out);
  // With each hit's details, as the JSON members show them.
  EXPECT_EQ(Run("--index-only --json" + file + "'*' tree").out, Run("--json '*' tree").out);
  // Stale, as it says: an archive removed since is still answered until the next update.
  ASSERT_EQ(::unlink((dir_.Path() + "/tree/a.zip").c_str()), 0);
  // a.zip was removed, but --index-only still answers from the last update until the next
  // --update-index.
  EXPECT_EQ(Run("--index-only" + file + "'*' tree").out, plain.out);
  EXPECT_EQ(Run("--update-index" + file + "tree").status, 0);
  EXPECT_EQ(Run("--index-only" + file + "'*' tree").out, Run("'*' tree").out);
  // A subfolder of the updated tree is answered from the same index.
  EXPECT_EQ(Run("--index-only" + file + "'*' tree/sub").out,
            std::vector<std::string>({"tree/sub/b.zip\tnotes.txt", "tree/sub/b.zip\tsrc\\x.c"}));
  EXPECT_EQ(::access(DefaultIndex().c_str(), F_OK), -1);
}

TEST_F(OrvalenFindIndex, UnusableIndexIsSetAsideAndTheAnswersStayRight) {
  // 5000 bytes that are not a database, at the default index path.
  dir_.Write("cache/orvalen/index.sqlite", std::string(5000, 'z'));
  const Result plain = Run("'*' tree");
  const Result indexed = Run("--index '*' tree");
  // The unusable file is moved to .broken, a new index is built, and the run still gives the plain
  // hits with status 0. The next run has nothing to report.
  EXPECT_EQ(indexed.out, plain.out);
  EXPECT_EQ(indexed.status, 0);
  EXPECT_NE(indexed.err.find("not usable"), std::string::npos) << indexed.err;
  EXPECT_EQ(ReadFile(DefaultIndex() + ".broken"), std::string(5000, 'z'));
  EXPECT_EQ(Run("--index '*' tree").err, "");
}

// The index's problems are worded in the locale's language too; SQLite's own words stay.
TEST_F(OrvalenFindIndex, IndexProblemsFollowTheLocale) {
  const std::string index = DefaultIndex();
  dir_.Write("cache/orvalen/index.sqlite", std::string(5000, 'z'));
  // The wording follows the locale, while SQLite's own reason stays in English inside the
  // parentheses.
  EXPECT_EQ(Run("--index '*' tree", kChinese).err,
            "orvalen-find: 索引 " + index + " 无法使用（file is not a database）；已移到 " + index +
                ".broken 并重新建立\n");
  // The first run moved the file aside, so it is written again for the English case.
  dir_.Write("cache/orvalen/index.sqlite", std::string(5000, 'z'));
  EXPECT_EQ(Run("--index '*' tree", "LANG=C").err,
            "orvalen-find: index " + index + " was not usable (file is not a database); moved to " +
                index + ".broken and made again\n");
}

TEST_F(OrvalenFindIndex, HelpAndUsageErrors) {
  const Result help = Run("--help");
  std::string text;
  for (const std::string& line : help.out) text += line + "\n";
  // Help names --index-only and says its answers can be stale.
  EXPECT_NE(text.find("--index-only"), std::string::npos);
  EXPECT_NE(text.find("stale"), std::string::npos);
  const char* wrong[] = {"--update-index", "--index --index-only x tree", "--index-file",
                         "'*' tree --index-file="};
  // Each wrong use of the index options is a usage error with the --help hint.
  for (const char* arguments : wrong) {
    const Result r = Run(arguments);
    EXPECT_EQ(r.status, 2) << arguments;
    EXPECT_NE(r.err.find("Try 'orvalen-find --help'"), std::string::npos) << arguments;
  }
  // --index-only on a folder that does not exist ends with 2.
  EXPECT_EQ(Run("--index-only x missing").status, 2);
}

}  // namespace
}  // namespace orvalen::test
