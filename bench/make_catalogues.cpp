// Builds the two ZIPs that bench/folders.sh times folder searches on, each with a central
// directory of at least 16 MiB (stored entries, no data), from a fixed seed:
//
//   tree/tree.zip  a tree as archives hold one: 4,000 folders up to eight deep, most of them
//                  holding files, the entries of one folder together
//   deep/deep.zip  entries whose deep paths share nothing: 48 folders of six random letters
//                  above every file, each folder met once
//
// Beside them, catalogues.txt gives per set the number of files and of distinct folders, which
// `orvalen-find '*'` and `orvalen-find -d '*'` must list before anything is timed.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/zip_builder.h"

namespace orvalen::bench {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kSeed = 0xF01DE25ULL;
constexpr std::size_t kCatalogueBytes = 16U << 20;
constexpr std::size_t kCdFixedBytes = 46;  // a central directory record without its name
constexpr std::size_t kTreeFolders = 4000;
constexpr std::size_t kTreeDepth = 8;
constexpr std::size_t kDeepLevels = 48;

// xorshift64*: the same sequence on every machine.
class Random {
 public:
  std::uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

 private:
  std::uint64_t state_ = kSeed;
};

const char* const kWords[] = {"src",    "docs",   "data",    "images", "lib",    "include",
                              "test",   "assets", "build",   "config", "notes",  "reports",
                              "photos", "music",  "tools",   "vendor", "old",    "new",
                              "drafts", "2023",   "archive", "web",    "static", "module"};
const char* const kExtensions[] = {".txt", ".c", ".h", ".png", ".md", ".json", ".pdf", ".log"};

struct Catalogue {
  std::vector<test::ZipEntry> entries;
  std::size_t cdBytes = 0;
  std::set<std::string> folders;

  void Add(const std::string& path) {
    entries.emplace_back(path);
    cdBytes += kCdFixedBytes + path.size();
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      folders.insert(path.substr(0, slash));
    }
  }
};

Catalogue Tree(Random& random) {
  std::vector<std::string> folders = {""};
  std::vector<std::size_t> depth = {0};
  while (folders.size() < kTreeFolders) {
    std::size_t parent = random.Below(folders.size());
    if (depth[parent] >= kTreeDepth) parent = 0;
    folders.push_back(folders[parent] + kWords[random.Below(std::size(kWords))] + "_" +
                      std::to_string(folders.size()) + "/");
    depth.push_back(depth[parent] + 1);
  }
  Catalogue c;
  for (std::size_t n = 0; c.cdBytes < kCatalogueBytes; ++n) {
    const std::string& folder = folders[1 + n / 50 % (folders.size() - 1)];
    c.Add(folder + kWords[random.Below(std::size(kWords))] + "_" + std::to_string(n) +
          kExtensions[random.Below(std::size(kExtensions))]);
  }
  return c;
}

Catalogue Deep(Random& random) {
  Catalogue c;
  for (std::size_t n = 0; c.cdBytes < kCatalogueBytes; ++n) {
    std::string path;
    for (std::size_t level = 0; level < kDeepLevels; ++level) {
      for (int k = 0; k < 6; ++k) path += static_cast<char>('a' + random.Below(26));
      path += '/';
    }
    c.Add(path + "file_" + std::to_string(n) + kExtensions[random.Below(std::size(kExtensions))]);
  }
  return c;
}

}  // namespace

}  // namespace orvalen::bench

int main(int argc, char** argv) {
  using namespace orvalen::bench;
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_catalogues FOLDER\n");
    return 2;
  }
  const fs::path root = argv[1];
  Random random;
  std::ofstream counts(root / "catalogues.txt");
  for (const char* set : {"tree", "deep"}) {
    const Catalogue c = std::string(set) == "tree" ? Tree(random) : Deep(random);
    orvalen::test::ZipLayout layout;
    layout.zip64 = true;
    fs::create_directories(root / set);
    std::ofstream(root / set / (std::string(set) + ".zip"), std::ios::binary)
        << orvalen::test::BuildZip(c.entries, layout);
    counts << set << ' ' << c.entries.size() << ' ' << c.folders.size() << ' ' << c.cdBytes << '\n';
  }
  return counts ? 0 : 1;
}
