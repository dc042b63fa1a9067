#include <gtest/gtest.h>

#include "tests/support/corpus.h"

namespace orvalen::test {
namespace {

TEST(Corpus, ZipArchivesListTheirExpectedEntries) {
  CheckCorpusFolder("zip", ListZipMatches);
}

// ZIP files under the names of documents and packages: their own kind, the ZIP reader's lists.
TEST(Corpus, ZipFamilyFilesAreTheirOwnKindAndListTheirExpectedEntries) {
  for (const CorpusArchive& archive : LoadCorpus("zipfamily")) {
    EXPECT_EQ(DetectArchiveKind(archive.path), ArchiveKind::kZipFamily) << archive.name;
  }
  CheckCorpusFolder("zipfamily", FindKind(ArchiveKind::kZipFamily)->reader);
}

}  // namespace
}  // namespace orvalen::test
