// Every byte-built fixture, cut short at every length and with every byte damaged, read by its
// reader in both modes: each read returns, and what it returns is well formed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "readers/readers.h"
#include "tests/support/fixtures.h"
#include "tests/support/listing_checks.h"
#include "tests/support/memory_file.h"
#include "tests/support/test_support.h"

namespace orvalen::test {
namespace {

struct Lists {
  MatchList files;
  MatchList folders;
};

class Corruption : public ::testing::Test {
 protected:
  Lists Read(ReaderFn reader, const std::string& bytes) {
    const ArchiveFile file = memory_.Open(bytes);
    QuietHooks hooks;
    const NameGlobMatcher everything("*");
    return {reader(file, everything, false, hooks, DefaultNameEncoding()).matches,
            reader(file, everything, true, hooks, DefaultNameEncoding()).matches};
  }

  MemoryFile memory_;
};

bool IsPrefix(const MatchList& part, const MatchList& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

bool IsSubset(const MatchList& part, const MatchList& whole, const MatchList& more = {}) {
  return std::all_of(part.begin(), part.end(), [&](const std::string& p) {
    return std::find(whole.begin(), whole.end(), p) != whole.end() ||
           std::find(more.begin(), more.end(), p) != more.end();
  });
}

TEST_F(Corruption, FixturesListSomethingWhole) {
  // Guards the rest: a fixture its reader cannot list would make every cut trivially pass.
  for (const Fixture& f : AllFixtures()) {
    if (f.name.find("encrypted") != std::string::npos) continue;
    const Lists whole = Read(ReaderFor(f.kind), f.bytes);
    EXPECT_FALSE(whole.files.empty()) << f.name;
    EXPECT_EQ(ListingFault(whole.files, whole.folders, f.bytes.size()), "") << f.name;
  }
}

// The walks go forward, so a cut keeps the entries before it. A ZIP cut before its central
// directory is read from its local headers, which carry no folder attributes: its lists are
// then parts of the whole's, in any order, with stored folders possibly shown as files.
TEST_F(Corruption, EveryCutListsWhatLiesBeforeIt) {
  for (const Fixture& f : AllFixtures()) {
    const ReaderFn reader = ReaderFor(f.kind);
    const Lists whole = Read(reader, f.bytes);
    for (std::size_t length = 0; length < f.bytes.size(); ++length) {
      const Lists cut = Read(reader, f.bytes.substr(0, length));
      SCOPED_TRACE(f.name + " cut at " + std::to_string(length));
      ASSERT_EQ(ListingFault(cut.files, cut.folders, length), "");
      if (f.kind == ArchiveKind::kZip) {
        ASSERT_TRUE(IsSubset(cut.files, whole.files, whole.folders));
        ASSERT_TRUE(IsSubset(cut.folders, whole.folders));
      } else {
        ASSERT_TRUE(IsPrefix(cut.files, whole.files));
        ASSERT_TRUE(IsPrefix(cut.folders, whole.folders));
      }
    }
  }
}

// Every bit of every byte flipped, and every byte set to 0x00 and to 0xFF: sizes, counts,
// offsets, flags and signatures all take wrong and extreme values.
TEST_F(Corruption, EveryDamagedByteGivesWellFormedLists) {
  for (const Fixture& f : AllFixtures()) {
    const ReaderFn reader = ReaderFor(f.kind);
    for (std::size_t at = 0; at < f.bytes.size(); ++at) {
      std::vector<unsigned char> values = {0x00, 0xFF};
      for (int bit = 0; bit < 8; ++bit) {
        values.push_back(static_cast<unsigned char>(f.bytes[at] ^ (1 << bit)));
      }
      for (const unsigned char value : values) {
        std::string damaged = f.bytes;
        damaged[at] = static_cast<char>(value);
        const Lists lists = Read(reader, damaged);
        ASSERT_EQ(ListingFault(lists.files, lists.folders, damaged.size()), "")
            << f.name << " byte " << at << " set to " << int{value};
      }
    }
  }
}

}  // namespace
}  // namespace orvalen::test
