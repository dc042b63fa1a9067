// Lists arbitrary bytes as a RAR catalogue.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvalen::fuzz::FuzzReader(orvalen::ListRarMatches, data, size);
  return 0;
}
