// The wildcard matchers against the plain definition. Input: pattern, a zero byte, name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/pattern.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/reference_match.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvalen;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t zero = input.find('\0');
  const std::string_view pattern = input.substr(0, zero);
  const std::string_view name =
      zero == std::string_view::npos ? std::string_view{} : input.substr(zero + 1);

  if (MatchesPattern(pattern, name) != test::ReferenceMatch(pattern, name)) {
    fuzz::Fail("MatchesPattern differs from the definition", input);
  }
  // A prepared pattern answers as MatchesPattern on both sides lowercased.
  const std::string loweredName = AsciiLowered(name);
  if (NamePattern(pattern).Matches(name) !=
      test::ReferenceMatch(AsciiLowered(pattern), loweredName)) {
    fuzz::Fail("NamePattern differs from the definition", input);
  }
  return 0;
}
