// Builds the benchmark corpus in one folder: a tree of many ZIPs among ten times as many other
// files, one ZIP of 200,000 entries (ZIP64), cabinets made by gcab, ACE and RAR archives, a tree
// of 7z archives made by 7-Zip and one of .tar.gz archives made by tar. A fixed seed and fixed
// file times give the same entries on every run; the scale factor multiplies every count.
//
// Beside the archives it writes expected/<set>.tsv: the archive path and the "/"-separated entry
// path of every file entry whose last component matches *.txt (ASCII case ignored), the answer
// every lister timed by bench/run.sh has to give.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "readers/crc32.h"
#include "tests/ace_builder.h"
#include "tests/rar_builder.h"
#include "tests/zip_builder.h"

namespace orvalen::bench {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kSeed = 0x0A7A1E2024ULL;
// Raised whenever a change makes other bytes, so bench/run.sh makes the corpus again.
constexpr int kCorpusVersion = 3;
// Every file gcab packs carries this time, so its cabinets come out the same on every run.
constexpr std::time_t kFixedTime = 1700000000;  // 2023-11-14

constexpr std::size_t kZipArchives = 3000;
constexpr std::size_t kTreeFolders = 300;
constexpr std::size_t kOtherFilesPerZip = 10;
constexpr std::size_t kBigZipEntries = 200000;
constexpr std::size_t kCabinets = 300;
constexpr std::size_t kAceArchives = 300;
constexpr std::size_t kRarArchives = 300;
constexpr std::size_t kSetFolders = 30;  // folders holding each set of cabinets, ACE or RAR
constexpr std::size_t kSevenZipArchives = 1000;
constexpr std::size_t kSevenZipFolders = 100;
constexpr std::size_t kTarGzArchives = 60;
// The many-small set (made only when asked for): archives of a few entries each.
constexpr std::size_t kSmallArchives = 50000;
constexpr std::size_t kSmallFolders = 500;
constexpr std::size_t kMinSmallEntries = 2;
constexpr std::size_t kMaxSmallEntries = 5;
// The .tar.gz set holds larger files: listing it means decompressing it, which is what it times.
constexpr std::size_t kMaxTarGzEntryData = 65535;
constexpr std::size_t kMinEntries = 20;
constexpr std::size_t kMaxEntries = 200;
constexpr std::size_t kMaxEntryData = 1023;
constexpr std::size_t kMaxOtherFile = 4095;

constexpr std::uint16_t kZipMethodStored = 0;
constexpr std::uint16_t kZipMethodDeflated = 8;
constexpr std::uint16_t kZipFlagUtf8 = 0x0800;
constexpr std::uint8_t kHostMsDos = 0;
constexpr std::uint8_t kHostUnix = 3;
constexpr std::uint32_t kUnixFile = 0100644U << 16;
constexpr std::uint32_t kUnixFolder = (040755U << 16) | 0x10U;
constexpr std::uint32_t kDosFile = 0x20;
constexpr std::uint32_t kDosFolder = 0x10;

// splitmix64, written out so the corpus depends on no library's choice of distribution.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  std::size_t Between(std::size_t low, std::size_t high) { return low + Below(high - low + 1); }
  bool Percent(std::size_t p) { return Below(100) < p; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }

  // Text-like bytes: letters, digits, blanks and line ends.
  std::string Text(std::size_t n) {
    static constexpr std::string_view kAlphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789    ..,,\n\n";
    std::string out(n, ' ');
    for (std::size_t i = 0; i < n; i += 8) {
      std::uint64_t bits = Next();
      for (std::size_t k = i; k < n && k < i + 8; ++k, bits >>= 8) {
        out[k] = kAlphabet[(bits & 0xFF) % kAlphabet.size()];
      }
    }
    return out;
  }

 private:
  std::uint64_t state_;
};

const std::vector<std::string> kFolderWords = {
    "src",      "docs",          "data",     "images",  "lib",      "include", "test",
    "assets",   "build",         "config",   "scripts", "notes",    "backup",  "reports",
    "photos",   "music",         "tools",    "vendor",  "资料",     "文档",    "报告",
    "2019",     "2021",          "2023",     "old",     "new",      "misc",    "drafts",
    "Projects", "Meeting Notes", "src/main", "web/js",  "Old Stuff"};
const std::vector<std::string> kStems = {
    "readme",  "notes",  "main",    "index",    "report",  "summary", "todo",  "changelog",
    "LICENSE", "data",   "log",     "config",   "setup",   "install", "draft", "letter",
    "invoice", "photo",  "scan",    "table",    "list",    "memo",    "说明",  "会议记录",
    "plan",    "budget", "chapter", "appendix", "Read Me", "model",   "frame", "util"};
// Weighted: a name appears as often as it is listed.
const std::vector<std::string> kExtensions = {
    ".txt",  ".txt", ".txt",  ".txt", ".txt", ".txt",     ".txt",  ".txt",  ".TXT", ".Txt",
    ".c",    ".c",   ".h",    ".h",   ".cpp", ".cpp",     ".py",   ".py",   ".md",  ".md",
    ".html", ".xml", ".json", ".csv", ".csv", ".png",     ".png",  ".png",  ".jpg", ".jpg",
    ".jpg",  ".gif", ".pdf",  ".pdf", ".doc", ".xls",     ".dat",  ".dat",  ".bin", ".log",
    ".log",  ".ini", "",      "",     ".bak", ".txt.bak", ".text", ".txtx", ".tx"};

std::size_t Scaled(std::size_t count, double scale) {
  const double scaled = std::round(static_cast<double>(count) * scale);
  return scaled < 1 ? 1 : static_cast<std::size_t>(scaled);
}

bool IsTxt(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.size() < 4) return false;
  const std::string_view ext = last.substr(last.size() - 4);
  return ext[0] == '.' && (ext[1] | 0x20) == 't' && (ext[2] | 0x20) == 'x' &&
         (ext[3] | 0x20) == 't';
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// A word from the list; only an ASCII one when asked.
const std::string& Word(Random& random, const std::vector<std::string>& words, bool asciiOnly) {
  for (;;) {
    const std::string& word = random.Pick(words);
    if (!asciiOnly || IsAscii(word)) return word;
  }
}

std::string FileName(Random& random, std::size_t serial, bool asciiOnly = false) {
  std::string name = Word(random, kStems, asciiOnly);
  switch (random.Below(4)) {
    case 0:
      break;
    case 1:
      name += "-" + std::to_string(serial);
      break;
    case 2:
      name += "_" + std::to_string(random.Below(1000));
      break;
    default:
      name += " " + std::to_string(serial % 100);
      break;
  }
  return name + random.Pick(kExtensions);
}

// A few folder paths below one another and beside one another, as inside a real archive.
std::vector<std::string> InnerFolders(Random& random, bool asciiOnly) {
  std::vector<std::string> folders;
  const std::size_t count = random.Between(1, 12);
  for (std::size_t i = 0; i < count; ++i) {
    std::string folder = Word(random, kFolderWords, asciiOnly);
    if (!folders.empty() && random.Percent(60)) folder = random.Pick(folders) + "/" + folder;
    folders.push_back(folder);
  }
  return folders;
}

struct Entry {
  std::string path;  // "/" between components
  std::string data;
  bool folder = false;
};

// 20 to 200 files in a few folders, each path once; folder entries for every folder first when
// asked, the way zip -r stores them.
std::vector<Entry> ArchiveEntries(Random& random, bool folderEntries, bool asciiOnly,
                                  std::size_t maxData = kMaxEntryData) {
  const std::vector<std::string> folders = InnerFolders(random, asciiOnly);
  std::vector<Entry> entries;
  // Every folder and its ancestors, so no file takes a folder's path (it could not be unpacked).
  std::set<std::string> seen;
  for (const std::string& folder : folders) {
    for (std::size_t cut = folder.find('/');; cut = folder.find('/', cut + 1)) {
      const std::string part = folder.substr(0, cut);
      if (seen.insert(part).second && folderEntries) entries.push_back({part, {}, true});
      if (cut == std::string::npos) break;
    }
  }
  const std::size_t files = random.Between(kMinEntries, kMaxEntries);
  for (std::size_t added = 0, serial = 0; added < files; ++serial) {
    std::string path = FileName(random, serial, asciiOnly);
    if (random.Percent(80)) path = random.Pick(folders) + "/" + path;
    if (!seen.insert(path).second) continue;
    entries.push_back({path, random.Text(random.Between(0, maxData)), false});
    ++added;
  }
  return entries;
}

// A deflate stream of stored blocks: valid for every inflater, and cheap to make.
std::string DeflateStored(std::string_view raw) {
  constexpr std::size_t kMaxBlock = 65535;
  test::Bytes out;
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(kMaxBlock, raw.size() - at);
    const bool last = at + n == raw.size();
    out.U8(last ? 1 : 0).U16(n).U16(~n & 0xFFFF).Raw(raw.substr(at, n));
    at += n;
  } while (at < raw.size());
  return out.Str();
}

std::uint32_t DosDateTime(Random& random) {
  const std::uint32_t year = static_cast<std::uint32_t>(random.Between(2008, 2024)) - 1980;
  const auto month = static_cast<std::uint32_t>(random.Between(1, 12));
  const auto day = static_cast<std::uint32_t>(random.Between(1, 28));
  const auto hour = static_cast<std::uint32_t>(random.Below(24));
  const auto minute = static_cast<std::uint32_t>(random.Below(60));
  const auto seconds = static_cast<std::uint32_t>(random.Below(30));
  const std::uint32_t date = (year << 9) | (month << 5) | day;
  return ((date << 16) | (hour << 11) | (minute << 5) | seconds);
}

test::ZipEntry ZipEntryFor(Random& random, const Entry& entry, bool stored, bool unixHost) {
  const std::string name = entry.folder ? entry.path + "/" : entry.path;
  const std::uint16_t flags = IsAscii(name) ? 0 : kZipFlagUtf8;
  const std::uint32_t external =
      unixHost ? (entry.folder ? kUnixFolder : kUnixFile) : (entry.folder ? kDosFolder : kDosFile);
  test::ZipEntry zip(name, flags, unixHost ? kHostUnix : kHostMsDos, external);
  zip.dosDateTime = DosDateTime(random);
  if (!entry.folder) {
    zip.crc = Crc32(entry.data);
    zip.size = static_cast<std::uint32_t>(entry.data.size());
    zip.method = stored ? kZipMethodStored : kZipMethodDeflated;
    zip.packed = stored ? entry.data : DeflateStored(entry.data);
  }
  return zip;
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make_corpus: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

class Expected {
 public:
  explicit Expected(const fs::path& path) : out_(path, std::ios::binary | std::ios::trunc) {}
  void Add(const std::string& archive, const Entry& entry) {
    if (!entry.folder && IsTxt(entry.path)) out_ << archive << '\t' << entry.path << '\n';
  }

 private:
  std::ofstream out_;
};

// Folders below root, each below an earlier one (or root), at most eight deep.
std::vector<std::string> FolderTree(Random& random, const std::string& root, std::size_t count) {
  std::vector<std::string> folders = {root};
  std::vector<std::size_t> depth = {0};
  for (std::size_t i = 1; i <= count; ++i) {
    std::size_t parent = random.Below(folders.size());
    if (depth[parent] >= 8) parent = 0;
    std::string word = random.Pick(kFolderWords);
    for (char& c : word) {
      if (c == '/') c = '-';
    }
    folders.push_back(folders[parent] + "/" + word + "-" + std::to_string(i));
    depth.push_back(depth[parent] + 1);
  }
  return folders;
}

void MakeFolders(const fs::path& base, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) fs::create_directories(base / folder);
}

struct Totals {
  std::size_t archives = 0;
  std::size_t entries = 0;
  std::size_t others = 0;
  std::uint64_t bytes = 0;
};

Totals MakeZipTree(const fs::path& base, double scale, Random& random) {
  const std::vector<std::string> folders = FolderTree(random, "zips", Scaled(kTreeFolders, scale));
  MakeFolders(base, folders);
  Expected expected(base / "expected" / "zips.tsv");
  Totals totals;
  const std::size_t archives = Scaled(kZipArchives, scale);
  for (std::size_t i = 0; i < archives; ++i) {
    const bool folderEntries = random.Percent(30);
    const bool stored = random.Percent(25);
    const bool unixHost = random.Percent(60);
    const std::string path = random.Pick(folders) + "/" + random.Pick(kStems) + "-" +
                             std::to_string(i) + (random.Percent(10) ? ".ZIP" : ".zip");
    std::vector<test::ZipEntry> zipEntries;
    // UTF-8 names only where the host is Unix: unzip -Z reads names from a FAT host as OEM
    // text even when they are flagged UTF-8, and every lister has to give the same answer.
    for (const Entry& entry : ArchiveEntries(random, folderEntries, !unixHost)) {
      zipEntries.push_back(ZipEntryFor(random, entry, stored, unixHost));
      expected.Add(path, entry);
      ++totals.entries;
    }
    const std::string bytes = test::BuildZip(zipEntries);
    WriteFile(base / path, bytes);
    ++totals.archives;
    totals.bytes += bytes.size();
  }
  // Ten other files for every archive, some of them *.txt on disk, which are no hits.
  for (std::size_t i = 0; i < archives * kOtherFilesPerZip; ++i) {
    const std::string path = random.Pick(folders) + "/" + FileName(random, i);
    WriteFile(base / path, random.Text(random.Between(0, kMaxOtherFile)));
    ++totals.others;
  }
  return totals;
}

// Many small ZIPs, a few entries each, in a tree of folders, and nothing else: how a tool grows
// with the number of archives rather than entries.
Totals MakeSmallZips(const fs::path& base, double scale, Random& random) {
  const std::vector<std::string> folders =
      FolderTree(random, "small", Scaled(kSmallFolders, scale));
  MakeFolders(base, folders);
  Expected expected(base / "expected" / "small.tsv");
  Totals totals;
  const std::size_t archives = Scaled(kSmallArchives, scale);
  for (std::size_t i = 0; i < archives; ++i) {
    const std::string path =
        random.Pick(folders) + "/" + random.Pick(kStems) + "-" + std::to_string(i) + ".zip";
    std::vector<test::ZipEntry> zipEntries;
    const std::size_t count = random.Between(kMinSmallEntries, kMaxSmallEntries);
    for (std::size_t e = 0; e < count; ++e) {
      const Entry entry{random.Pick(kStems) + "-" + std::to_string(e) + random.Pick(kExtensions),
                        random.Text(random.Between(0, 200)), false};
      zipEntries.push_back(ZipEntryFor(random, entry, true, true));
      expected.Add(path, entry);
      ++totals.entries;
    }
    const std::string bytes = test::BuildZip(zipEntries);
    WriteFile(base / path, bytes);
    ++totals.archives;
    totals.bytes += bytes.size();
  }
  return totals;
}

Totals MakeBigZip(const fs::path& base, double scale, Random& random) {
  fs::create_directories(base / "big");
  const std::string path = "big/huge.zip";
  Expected expected(base / "expected" / "big.tsv");
  const std::size_t count = Scaled(kBigZipEntries, scale);
  const std::size_t folderCount = std::max<std::size_t>(1, count / 100);
  std::vector<test::ZipEntry> zipEntries;
  zipEntries.reserve(count);
  std::vector<std::string> folders;
  for (std::size_t f = 0; f < folderCount; ++f) {
    const std::string top = "dataset/part-" + std::to_string(f / 20);
    std::string folder = top + "/" + random.Pick(kFolderWords) + "-" + std::to_string(f);
    if (f % 20 == 0) {
      const Entry topEntry{top, {}, true};
      zipEntries.push_back(ZipEntryFor(random, topEntry, false, true));
    }
    const Entry entry{folder, {}, true};
    zipEntries.push_back(ZipEntryFor(random, entry, false, true));
    folders.push_back(std::move(folder));
  }
  for (std::size_t i = 0; zipEntries.size() < count; ++i) {
    const Entry entry{folders[i % folders.size()] + "/" + random.Pick(kStems) + "-" +
                          std::to_string(i) + random.Pick(kExtensions),
                      random.Text(random.Between(0, kMaxEntryData)), false};
    zipEntries.push_back(ZipEntryFor(random, entry, random.Percent(10), true));
    expected.Add(path, entry);
  }
  test::ZipLayout layout;
  layout.zip64 = true;
  const std::string bytes = test::BuildZip(zipEntries, layout);
  WriteFile(base / path, bytes);
  return {1, zipEntries.size(), 0, bytes.size()};
}

// Runs a program found on the PATH in folder, with its output thrown away; true when it exits 0.
bool RunIn(const fs::path& folder, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(126);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void SetFixedTime(const fs::path& path) {
  const struct timespec times[2] = {{kFixedTime, 0}, {kFixedTime, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Packs the entries with a program run in a staging folder, which it empties first: the files
// carry one fixed time. The program is given each entry's path (folders too, when the entries
// hold them), or "." for the whole folder when it is to find them itself.
bool PackStaged(const fs::path& stage, const std::vector<Entry>& entries,
                std::vector<std::string> args, bool wholeFolder = false) {
  fs::remove_all(stage);
  fs::create_directories(stage);
  for (const Entry& entry : entries) {
    const fs::path file = stage / entry.path;
    if (entry.folder) {
      fs::create_directories(file);
    } else {
      fs::create_directories(file.parent_path());
      WriteFile(file, entry.data);
      SetFixedTime(file);
    }
    if (!wholeFolder) args.push_back(entry.path);
  }
  if (wholeFolder) args.push_back(".");
  return RunIn(stage, args);
}

// A set of archives that a program packs from a staging folder, spread over a tree of folders.
struct ToolSet {
  std::string root;      // the tree's top folder
  std::string expected;  // the name of its list of hits
  std::size_t folders = 0;
  std::size_t archives = 0;
  std::string extension;  // and, one time in otherPercent, the second spelling
  std::string otherExtension;
  std::size_t otherPercent = 10;
  // Chooses the entries and packs them into the archive at its absolute path; empty on failure.
  std::function<std::vector<Entry>(Random&, const fs::path& stage, const std::string& archive)>
      pack;
};

Totals MakeToolSet(const fs::path& base, Random& random, const ToolSet& set) {
  const std::vector<std::string> folders = FolderTree(random, set.root, set.folders);
  MakeFolders(base, folders);
  Expected expected(base / "expected" / set.expected);
  const fs::path stage = base / "stage";
  Totals totals;
  for (std::size_t i = 0; i < set.archives; ++i) {
    const std::string path =
        random.Pick(folders) + "/" + random.Pick(kStems) + "-" + std::to_string(i) +
        (random.Percent(set.otherPercent) ? set.otherExtension : set.extension);
    const std::vector<Entry> entries = set.pack(random, stage, fs::absolute(base / path).string());
    if (entries.empty()) {
      std::fprintf(stderr, "make_corpus: could not pack %s\n", path.c_str());
      std::exit(1);
    }
    for (const Entry& entry : entries) {
      expected.Add(path, entry);
      ++totals.entries;
    }
    ++totals.archives;
    totals.bytes += fs::file_size(base / path);
  }
  fs::remove_all(stage);
  return totals;
}

Totals MakeCabinets(const fs::path& base, double scale, Random& random) {
  ToolSet set{"cabs", "cabs.tsv", Scaled(kSetFolders, scale), Scaled(kCabinets, scale),
              ".cab", ".CAB"};
  set.pack = [](Random& r, const fs::path& stage, const std::string& archive) {
    std::vector<std::string> args = {"gcab", "-c"};
    if (r.Percent(50)) args.push_back("-z");
    args.push_back(archive);
    std::vector<Entry> entries = ArchiveEntries(r, false, false);
    if (!PackStaged(stage, entries, args)) entries.clear();
    return entries;
  };
  return MakeToolSet(base, random, set);
}

Totals MakeAceArchives(const fs::path& base, double scale, Random& random) {
  const std::vector<std::string> folders = FolderTree(random, "ace", Scaled(kSetFolders, scale));
  MakeFolders(base, folders);
  Expected expected(base / "expected" / "ace.tsv");
  Totals totals;
  const std::size_t archives = Scaled(kAceArchives, scale);
  for (std::size_t i = 0; i < archives; ++i) {
    const std::string path = random.Pick(folders) + "/" + random.Pick(kStems) + "-" +
                             std::to_string(i) + (random.Percent(10) ? ".ACE" : ".ace");
    std::vector<std::string> parts;
    for (const Entry& entry : ArchiveEntries(random, random.Percent(30), false)) {
      std::string name = entry.path;
      for (char& c : name) {
        if (c == '/') c = '\\';
      }
      parts.push_back(entry.folder ? test::ace::Folder(name) : test::ace::File(name, entry.data));
      expected.Add(path, entry);
      ++totals.entries;
    }
    const std::string bytes = test::ace::Archive(parts);
    WriteFile(base / path, bytes);
    ++totals.archives;
    totals.bytes += bytes.size();
  }
  return totals;
}

// Half RAR 1.5-4 as made on Windows (ASCII names, "\\" between components), half RAR5 (UTF-8
// names, "/" between components).
Totals MakeRarArchives(const fs::path& base, double scale, Random& random) {
  const std::vector<std::string> folders = FolderTree(random, "rar", Scaled(kSetFolders, scale));
  MakeFolders(base, folders);
  Expected expected(base / "expected" / "rar.tsv");
  Totals totals;
  const std::size_t archives = Scaled(kRarArchives, scale);
  for (std::size_t i = 0; i < archives; ++i) {
    const std::string path = random.Pick(folders) + "/" + random.Pick(kStems) + "-" +
                             std::to_string(i) + (random.Percent(10) ? ".RAR" : ".rar");
    const bool rar5 = random.Percent(50);
    const std::vector<Entry> entries = ArchiveEntries(random, random.Percent(30), !rar5);
    std::string bytes;
    if (rar5) {
      test::rar::Rar5Builder rar;
      rar.Main();
      for (const Entry& entry : entries) {
        test::rar::Rar5File file = entry.folder ? test::rar::Folder5(entry.path)
                                                : test::rar::File5(entry.path, entry.data);
        // RAR writers give every file header a data area, empty or not; libarchive needs it.
        file.dataSize = entry.data.size();
        rar.File(file);
      }
      bytes = rar.End().Str();
    } else {
      test::rar::Rar4Builder rar;
      rar.Main();
      for (const Entry& entry : entries) {
        std::string name = entry.path;
        for (char& c : name) {
          if (c == '/') c = '\\';
        }
        rar.File(entry.folder ? test::rar::Folder4(name) : test::rar::File4(name, entry.data));
      }
      bytes = rar.End().Str();
    }
    for (const Entry& entry : entries) {
      expected.Add(path, entry);
      ++totals.entries;
    }
    WriteFile(base / path, bytes);
    ++totals.archives;
    totals.bytes += bytes.size();
  }
  return totals;
}

// 7-Zip archives made by 7z (p7zip) or 7zz as people use them: a folder given whole, its
// subfolders stored as entries; solid LZMA2, the tool's defaults.
Totals MakeSevenZipTree(const fs::path& base, double scale, Random& random) {
  ToolSet set{
      "sevenzip", "7z.tsv", Scaled(kSevenZipFolders, scale), Scaled(kSevenZipArchives, scale),
      ".7z",      ".7Z"};
  set.pack = [tool = std::string("7z")](Random& r, const fs::path& stage,
                                        const std::string& archive) mutable {
    std::vector<Entry> entries = ArchiveEntries(r, false, false);
    std::vector<std::string> command = {tool, "a", "-bd", "-y", archive};
    if (!PackStaged(stage, entries, command, true)) {
      // Not on the PATH: 7-Zip's own program has the other name.
      tool = tool == "7z" ? "7zz" : "7z";
      command[0] = tool;
      if (!PackStaged(stage, entries, command, true)) entries.clear();
    }
    return entries;
  };
  return MakeToolSet(base, random, set);
}

// Compressed tars made by GNU tar and gzip, larger than the other sets' archives.
Totals MakeTarGzTree(const fs::path& base, double scale, Random& random) {
  ToolSet set{
      "tgz",  "tgz.tsv", Scaled(kSetFolders, scale), Scaled(kTarGzArchives, scale), ".tar.gz",
      ".tgz", 20};
  set.pack = [](Random& r, const fs::path& stage, const std::string& archive) {
    std::vector<Entry> entries = ArchiveEntries(r, r.Percent(30), false, kMaxTarGzEntryData);
    const std::vector<std::string> command = {
        "tar", "--owner=0", "--group=0", "--numeric-owner", "--no-recursion", "-czf", archive};
    if (!PackStaged(stage, entries, command)) entries.clear();
    return entries;
  };
  return MakeToolSet(base, random, set);
}

int Usage() {
  std::fputs(
      "Usage: make_corpus [--scale S] [--sets SET,...] FOLDER\n"
      "       make_corpus [--scale S] [--sets SET,...] --stamp   (the first line "
      "FOLDER/corpus.txt\n"
      "       will have)\n"
      "SETs: zips big cabs ace rar 7z tgz (the default: all of them) and small\n",
      stderr);
  return 2;
}

// The sets made by default, in the order they are made; "small" only when asked for.
constexpr const char* kDefaultSets = "zips,big,cabs,ace,rar,7z,tgz";

std::string Stamp(double scale, const std::string& sets) {
  char text[64];
  std::snprintf(text, sizeof text, "corpus %d, scale %g", kCorpusVersion, scale);
  return sets == kDefaultSets ? text : std::string(text) + ", sets " + sets;
}

}  // namespace

int Run(int argc, char** argv) {
  double scale = 1.0;
  std::string folder;
  bool stampOnly = false;
  std::string sets = kDefaultSets;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--stamp") {
      stampOnly = true;
    } else if (arg == "--sets" && i + 1 < argc) {
      sets = argv[++i];
    } else if (arg == "--scale" && i + 1 < argc) {
      char* end = nullptr;
      scale = std::strtod(argv[++i], &end);
      if (*end != '\0' || !(scale > 0) || scale > 100) return Usage();
    } else if (folder.empty() && !arg.starts_with('-')) {
      folder = arg;
    } else {
      return Usage();
    }
  }
  if (stampOnly) {
    std::printf("%s\n", Stamp(scale, sets).c_str());
    return 0;
  }
  if (folder.empty()) return Usage();

  const fs::path base = folder;
  const auto wanted = [&sets](std::string_view set) {
    return ("," + sets + ",").find("," + std::string(set) + ",") != std::string::npos;
  };
  struct Part {
    const char* set;
    const char* folder;
  };
  const Part parts[] = {{"zips", "zips"}, {"big", "big"},     {"cabs", "cabs"}, {"ace", "ace"},
                        {"rar", "rar"},   {"7z", "sevenzip"}, {"tgz", "tgz"},   {"small", "small"}};
  for (const Part& part : parts) {
    if (wanted(part.set)) fs::remove_all(base / part.folder);
  }
  for (const char* part : {"stage", "corpus.txt"}) fs::remove_all(base / part);
  fs::create_directories(base / "expected");

  // One stream of numbers per set, so a change in one set leaves the others as they were.
  Random zipRandom(kSeed);
  Random bigRandom(kSeed + 1);
  Random cabRandom(kSeed + 2);
  Random aceRandom(kSeed + 3);
  Random rarRandom(kSeed + 4);
  Random sevenZipRandom(kSeed + 5);
  Random tarGzRandom(kSeed + 6);
  Random smallRandom(kSeed + 7);
  const Totals zips = wanted("zips") ? MakeZipTree(base, scale, zipRandom) : Totals{};
  const Totals big = wanted("big") ? MakeBigZip(base, scale, bigRandom) : Totals{};
  const Totals cabs = wanted("cabs") ? MakeCabinets(base, scale, cabRandom) : Totals{};
  const Totals ace = wanted("ace") ? MakeAceArchives(base, scale, aceRandom) : Totals{};
  const Totals rar = wanted("rar") ? MakeRarArchives(base, scale, rarRandom) : Totals{};
  const Totals sevenZip = wanted("7z") ? MakeSevenZipTree(base, scale, sevenZipRandom) : Totals{};
  const Totals tarGz = wanted("tgz") ? MakeTarGzTree(base, scale, tarGzRandom) : Totals{};
  const Totals small = wanted("small") ? MakeSmallZips(base, scale, smallRandom) : Totals{};

  // Written last: a corpus without it was cut short and is made again.
  std::ofstream stamp(base / "corpus.txt", std::ios::trunc);
  stamp << Stamp(scale, sets) << '\n';
  const auto line = [&stamp, &wanted](const char* set, const Totals& t, const char* what) {
    if (!wanted(set)) return;
    stamp << set << ": " << t.archives << ' ' << what << ", " << t.entries << " entries, "
          << t.bytes << " archive bytes";
    if (t.others > 0) stamp << ", " << t.others << " other files";
    stamp << '\n';
  };
  line("zips", zips, "ZIPs");
  line("big", big, "ZIP64");
  line("cabs", cabs, "cabinets (gcab)");
  line("ace", ace, "ACE archives");
  line("rar", rar, "RAR archives (half RAR 1.5-4, half RAR5)");
  line("7z", sevenZip, "7z archives (7-Zip's defaults)");
  line("tgz", tarGz, ".tar.gz archives (GNU tar, gzip)");
  line("small", small, "small ZIPs");
  return stamp ? 0 : 1;
}

}  // namespace orvalen::bench

int main(int argc, char** argv) {
  return orvalen::bench::Run(argc, argv);
}
