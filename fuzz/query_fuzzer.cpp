// The run's matchers beyond the default glob against plain definitions. Input: a byte of options
// (1: regular expression, 2: whole path, 4: case-sensitive), the pattern, a zero byte, a name.
#include <re2/re2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/glob.h"
#include "core/query.h"
#include "core/regex.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/reference_match.h"

namespace {

using namespace orvalen;

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Expressions whose ASCII-only folding must agree with RE2's own on ASCII names: no flags, no
// Unicode classes, no characters given by number (any of which may name non-ASCII letters).
bool FoldsLikeRe2(std::string_view regex) {
  if (!IsAscii(regex) || regex.find("(?") != std::string_view::npos) return false;
  for (std::size_t i = 0; i + 1 < regex.size(); ++i) {
    if (regex[i] != '\\') continue;
    const char e = regex[i + 1];
    if (e == 'p' || e == 'P' || e == 'x' || e == 'C' || (e >= '0' && e <= '7')) return false;
    ++i;
  }
  return true;
}

void CheckGlobs(std::string_view pattern, std::string_view name, bool caseSensitive,
                std::string_view input) {
  const bool named =
      NameGlob(pattern, caseSensitive).Matches(name) ==
      test::ReferenceMatch(caseSensitive ? std::string(pattern) : AsciiLowered(pattern),
                           caseSensitive ? std::string(name) : AsciiLowered(name));
  if (!named) fuzz::Fail("NameGlob differs from the definition", input);
  const PathGlob glob(pattern, caseSensitive, '\\');
  const bool matches = glob.Matches(name);
  if (matches != test::ReferencePathMatch(pattern, name, caseSensitive, '\\')) {
    fuzz::Fail("PathGlob differs from the definition", input);
  }
  std::string slashed(name);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  if (matches && !glob.EndMatches(slashed))
    fuzz::Fail("PathGlob's end check refused a match", input);
}

void CheckRegex(std::string_view pattern, std::string_view given, bool wholePath,
                bool caseSensitive, std::string_view input) {
  // Whole paths come with "\\" between components and never a "/", as the collector leaves them.
  std::string tidy(given);
  if (wholePath) std::replace(tidy.begin(), tidy.end(), '/', '\\');
  const std::string_view name = tidy;
  RE2::Options options;
  options.set_log_errors(false);
  const re2::StringPiece written(pattern.data(), pattern.size());
  const RE2 asWritten(written, options);
  std::string error;
  const auto matcher = RegexMatcher::Compile(pattern, wholePath, caseSensitive, &error);
  if (asWritten.ok() != (matcher != nullptr)) fuzz::Fail("RE2 and the matcher disagree", input);
  if (!matcher) return;
  // The rewritten expression is one RE2 takes, and the literal text never changes an answer.
  const RegexPlan plan = PlanRegex(pattern, wholePath, caseSensitive);
  const RE2 rewritten(plan.regex, options);
  if (!rewritten.ok()) fuzz::Fail("a rewritten expression does not compile", input);
  // A whole path reaches RE2 with "/" between its components.
  std::string slashed(name);
  if (wholePath) std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const bool found = matcher->Matches(name);
  if (found && wholePath && !matcher->EndMatches(given)) {
    fuzz::Fail("the end check refused a match", input);
  }
  if (found != RE2::PartialMatch(slashed, rewritten)) {
    fuzz::Fail("the literal text changed RE2's answer", input);
  }
  // On ASCII, ASCII folding is RE2's folding; with no backslash anywhere, "/" is the separator.
  if (!wholePath && !caseSensitive && IsAscii(name) && FoldsLikeRe2(pattern)) {
    options.set_case_sensitive(false);
    if (found != RE2::PartialMatch(slashed, RE2(written, options))) {
      fuzz::Fail("ASCII folding differs from RE2's", input);
    }
  }
  if (wholePath && caseSensitive && pattern.find('\\') == std::string_view::npos &&
      given.find('/') == std::string_view::npos && found != RE2::PartialMatch(slashed, asWritten)) {
    fuzz::Fail("a slash is not the separator", input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto flags = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t zero = input.find('\0');
  const std::string_view pattern = input.substr(0, zero);
  const std::string_view name =
      zero == std::string_view::npos ? std::string_view{} : input.substr(zero + 1);
  const bool wholePath = (flags & 2) != 0;
  const bool caseSensitive = (flags & 4) != 0;
  if ((flags & 1) != 0) {
    CheckRegex(pattern, name, wholePath, caseSensitive, input);
  } else {
    CheckGlobs(pattern, name, caseSensitive, input);
  }
  return 0;
}
