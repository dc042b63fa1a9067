#include <gtest/gtest.h>

#include "tests/support/corpus.h"

namespace orvalen::test {
namespace {

TEST(Corpus, ZipArchivesListTheirExpectedEntries) {
  CheckCorpusFolder("zip", ListZipMatches);
}

// Documents and packages in ZIP form (.epub, .docx, .jar...), one with a CP437 name.
TEST(Corpus, ZipFamilyArchivesListTheirExpectedEntries) {
  CheckCorpusFolder("zipfamily", ListZipMatches);
}

}  // namespace
}  // namespace orvalen::test
