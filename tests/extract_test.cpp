// Extraction: every kind libarchive unpacks gives back the bytes that went in; encrypted ZIPs
// take a password; hostile archives write nothing outside the folder and replace nothing.
#include "extract/extract.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "extract/destination.h"
#include "extract/temp_folder.h"
#include "readers/crc32.h"
#include "readers/readers.h"
#include "tests/ace_builder.h"
#include "tests/rar_builder.h"
#include "tests/support/corpus.h"
#include "tests/support/test_support.h"
#include "tests/zip_builder.h"

// libarchive asks malloc for absurd sizes on hostile input and copes with a null answer; under
// AddressSanitizer (ORVALEN_SANITIZE) that answer must be allowed, not reported as a fault.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}

namespace orvalen::test {
namespace {

namespace fs = std::filesystem;
using S = ExtractStatus;

constexpr std::uint32_t kUnixHost = 3;
constexpr std::uint32_t kSymlinkMode = 0120777;

std::string StatusName(ExtractStatus status) {
  switch (status) {
    case S::kExtracted:
      return "extracted";
    case S::kNotFound:
      return "not found";
    case S::kUnsafeName:
      return "unsafe name";
    case S::kNotAFile:
      return "not a file";
    case S::kNameClash:
      return "name clash";
    case S::kExists:
      return "exists";
    case S::kPasswordNeeded:
      return "password needed";
    case S::kWrongPassword:
      return "wrong password";
    case S::kUnsupported:
      return "unsupported";
    case S::kTooLarge:
      return "too large";
    case S::kWriteFailed:
      return "write failed";
    case S::kUnreadable:
      return "unreadable";
    case S::kAborted:
      return "aborted";
  }
  return "?";
}

// "entry: status" lines, so a failure shows every outcome with its reason.
std::string Describe(const std::vector<ExtractOutcome>& outcomes) {
  std::string text;
  for (const ExtractOutcome& o : outcomes) {
    text += o.entry + ": " + StatusName(o.status) + " (reason " +
            std::to_string(static_cast<int>(o.reason)) + ", errno " +
            std::to_string(o.detail.error) + ", '" + o.detail.name + "') -> " + o.path + "\n";
  }
  return text;
}

std::vector<std::pair<std::string, ExtractStatus>> Statuses(
    const std::vector<ExtractOutcome>& outcomes) {
  std::vector<std::pair<std::string, ExtractStatus>> list;
  for (const ExtractOutcome& o : outcomes) list.emplace_back(o.entry, o.status);
  return list;
}

// Every path below folder, relative, "/" after folders and "@" after links; links not followed,
// and the folder skip not entered.
std::vector<std::string> Listing(const std::string& folder, const std::string& skip = {}) {
  std::vector<std::string> paths;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path() == skip) it.disable_recursion_pending();
    std::string relative = it->path().lexically_relative(folder).string();
    if (it->is_symlink()) {
      relative += "@";
    } else if (it->is_directory()) {
      relative += "/";
    }
    paths.push_back(relative);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Whether the file holds exactly these bytes, saying only where they differ when not.
::testing::AssertionResult HoldsBytes(const std::string& path, const std::string& expected) {
  const std::string actual = ReadFile(path);
  if (actual == expected) return ::testing::AssertionSuccess();
  const auto diff = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  return ::testing::AssertionFailure()
         << path << " holds " << actual.size() << " bytes, not " << expected.size()
         << "; the first difference is at " << (diff.first - actual.begin());
}

// Bytes that don't compress, so packed data spans several blocks.
std::string Noise(std::size_t n, std::uint32_t seed) {
  std::string bytes(n, '\0');
  for (char& c : bytes) {
    seed = seed * 1664525U + 1013904223U;
    c = static_cast<char>(seed >> 24);
  }
  return bytes;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ZipEntry Link(std::string name, const std::string& target) {
  return StoredEntry(std::move(name), target, kUnixHost, kSymlinkMode << 16);
}

// Deflate data made of stored blocks: valid, unpacked by any inflater, sized as we please.
std::string DeflateStoredEntry(std::string_view data) {
  Bytes out;
  do {
    const std::size_t n = std::min<std::size_t>(data.size(), 65535);
    out.U8(n == data.size() ? 1 : 0).U16(n).U16(~n & 0xFFFF).Raw(data.substr(0, n));
    data.remove_prefix(n);
  } while (!data.empty());
  return out.Str();
}

// One ustar entry; a size past the octal field's range is written in base 256.
std::string TarEntry(const std::string& name, std::uint64_t size, std::string_view data,
                     char type = '0', const std::string& link = {}) {
  std::string h(512, '\0');
  const auto put = [&h](std::size_t at, std::string_view text) {
    h.replace(at, text.size(), text);
  };
  put(0, name.substr(0, 100));
  put(100, "0000644");
  put(108, "0000000");
  put(116, "0000000");
  char field[16];
  if (size < (std::uint64_t{1} << 33)) {
    std::snprintf(field, sizeof field, "%011llo", static_cast<unsigned long long>(size));
    put(124, field);
  } else {
    h[124] = static_cast<char>(0x80);
    for (std::size_t i = 0; i < 8; ++i) h[135 - i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  }
  put(136, "00000000000");
  put(148, "        ");
  h[156] = type;
  put(157, link.substr(0, 100));
  put(257, std::string_view("ustar\0"
                            "00",
                            8));
  unsigned sum = 0;
  for (char c : h) sum += static_cast<unsigned char>(c);
  std::snprintf(field, sizeof field, "%06o", sum);
  put(148, std::string_view(field, 7));
  std::string out = h + std::string(data);
  out.resize((out.size() + 511) / 512 * 512, '\0');
  return out;
}

std::string TarEnd() {
  return std::string(1024, '\0');
}

class Extract : public ::testing::Test {
 protected:
  void SetUp() override {
    dest_ = dir_.MakeFolder("dest");
    outside_ = dir_.MakeFolder("outside");
    dir_.Write("outside/victim.txt", "safe");
  }

  std::vector<ExtractOutcome> Run(const std::string& archive,
                                  const std::vector<std::string>& entries,
                                  const ExtractOptions& options = {},
                                  const ExtractCallbacks& callbacks = {}) {
    return ExtractEntries(archive, entries, dest_, options, callbacks);
  }

  // Everything in the test's folder except the destination.
  std::vector<std::string> OutsideDest() const { return Listing(dir_.Path(), dest_); }

  std::string Dest(const std::string& relative) const { return dest_ + "/" + relative; }

  TempDir dir_;
  std::string dest_;
  std::string outside_;
};

// ---------------------------------------------------------------------------------------------
// Each kind, made by its real tool (or byte by byte for RAR), gives back its bytes.

struct KindCase {
  const char* name;
  const char* tool;  // needed on the PATH ("7z" stands for 7-Zip by either name)
  const char* file;  // the archive's name
  // Run in the folder of the sources; makes ../<file>. "7z " at the start stands for 7-Zip.
  const char* command;
};

// 7-Zip is 7zz in Debian's package 7zip and 7z in p7zip-full; "" when neither is there.
const std::string& SevenZip() {
  static const std::string name = FirstTool({"7zz", "7z"});
  return name;
}

// The command with a leading "7z " run by whichever 7-Zip is installed.
std::string WithSevenZip(std::string command) {
  if (command.starts_with("7z ")) command.replace(0, 2, SevenZip());
  return command;
}

bool HaveKindTool(const std::string& tool) {
  return tool == "7z" ? !SevenZip().empty() : HaveTool(tool);
}

const std::string kReadme = "hello from an archive\n";
const std::string kBlob = Noise(300000, 7);
const std::string kChinese = "中文内容\n";
const std::vector<std::string> kSources = {"docs\\readme.txt", "data\\blob.bin", "文档\\说明.txt"};

// Test lists show each case by its name.
void PrintTo(const KindCase& c, std::ostream* out) {
  *out << c.name;
}

class ExtractKinds : public Extract, public ::testing::WithParamInterface<KindCase> {
 protected:
  std::string MakeArchive(const KindCase& kind) {
    dir_.Write("src/docs/readme.txt", kReadme);
    dir_.Write("src/data/blob.bin", kBlob);
    dir_.Write("src/文档/说明.txt", kChinese);
    const std::string archive = dir_.Path() + "/" + kind.file;
    if (RunCommand("cd '" + dir_.Path() + "/src' && " + WithSevenZip(kind.command) +
                   " >/dev/null 2>&1") != 0) {
      ADD_FAILURE() << kind.command << " failed";
    }
    fs::remove_all(dir_.Path() + "/src");
    return archive;
  }
};

TEST_P(ExtractKinds, EntriesComeBackByteForByte) {
  const KindCase& kind = GetParam();
  if (!HaveKindTool(kind.tool)) GTEST_SKIP() << kind.tool << " is not installed";
  const std::string archive = MakeArchive(kind);
  const std::vector<std::string> before = OutsideDest();
  const std::vector<ExtractOutcome> outcomes = Run(archive, kSources);
  ASSERT_EQ(outcomes.size(), 3U) << Describe(outcomes);
  for (const ExtractOutcome& o : outcomes) EXPECT_EQ(o.status, S::kExtracted) << Describe(outcomes);
  EXPECT_EQ(ReadFile(Dest("docs/readme.txt")), kReadme);
  EXPECT_TRUE(HoldsBytes(Dest("data/blob.bin"), kBlob));
  EXPECT_EQ(ReadFile(Dest("文档/说明.txt")), kChinese);
  EXPECT_EQ(Listing(dest_),
            std::vector<std::string>(
                {"data/", "data/blob.bin", "docs/", "docs/readme.txt", "文档/", "文档/说明.txt"}));
  EXPECT_EQ(OutsideDest(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ExtractKinds,
    ::testing::Values(
        KindCase{"zip_deflate", "zip", "a.zip", "zip -qr ../a.zip docs data 文档"},
        KindCase{"zip_stored", "zip", "a.zip", "zip -0 -qr ../a.zip docs data 文档"},
        KindCase{"zip_document", "zip", "a.docx", "zip -qr ../a.docx docs data 文档"},
        KindCase{"seven_zip", "7z", "a.7z", "7z a -bso0 -bsp0 ../a.7z docs data 文档"},
        KindCase{"cab_mszip", "gcab", "a.cab",
                 "gcab -c -z ../a.cab docs/readme.txt data/blob.bin 文档/说明.txt"},
        KindCase{"cab_stored", "gcab", "a.cab",
                 "gcab -c ../a.cab docs/readme.txt data/blob.bin 文档/说明.txt"},
        KindCase{"tar", "tar", "a.tar", "tar -cf ../a.tar docs data 文档"},
        KindCase{"tar_gz", "gzip", "a.tar.gz", "tar -czf ../a.tar.gz docs data 文档"},
        KindCase{"tar_bz2", "bzip2", "a.tar.bz2", "tar -cjf ../a.tar.bz2 docs data 文档"},
        KindCase{"tar_xz", "xz", "a.tar.xz", "tar -cJf ../a.tar.xz docs data 文档"},
        KindCase{"tar_zst", "zstd", "a.tar.zst", "tar --zstd -cf ../a.tar.zst docs data 文档"},
        KindCase{"tar_lz4", "lz4", "a.tlz4", "tar -I lz4 -cf ../a.tlz4 docs data 文档"},
        KindCase{"iso", "xorriso", "a.iso", "xorriso -as mkisofs -quiet -R -J -o ../a.iso ."}),
    [](const ::testing::TestParamInfo<KindCase>& kind) { return std::string(kind.param.name); });

TEST_F(Extract, RarEntriesComeBackByteForByte) {
  rar::Rar4Builder rar4;
  rar4.Main()
      .File(rar::File4("docs\\readme.txt", kReadme))
      .File(rar::File4("data\\blob.bin", kBlob));
  // A name that is UTF-8 already reads the same without the Unicode flag.
  const rar::Rar4File unicode = rar::File4("文档\\说明.txt", kChinese);
  rar4.File(unicode).End();
  rar::Rar5Builder rar5;
  rar5.Main()
      .File(rar::File5("docs/readme.txt", kReadme))
      .File(rar::File5("data/blob.bin", kBlob))
      .File(rar::File5("文档/说明.txt", kChinese))
      .End();
  for (const auto& [name, bytes] : {std::pair{"a4.rar", rar4.Str()}, {"a5.rar", rar5.Str()}}) {
    SCOPED_TRACE(name);
    const std::string archive = dir_.Write(name, bytes);
    fs::remove_all(dest_);
    fs::create_directory(dest_);
    const std::vector<ExtractOutcome> outcomes = Run(archive, kSources);
    EXPECT_EQ(Statuses(outcomes),
              (std::vector<std::pair<std::string, S>>{{"docs\\readme.txt", S::kExtracted},
                                                      {"data\\blob.bin", S::kExtracted},
                                                      {"文档\\说明.txt", S::kExtracted}}))
        << Describe(outcomes);
    EXPECT_EQ(ReadFile(Dest("docs/readme.txt")), kReadme);
    EXPECT_TRUE(HoldsBytes(Dest("data/blob.bin"), kBlob));
    EXPECT_EQ(ReadFile(Dest("文档/说明.txt")), kChinese);
  }
}

TEST_F(Extract, Rar5BackslashStaysPartOfTheName) {
  rar::Rar5Builder rar5;
  rar5.Main().File(rar::File5("dir/a\\b.txt", "literal")).End();
  const std::string archive = dir_.Write("a.rar", rar5.Str());
  const MatchList listed = ListWith(ListRarMatches, archive, "*", false);
  ASSERT_EQ(listed, MatchList({"dir\\a\xEF\xBC\xBC"
                               "b.txt"}));
  const std::vector<ExtractOutcome> outcomes = Run(archive, listed);
  ASSERT_EQ(outcomes.size(), 1U);
  EXPECT_EQ(outcomes[0].status, S::kExtracted) << Describe(outcomes);
  EXPECT_EQ(Listing(dest_), std::vector<std::string>({"dir/",
                                                      "dir/a\xEF\xBC\xBC"
                                                      "b.txt"}));
}

// ---------------------------------------------------------------------------------------------
// Encrypted ZIP entries: the callback gives the password; a wrong one leaves nothing behind.

struct PasswordCase {
  const char* name;
  const char* command;               // makes ../enc.zip from the sources
  std::vector<std::string> answers;  // given in turn; nullopt after the last
  bool withCallback;
  ExtractStatus expected;
  int asks;  // how often the callback was asked, over both entries
};

void PrintTo(const PasswordCase& c, std::ostream* out) {
  *out << c.name;
}

class ExtractPasswords : public Extract, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(ExtractPasswords, RightPasswordExtractsWrongOneLeavesNothing) {
  const PasswordCase& c = GetParam();
  if (!HaveTool("zip") || SevenZip().empty()) GTEST_SKIP() << "zip or 7-Zip is not installed";
  dir_.Write("src/docs/readme.txt", kReadme);
  dir_.Write("src/data/blob.bin", kBlob);
  ASSERT_EQ(
      RunCommand("cd '" + dir_.Path() + "/src' && " + WithSevenZip(c.command) + " >/dev/null 2>&1"),
      0);
  const std::string archive = dir_.Path() + "/enc.zip";
  int asks = 0;
  std::map<std::string, int> asksPerEntry;
  ExtractCallbacks callbacks;
  if (c.withCallback) {
    callbacks.password = [&](const PasswordRequest& request) -> std::optional<std::string> {
      EXPECT_EQ(request.archivePath, archive);
      EXPECT_EQ(request.attempt, asksPerEntry[std::string(request.entry)]++) << request.entry;
      const auto index = static_cast<std::size_t>(asks++);
      if (index >= c.answers.size()) return std::nullopt;
      return c.answers[index];
    };
  }
  const std::vector<ExtractOutcome> outcomes =
      Run(archive, {"docs\\readme.txt", "data\\blob.bin"}, {}, callbacks);
  ASSERT_EQ(outcomes.size(), 2U) << Describe(outcomes);
  for (const ExtractOutcome& o : outcomes) {
    EXPECT_EQ(o.status, c.expected) << Describe(outcomes);
    if (o.status != S::kExtracted) {
      const ExtractReason passwordReasons[] = {ExtractReason::kPasswordNeeded,
                                               ExtractReason::kWrongPassword,
                                               ExtractReason::kWrongPasswordOrDamaged};
      EXPECT_NE(std::find(std::begin(passwordReasons), std::end(passwordReasons), o.reason),
                std::end(passwordReasons))
          << Describe(outcomes);
    }
  }
  EXPECT_EQ(asks, c.asks);
  if (c.expected == S::kExtracted) {
    EXPECT_EQ(ReadFile(Dest("docs/readme.txt")), kReadme);
    EXPECT_TRUE(HoldsBytes(Dest("data/blob.bin"), kBlob));
  } else {
    // No partial file and no temporary one: at most the folders on the way.
    EXPECT_EQ(Listing(dest_), std::vector<std::string>({"data/", "docs/"}));
  }
}

// PKWARE encryption checks a password by one byte, so a wrong one is let through once in 256
// and then fails on the data: the wrong-then-right sequence is tried on AES only.
const char* const kZipCrypto = "zip -q -P secret -r ../enc.zip docs data";
const char* const kZipAes = "7z a -tzip -psecret -mem=AES256 -bso0 -bsp0 ../enc.zip docs data";

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractPasswords,
    ::testing::Values(
        PasswordCase{"zipcrypto_right", kZipCrypto, {"secret"}, true, S::kExtracted, 1},
        PasswordCase{"zipcrypto_wrong", kZipCrypto, {"wrong"}, true, S::kWrongPassword, 3},
        PasswordCase{"zipcrypto_none_given", kZipCrypto, {}, true, S::kPasswordNeeded, 2},
        PasswordCase{"zipcrypto_no_callback", kZipCrypto, {}, false, S::kPasswordNeeded, 0},
        PasswordCase{"aes_right", kZipAes, {"secret"}, true, S::kExtracted, 1},
        PasswordCase{"aes_wrong", kZipAes, {"wrong"}, true, S::kWrongPassword, 3},
        PasswordCase{"aes_wrong_then_right", kZipAes, {"wrong", "secret"}, true, S::kExtracted, 2}),
    [](const ::testing::TestParamInfo<PasswordCase>& c) { return std::string(c.param.name); });

// ---------------------------------------------------------------------------------------------
// Hostile archives: nothing outside the folder, nothing replaced, a reason for each refusal.

struct HostileCase {
  const char* name;
  // The archive's bytes; outside is the absolute path of a folder beside the destination.
  std::function<std::string(const std::string& outside)> archive;
  // What to ask for ("{outside}" stands for that folder as the listing gives it); empty: every
  // file our ZIP reader lists.
  std::vector<std::string> request;
  // Puts things into the destination before (links, files, folders).
  std::function<void(const std::string& dest, const std::string& outside)> prepare;
  std::vector<ExtractStatus> expected;
  std::vector<std::string> destAfter;
  // Contents expected afterwards, relative to the destination.
  std::vector<std::pair<std::string, std::string>> contents;

  HostileCase& Ask(std::vector<std::string> entries) {
    request = std::move(entries);
    return *this;
  }
  HostileCase& Before(std::function<void(const std::string&, const std::string&)> step) {
    prepare = std::move(step);
    return *this;
  }
  HostileCase& Expect(std::vector<ExtractStatus> statuses) {
    expected = std::move(statuses);
    return *this;
  }
  // What the destination holds afterwards, and what some of its files hold.
  HostileCase& Leaves(std::vector<std::string> paths,
                      std::vector<std::pair<std::string, std::string>> bytes = {}) {
    destAfter = std::move(paths);
    contents = std::move(bytes);
    return *this;
  }
};

void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.name;
}

HostileCase Case(const char* name, std::function<std::string(const std::string&)> archive) {
  return HostileCase{name, std::move(archive), {}, {}, {}, {}, {}};
}

std::function<std::string(const std::string&)> Zip(std::vector<ZipEntry> entries) {
  return [entries](const std::string&) { return BuildZip(entries); };
}

void Symlink(const std::string& target, const std::string& at) {
  ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
}

ZipEntry Lying(std::string name, const std::string& data, std::uint32_t claimed) {
  ZipEntry e(std::move(name));
  e.method = 8;
  e.crc = Crc32(data);
  e.size = claimed;
  e.packed = DeflateStoredEntry(data);
  return e;
}

class ExtractHostile : public Extract, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(ExtractHostile, WritesNothingOutsideAndReplacesNothing) {
  const HostileCase& c = GetParam();
  const std::string archive = dir_.Write("hostile.zip", c.archive(outside_));
  if (c.prepare) c.prepare(dest_, outside_);
  std::vector<std::string> request = c.request;
  for (std::string& entry : request) {
    if (!entry.starts_with("{outside}")) continue;
    std::string listed = outside_.substr(1);
    std::replace(listed.begin(), listed.end(), '/', '\\');
    entry.replace(0, 9, listed);
  }
  if (request.empty()) request = ListWith(ListZipMatches, archive, "*", false);
  const std::vector<std::string> before = OutsideDest();

  const std::vector<ExtractOutcome> outcomes = Run(archive, request);
  std::vector<ExtractStatus> statuses;
  for (const ExtractOutcome& o : outcomes) {
    statuses.push_back(o.status);
    EXPECT_EQ(o.status == S::kExtracted, o.reason == ExtractReason::kNone) << Describe(outcomes);
  }
  EXPECT_EQ(statuses, c.expected) << Describe(outcomes);
  EXPECT_EQ(OutsideDest(), before);
  EXPECT_EQ(ReadFile(outside_ + "/victim.txt"), "safe");
  EXPECT_EQ(Listing(dest_), c.destAfter);
  for (const auto& [relative, bytes] : c.contents) EXPECT_EQ(ReadFile(Dest(relative)), bytes);
}

const std::uint64_t kTenGigabytes = std::uint64_t{10} << 30;

std::vector<HostileCase> HostileCases() {
  std::vector<HostileCase> c;
  // Names that lead out of the folder.
  c.push_back(Case("absolute_path", [](const std::string& outside) {
                return BuildZip({StoredEntry(outside + "/abs.txt", "x")});
              }).Expect({S::kUnsafeName}));
  c.push_back(Case("tar_absolute_path",
                   [](const std::string& outside) {
                     return TarEntry(outside + "/tabs.txt", 1, "x") + TarEnd();
                   })
                  .Ask({"{outside}\\tabs.txt"})
                  .Expect({S::kUnsafeName}));
  c.push_back(
      Case("dot_dot", Zip({StoredEntry("../outside/dotdot.txt", "x")})).Expect({S::kUnsafeName}));
  c.push_back(Case("dot_dot_inside", Zip({StoredEntry("a/../../outside/inside.txt", "x")}))
                  .Expect({S::kUnsafeName}));
  c.push_back(Case("backslash_dot_dot", Zip({StoredEntry("..\\outside\\bs.txt", "x")}))
                  .Expect({S::kUnsafeName}));
  c.push_back(
      Case("drive_letter", Zip({StoredEntry("C:\\evil.txt", "x")})).Expect({S::kUnsafeName}));
  // Links and special files in the archive are not made; what goes "through" one stays inside.
  c.push_back(Case("symlink_then_file_through_it",
                   [](const std::string& outside) {
                     return BuildZip(
                         {Link("escape", outside), StoredEntry("escape/through.txt", "through")});
                   })
                  .Expect({S::kNotAFile, S::kExtracted})
                  .Leaves({"escape/", "escape/through.txt"}, {{"escape/through.txt", "through"}}));
  c.push_back(Case("tar_symlink_then_file_through_it",
                   [](const std::string& outside) {
                     return TarEntry("esc", 0, "", '2', outside) +
                            TarEntry("esc/t.txt", 4, "tar!") + TarEnd();
                   })
                  .Ask({"esc", "esc\\t.txt"})
                  .Expect({S::kNotAFile, S::kExtracted})
                  .Leaves({"esc/", "esc/t.txt"}, {{"esc/t.txt", "tar!"}}));
  c.push_back(Case("tar_hard_link",
                   [](const std::string& outside) {
                     return TarEntry("hard", 0, "", '1', outside + "/victim.txt") + TarEnd();
                   })
                  .Ask({"hard"})
                  .Expect({S::kNotAFile}));
  c.push_back(Case("tar_device_and_fifo",
                   [](const std::string&) {
                     return TarEntry("dev", 0, "", '3') + TarEntry("fifo", 0, "", '6') + TarEnd();
                   })
                  .Ask({"dev", "fifo"})
                  .Expect({S::kNotAFile, S::kNotAFile}));
  // Links already in the folder are never followed.
  c.push_back(Case("link_in_the_folder_on_the_path", Zip({StoredEntry("pre/x.txt", "evil")}))
                  .Before([](const std::string& dest, const std::string& outside) {
                    Symlink(outside, dest + "/pre");
                  })
                  .Expect({S::kExists})
                  .Leaves({"pre@"}));
  c.push_back(Case("link_in_the_folder_with_the_name", Zip({StoredEntry("same.txt", "evil")}))
                  .Before([](const std::string& dest, const std::string& outside) {
                    Symlink(outside + "/victim.txt", dest + "/same.txt");
                  })
                  .Expect({S::kExists})
                  .Leaves({"same.txt@"}));
  // A name that is a file in one place and a folder in another; what is there already.
  c.push_back(Case("folder_then_file_of_its_name",
                   Zip({StoredEntry("d/x.txt", "in d"), StoredEntry("d", "file d")}))
                  .Expect({S::kExtracted, S::kNameClash})
                  .Leaves({"d/", "d/x.txt"}, {{"d/x.txt", "in d"}}));
  c.push_back(Case("file_then_folder_of_its_name",
                   Zip({StoredEntry("f", "file f"), StoredEntry("f/y.txt", "in f")}))
                  .Expect({S::kExtracted, S::kNameClash})
                  .Leaves({"f"}, {{"f", "file f"}}));
  c.push_back(Case("folder_already_there", Zip({StoredEntry("there", "x")}))
                  .Before([](const std::string& dest, const std::string&) {
                    fs::create_directory(dest + "/there");
                  })
                  .Expect({S::kExists})
                  .Leaves({"there/"}));
  c.push_back(Case("file_already_there", Zip({StoredEntry("keep.txt", "new")}))
                  .Before([](const std::string& dest, const std::string&) {
                    WriteBytes(dest + "/keep.txt", "original");
                  })
                  .Expect({S::kExists})
                  .Leaves({"keep.txt"}, {{"keep.txt", "original"}}));
  // Names a case-insensitive file system would take for one.
  c.push_back(Case("names_differing_only_in_case",
                   Zip({StoredEntry("Readme.txt", "first"), StoredEntry("README.TXT", "second")}))
                  .Expect({S::kExtracted, S::kNameClash})
                  .Leaves({"Readme.txt"}, {{"Readme.txt", "first"}}));
  c.push_back(Case("names_differing_only_in_unicode_case",
                   Zip({StoredEntry("Ärger.txt", "first"), StoredEntry("ärger.txt", "second")}))
                  .Expect({S::kExtracted, S::kNameClash})
                  .Leaves({"Ärger.txt"}, {{"Ärger.txt", "first"}}));
  c.push_back(Case("folders_differing_only_in_case_merge_into_the_first",
                   Zip({StoredEntry("Docs/a.txt", "a"), StoredEntry("docs/b.txt", "b")}))
                  .Expect({S::kExtracted, S::kExtracted})
                  .Leaves({"Docs/", "Docs/a.txt", "Docs/b.txt"}));
  c.push_back(Case("same_name_twice",
                   Zip({StoredEntry("twice.txt", "first"), StoredEntry("x/other.txt", "o"),
                        StoredEntry("twice.txt", "second")}))
                  .Ask({"twice.txt", "x\\other.txt", "twice.txt"})
                  .Expect({S::kExtracted, S::kExtracted})
                  .Leaves({"twice.txt", "x/", "x/other.txt"}, {{"twice.txt", "first"}}));
  // Bombs: a claim, and data that outgrows its claim.
  c.push_back(Case("claims_ten_gigabytes",
                   [](const std::string&) {
                     return TarEntry("huge.bin", kTenGigabytes, Noise(4096, 3)) + TarEnd();
                   })
                  .Ask({"huge.bin"})
                  .Expect({S::kTooLarge}));
  c.push_back(Case("unpacks_to_more_than_it_claims",
                   Zip({Lying("grows.bin", std::string(300000, 'z'), 1000)}))
                  .Expect({S::kTooLarge}));
  return c;
}

INSTANTIATE_TEST_SUITE_P(Table, ExtractHostile, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& c) {
                           return std::string(c.param.name);
                         });

TEST_F(Extract, ExistingFileIsReplacedOnlyWhenTheCallbackAgrees) {
  const std::string archive = dir_.Write(
      "a.zip", BuildZip({StoredEntry("keep.txt", "new"), StoredEntry("link.txt", "new")}));
  WriteBytes(Dest("keep.txt"), "original");
  Symlink(outside_ + "/victim.txt", Dest("link.txt"));
  std::vector<std::string> asked;
  ExtractCallbacks callbacks;
  callbacks.overwrite = [&](const std::string& path) {
    asked.push_back(path);
    return true;
  };
  const std::vector<ExtractOutcome> outcomes =
      Run(archive, {"keep.txt", "link.txt"}, {}, callbacks);
  EXPECT_EQ(Statuses(outcomes), (std::vector<std::pair<std::string, S>>{{"keep.txt", S::kExtracted},
                                                                        {"link.txt", S::kExists}}))
      << Describe(outcomes);
  // A link is never a file to replace: the callback isn't even asked.
  EXPECT_EQ(asked, std::vector<std::string>({Dest("keep.txt")}));
  EXPECT_EQ(ReadFile(Dest("keep.txt")), "new");
  EXPECT_EQ(ReadFile(outside_ + "/victim.txt"), "safe");
  EXPECT_EQ(Listing(dest_), std::vector<std::string>({"keep.txt", "link.txt@"}));
}

TEST_F(Extract, BudgetIsSharedByTheEntriesOfOneExtraction) {
  const std::string archive = dir_.Write(
      "a.zip",
      BuildZip({StoredEntry("one.bin", Noise(60000, 1)), StoredEntry("two.bin", Noise(60000, 2))}));
  ExtractOptions options;
  options.maxRatio = 0;
  options.floorBytes = 100000;
  const std::vector<ExtractOutcome> outcomes = Run(archive, {"one.bin", "two.bin"}, options);
  EXPECT_EQ(Statuses(outcomes), (std::vector<std::pair<std::string, S>>{{"one.bin", S::kExtracted},
                                                                        {"two.bin", S::kTooLarge}}))
      << Describe(outcomes);
  EXPECT_EQ(outcomes.at(1).reason, ExtractReason::kClaimsOverLimit);
  EXPECT_EQ(outcomes.at(1).detail.bytes, 60000U);
  EXPECT_EQ(outcomes.at(1).detail.limit, 40000U);
  EXPECT_EQ(Listing(dest_), std::vector<std::string>({"one.bin"}));
}

TEST_F(Extract, CapBoundsEvenALargeArchive) {
  const std::string archive =
      dir_.Write("a.zip", BuildZip({StoredEntry("one.bin", Noise(5000, 1))}));
  ExtractOptions options;
  options.capBytes = 4000;
  const std::vector<ExtractOutcome> outcomes = Run(archive, {"one.bin"}, options);
  ASSERT_EQ(outcomes.size(), 1U);
  EXPECT_EQ(outcomes[0].status, S::kTooLarge) << Describe(outcomes);
  EXPECT_TRUE(Listing(dest_).empty());
}

TEST_F(Extract, WriteProtectedFolderFailsWithTheReasonAndLeavesNothing) {
  const std::string archive = dir_.Write("a.zip", BuildZip({StoredEntry("a.txt", "a")}));
  ::chmod(dir_.Path().c_str(), 0755);
  ::chmod(archive.c_str(), 0644);
  ::chmod(dest_.c_str(), 0555);
  const int status = RunUnprivileged([&] {
    const std::vector<ExtractOutcome> outcomes = Run(archive, {"a.txt"});
    if (outcomes.size() != 1) return 10;
    if (outcomes[0].status != S::kWriteFailed) return 11;
    if (outcomes[0].reason != ExtractReason::kFileNotCreated) return 12;
    if (outcomes[0].detail.error != EACCES) return 12;
    if (!Listing(dest_).empty()) return 13;
    return 0;
  });
  if (status == kNoUnprivilegedUser) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(status, 0) << "10: outcomes, 11: status, 12: reason, 13: something was left";
}

TEST_F(Extract, WriteThatFailsPartWayRemovesThePartialFile) {
  // A file-size limit makes the kernel refuse a write part-way, as a full disk does.
  const std::string archive =
      dir_.Write("a.zip", BuildZip({StoredEntry("big.bin", Noise(300000, 4))}));
  const int status = RunInChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 100000;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 9;
    const std::vector<ExtractOutcome> outcomes = Run(archive, {"big.bin"});
    if (outcomes.size() != 1) return 10;
    if (outcomes[0].status != S::kWriteFailed) return 11;
    if (outcomes[0].reason != ExtractReason::kWriteFailed) return 12;
    if (outcomes[0].detail.error != EFBIG) return 12;
    if (!Listing(dest_).empty()) return 13;
    return 0;
  });
  EXPECT_EQ(status, 0) << "9: limit, 10: outcomes, 11: status, 12: reason, 13: something was left";
}

// A small tmpfs mounted on the destination (root only), unmounted at the end.
class ExtractFullDisk : public Extract {
 protected:
  void SetUp() override {
    Extract::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    if (::mount("tmpfs", dest_.c_str(), "tmpfs", 0, "size=256k") != 0) {
      GTEST_SKIP() << "can't mount a tmpfs here: " << std::strerror(errno);
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(dest_.c_str(), MNT_DETACH);
  }
  bool mounted_ = false;
};

TEST_F(ExtractFullDisk, EntryLargerThanTheFreeSpaceIsRefusedBeforeWriting) {
  const std::string archive =
      dir_.Write("a.zip", BuildZip({StoredEntry("fits.bin", Noise(150000, 5)),
                                    StoredEntry("big.bin", Noise(150000, 6))}));
  const std::vector<ExtractOutcome> outcomes = Run(archive, {"fits.bin", "big.bin"});
  EXPECT_EQ(Statuses(outcomes), (std::vector<std::pair<std::string, S>>{{"fits.bin", S::kExtracted},
                                                                        {"big.bin", S::kTooLarge}}))
      << Describe(outcomes);
  EXPECT_EQ(outcomes.at(1).reason, ExtractReason::kNeedsMoreThanFree) << Describe(outcomes);
  EXPECT_EQ(Listing(dest_), std::vector<std::string>({"fits.bin"}));
  EXPECT_TRUE(HoldsBytes(Dest("fits.bin"), Noise(150000, 5)));
}

// ---------------------------------------------------------------------------------------------
// What is asked for, where it goes, and what can't be done.

TEST_F(Extract, FolderRequestBringsEverythingBelowIt) {
  const std::string archive = dir_.Write(
      "a.zip", BuildZip({StoredEntry("top.txt", "t"), StoredEntry("Docs/", ""),
                         StoredEntry("Docs/a.txt", "a"), StoredEntry("docs/sub/b.txt", "b"),
                         StoredEntry("other/c.txt", "c")}));
  const std::vector<ExtractOutcome> outcomes = Run(archive, {"Docs"});
  EXPECT_EQ(Statuses(outcomes),
            (std::vector<std::pair<std::string, S>>{{"Docs", S::kExtracted},
                                                    {"Docs\\a.txt", S::kExtracted},
                                                    {"docs\\sub\\b.txt", S::kExtracted}}))
      << Describe(outcomes);
  EXPECT_EQ(Listing(dest_),
            std::vector<std::string>({"Docs/", "Docs/a.txt", "Docs/sub/", "Docs/sub/b.txt"}));
}

TEST_F(Extract, WithoutFoldersAnEntryLandsBesideItsRequestedFolder) {
  const std::string archive =
      dir_.Write("a.zip", BuildZip({StoredEntry("a/b/c.txt", "c"), StoredEntry("a/b/d/e.txt", "e"),
                                    StoredEntry("x.txt", "x")}));
  ExtractOptions options;
  options.keepFolders = false;
  const std::vector<ExtractOutcome> outcomes = Run(archive, {"a\\b\\c.txt", "a\\b\\d"}, options);
  EXPECT_EQ(outcomes.size(), 2U) << Describe(outcomes);
  EXPECT_EQ(outcomes.at(0).path, Dest("c.txt"));
  EXPECT_EQ(Listing(dest_), std::vector<std::string>({"c.txt", "d/", "d/e.txt"}));
}

TEST_F(Extract, NamesAreMatchedAsTheReadersListThem) {
  // Stored with "/", "./" and a doubled separator; asked for as the listing gives them.
  const std::string archive = dir_.Write(
      "a.zip", BuildZip({StoredEntry("./one/two.txt", "2"), StoredEntry("three//four.txt", "4")}));
  const MatchList listed = ListWith(ListZipMatches, archive, "*", false);
  const std::vector<ExtractOutcome> outcomes = Run(archive, listed);
  ASSERT_EQ(outcomes.size(), 2U) << Describe(outcomes);
  for (const ExtractOutcome& o : outcomes) EXPECT_EQ(o.status, S::kExtracted) << Describe(outcomes);
  EXPECT_EQ(ReadFile(Dest("one/two.txt")), "2");
  EXPECT_EQ(ReadFile(Dest("three/four.txt")), "4");
}

TEST_F(Extract, LegacyCodePageNameIsFoundAsTheListingDecodedIt) {
  // "文档.txt" in GBK, without the UTF-8 flag.
  const std::string gbk = "\xCE\xC4\xB5\xB5.txt";
  const std::string archive = dir_.Write("a.zip", BuildZip({StoredEntry(gbk, "gbk")}));
  const MatchList listed = ListWith(ListZipMatches, archive, "*", false);
  ASSERT_EQ(listed, MatchList({"文档.txt"}));
  std::vector<ExtractOutcome> outcomes = Run(archive, listed);
  ASSERT_EQ(outcomes.size(), 1U);
  EXPECT_EQ(outcomes[0].status, S::kExtracted) << Describe(outcomes);
  EXPECT_EQ(ReadFile(Dest("文档.txt")), "gbk");
  // A caller that decoded with another code page says how.
  ExtractOptions options;
  options.decodeName = [](std::string_view raw) { return "decoded-" + std::to_string(raw.size()); };
  fs::remove(Dest("文档.txt"));
  outcomes = Run(archive, {"decoded-8"}, options);
  ASSERT_EQ(outcomes.size(), 1U);
  EXPECT_EQ(outcomes[0].status, S::kExtracted) << Describe(outcomes);
  EXPECT_EQ(ReadFile(Dest("decoded-8")), "gbk");
}

TEST_F(Extract, DeepPathIsMadeFolderByFolderInside) {
  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "d/";
  const std::string archive = dir_.Write("a.zip", BuildZip({StoredEntry(deep + "leaf.txt", "leaf"),
                                                            StoredEntry(deep + "LEAF.txt", "x")}));
  const std::vector<std::string> before = OutsideDest();
  const std::vector<ExtractOutcome> outcomes = Run(archive, {"d"});
  ASSERT_EQ(outcomes.size(), 2U);
  EXPECT_EQ(outcomes[0].status, S::kExtracted) << Describe(outcomes);
  EXPECT_EQ(outcomes[1].status, S::kNameClash) << Describe(outcomes);
  EXPECT_EQ(ReadFile(Dest(deep + "leaf.txt")), "leaf");
  EXPECT_EQ(OutsideDest(), before);
}

TEST_F(Extract, WhatCantBeDoneIsSaidPerEntry) {
  ZipEntry wavpack = StoredEntry("odd.bin", "data");
  wavpack.method = 97;
  const std::string zip = dir_.Write("a.zip", BuildZip({wavpack, StoredEntry("ok.txt", "ok")}));
  std::vector<ExtractOutcome> outcomes = Run(zip, {"odd.bin", "missing.txt", "ok.txt"});
  EXPECT_EQ(
      Statuses(outcomes),
      (std::vector<std::pair<std::string, S>>{
          {"odd.bin", S::kUnsupported}, {"ok.txt", S::kExtracted}, {"missing.txt", S::kNotFound}}))
      << Describe(outcomes);
  EXPECT_EQ(Listing(dest_), std::vector<std::string>({"ok.txt"}));

  const std::string ace = dir_.Write("a.ace", ace::Archive({ace::File("in.txt")}));
  outcomes = Run(ace, {"in.txt"});
  ASSERT_EQ(outcomes.size(), 1U);
  EXPECT_EQ(outcomes[0].status, S::kUnsupported);
  EXPECT_EQ(outcomes[0].reason, ExtractReason::kAceArchive) << Describe(outcomes);

  const std::string junk = dir_.Write("junk.zip", "this is no archive at all");
  outcomes = Run(junk, {"x"});
  ASSERT_EQ(outcomes.size(), 1U);
  EXPECT_EQ(outcomes[0].status, S::kUnsupported) << Describe(outcomes);
  EXPECT_EQ(outcomes[0].reason, ExtractReason::kUnknownKind) << Describe(outcomes);

  outcomes = Run(dir_.Path() + "/absent.zip", {"x"});
  ASSERT_EQ(outcomes.size(), 1U);
  EXPECT_EQ(outcomes[0].status, S::kUnreadable) << Describe(outcomes);
  EXPECT_EQ(outcomes[0].reason, ExtractReason::kArchiveNotOpened);
  EXPECT_EQ(outcomes[0].detail.error, ENOENT);

  outcomes = ExtractEntries(zip, {"ok.txt"}, dir_.Path() + "/no-such-folder");
  ASSERT_EQ(outcomes.size(), 1U);
  EXPECT_EQ(outcomes[0].status, S::kWriteFailed) << Describe(outcomes);
  EXPECT_EQ(outcomes[0].reason, ExtractReason::kFolderNotOpened);
  EXPECT_EQ(outcomes[0].detail, ExtractDetail::Name(dir_.Path() + "/no-such-folder", ENOENT));
  EXPECT_TRUE(Run(zip, {}).empty());
}

TEST_F(Extract, AbortStopsBetweenBlocksAndRemovesTheFile) {
  const std::string archive = dir_.Write(
      "a.zip", BuildZip({StoredEntry("big.bin", Noise(400000, 8)), StoredEntry("b.txt", "b")}));
  int pumps = 0;
  ExtractCallbacks callbacks;
  callbacks.pump = [&] { ++pumps; };
  callbacks.aborted = [&] { return pumps > 4; };
  const std::vector<ExtractOutcome> outcomes = Run(archive, {"big.bin", "b.txt"}, {}, callbacks);
  EXPECT_EQ(Statuses(outcomes), (std::vector<std::pair<std::string, S>>{{"big.bin", S::kAborted},
                                                                        {"b.txt", S::kAborted}}))
      << Describe(outcomes);
  EXPECT_TRUE(Listing(dest_).empty());
}

TEST_F(Extract, ModificationTimeIsKept) {
  if (!HaveTool("tar")) GTEST_SKIP() << "tar is not installed";
  dir_.Write("src/old.txt", "old");
  ASSERT_EQ(RunCommand("cd '" + dir_.Path() +
                       "/src' && touch -d '2002-07-18 09:05:00Z' old.txt"
                       " && tar -cf ../a.tar old.txt"),
            0);
  const std::vector<ExtractOutcome> outcomes = Run(dir_.Path() + "/a.tar", {"old.txt"});
  ASSERT_EQ(outcomes.size(), 1U);
  struct stat st {};
  ASSERT_EQ(::stat(Dest("old.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1026983100);
}

// ---------------------------------------------------------------------------------------------
// The real archives of the shared corpus: whatever they hold, nothing lands outside the folder,
// and what is extracted equals what 7-Zip extracts.

TEST_F(Extract, CorpusArchivesExtractAsSevenZipDoes) {
  if (CorpusDir().empty()) GTEST_SKIP() << "no corpus at ../shared/corpus";
  if (SevenZip().empty()) GTEST_SKIP() << "neither 7zz nor 7z is installed";
  int compared = 0;
  for (const char* folder : {"zip", "rar4", "rar5", "cab", "7z", "tar", "iso"}) {
    for (const CorpusArchive& a : LoadCorpus(folder)) {
      SCOPED_TRACE(a.name);
      std::vector<std::string> files;
      for (std::string line : a.expected) {
        if (line.ends_with("/") || !IsValidUtf8(line)) continue;
        std::replace(line.begin(), line.end(), '/', '\\');
        files.push_back(line);
      }
      fs::remove_all(dest_);
      fs::create_directory(dest_);
      const std::string reference = dir_.Path() + "/reference";
      fs::remove_all(reference);
      const std::vector<std::string> before = OutsideDest();
      const std::vector<ExtractOutcome> outcomes = Run(a.path, files);
      EXPECT_EQ(OutsideDest(), before);
      const bool clean = !a.toolsReject && a.features.find("damaged") == std::string::npos &&
                         a.features.find("multi-volume") == std::string::npos &&
                         a.features.find("peers-disagree") == std::string::npos &&
                         a.features.find("tool-errors") == std::string::npos;
      // ZIP and tar are checked against their tools' inputs above; 7-Zip is the independent
      // reference for the kinds made by tools we don't have.
      const std::string kind = folder;
      if (!clean || kind == "zip" || kind == "tar") continue;
      // A 7-Zip without the RAR codec (p7zip-full) writes empty files and fails: nothing to
      // compare with then.
      if (RunCommand(SevenZip() + " x -y -bso0 -bse0 -bsp0 -p- -o'" + reference + "' '" + a.path +
                     "' >/dev/null 2>&1") != 0) {
        continue;
      }
      for (const ExtractOutcome& o : outcomes) {
        if (o.status != S::kExtracted || fs::is_directory(o.path)) continue;
        std::string relative = o.path.substr(dest_.size() + 1);
        const std::string theirs = reference + "/" + relative;
        if (!fs::is_regular_file(theirs)) continue;
        EXPECT_TRUE(HoldsBytes(o.path, ReadFile(theirs)));
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 50);
}

// ---------------------------------------------------------------------------------------------
// Folders of its own: the private temporary one and fresh per-archive ones.

TEST(PrivateTempFolder, IsPrivateAndGoesWithEverythingInIt) {
  TempDir runtime;
  ::chmod(runtime.Path().c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  TempDir outside;
  const std::string victim = outside.Write("victim.txt", "safe");
  std::string path;
  {
    PrivateTempFolder folder;
    std::string error;
    ASSERT_TRUE(folder.Create(&error)) << error;
    path = folder.Path();
    EXPECT_TRUE(path.starts_with(runtime.Path() + "/orvalen-")) << path;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700U);
    const std::optional<std::string> one = folder.NewSubfolder(&error);
    const std::optional<std::string> two = folder.NewSubfolder(&error);
    ASSERT_TRUE(one && two) << error;
    EXPECT_NE(*one, *two);
    // A deep tree, a link out of it and a folder without permissions: all go, the link's
    // target stays.
    std::string deep = *one;
    for (int i = 0; i < 100; ++i) deep += "/d";
    fs::create_directories(deep);
    WriteBytes(deep + "/leaf.txt", "leaf");
    Symlink(outside.Path(), *two + "/out");
    Symlink(victim, *two + "/victim-link");
    EXPECT_TRUE(folder.Remove(&error)) << error;
    EXPECT_FALSE(folder.Exists());
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(ReadFile(victim), "safe");
  ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(PrivateTempFolder, SharedRuntimeFolderIsNotUsed) {
  TempDir runtime;
  ::chmod(runtime.Path().c_str(), 0777);
  ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  PrivateTempFolder folder;
  std::string error;
  ASSERT_TRUE(folder.Create(&error)) << error;
  EXPECT_TRUE(folder.Path().starts_with("/tmp/orvalen-")) << folder.Path();
  ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(MakeFreshFolder, TakesTheNextFreeName) {
  TempDir dir;
  dir.Write("a (2)", "a file takes the name too");
  std::string error;
  EXPECT_EQ(MakeFreshFolder(dir.Path(), "a", &error), "a");
  EXPECT_EQ(MakeFreshFolder(dir.Path(), "a", &error), "a (3)");
  EXPECT_EQ(MakeFreshFolder(dir.Path(), "a", &error), "a (4)");
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>({"a (2)", "a (3)/", "a (4)/", "a/"}));
  for (const char* bad : {"", ".", "..", "x/y"}) {
    EXPECT_EQ(MakeFreshFolder(dir.Path(), bad, &error), std::nullopt) << bad;
  }
  EXPECT_EQ(MakeFreshFolder(dir.Path() + "/missing", "a", &error), std::nullopt);
}

TEST(FoldCase, LowersLettersAndKeepsOtherBytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ReadMe.TXT", "readme.txt"},
      {"ÄÖÜ", "äöü"},
      {"ΣΟΦΙΑ", "σοφια"},
      {"Кириллица", "кириллица"},
      {"文档", "文档"},
      {"A\xFF"
       "B\xC3",
       "a\xFF"
       "b\xC3"},
  };
  for (const auto& [text, folded] : cases) EXPECT_EQ(FoldCase(text), folded) << text;
}

}  // namespace
}  // namespace orvalen::test
