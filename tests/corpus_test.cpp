#include <gtest/gtest.h>

#include "tests/support/corpus.h"

namespace orvalen::test {
namespace {

TEST(Corpus, ZipArchivesListTheirExpectedEntries) {
  CheckCorpusFolder("zip", ListZipMatches);
}

}  // namespace
}  // namespace orvalen::test
