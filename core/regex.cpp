#include "core/regex.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/text.h"

namespace orvalen {

namespace {

bool IsAsciiLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiAlnum(char32_t c) {
  return IsAsciiLetter(c) || (c >= '0' && c <= '9');
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendCodePoint(std::string& out, char32_t cp) {
  const auto byte = [&out](std::uint32_t v) { out += static_cast<char>(v & 0xFF); };
  if (cp < 0x80) {
    byte(cp);
  } else if (cp < 0x800) {
    byte(0xC0 | (cp >> 6));
    byte(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    byte(0xE0 | (cp >> 12));
    byte(0x80 | ((cp >> 6) & 0x3F));
    byte(0x80 | (cp & 0x3F));
  } else {
    byte(0xF0 | (cp >> 18));
    byte(0x80 | ((cp >> 12) & 0x3F));
    byte(0x80 | ((cp >> 6) & 0x3F));
    byte(0x80 | (cp & 0x3F));
  }
}

std::string HexEscape(char32_t cp) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), kDigits[cp & 0xF]);
    cp >>= 4;
  } while (cp != 0);
  return "\\x{" + digits + "}";
}

// One item of the expression's top level (outside every group), for the literal text that
// every match must hold.
struct TopItem {
  enum Kind { kLiteral, kOther, kStart, kEnd } kind;
  std::string bytes;  // a literal's UTF-8 bytes, ASCII-lowered when case is folded
};

// Walks an expression that RE2 accepts, writing it out again with the options applied and
// noting its top level. Syntax RE2 would reject never arrives here.
class Planner {
 public:
  Planner(std::string_view in, bool wholePath, bool fold)
      : in_(in), wholePath_(wholePath), fold_(fold) {}

  RegexPlan Run() {
    while (i_ < in_.size()) {
      const char c = in_[i_];
      switch (c) {
        case '\\':
          Escape();
          break;
        case '[':
          Class();
          break;
        case '(':
          Group();
          break;
        case ')':
          Copy(1);
          if (depth_ > 0) --depth_;
          break;
        case '|':
          Copy(1);
          alternation_ = alternation_ || depth_ == 0;
          break;
        case '*':
        case '+':
        case '?':
          Copy(1);
          Repeated();
          break;
        case '{':
          if (const std::size_t n = RepeatLength(); n > 0) {
            Copy(n);
            Repeated();
          } else {
            Copy(1);
            Top(TopItem::kLiteral, "{");
          }
          break;
        case '^':
          Copy(1);
          Top(TopItem::kStart);
          break;
        case '$':
          Copy(1);
          Top(TopItem::kEnd);
          break;
        case '.':
          Copy(1);
          Top(TopItem::kOther);
          break;
        default: {
          std::string_view source;
          const char32_t cp = ReadChar(&source);
          Literal(cp, source);
        }
      }
    }
    return Finish();
  }

 private:
  char Peek(std::size_t ahead = 0) const {
    return i_ + ahead < in_.size() ? in_[i_ + ahead] : '\0';
  }

  void Copy(std::size_t n) {
    out_.append(in_.substr(i_, n));
    i_ += n;
  }

  void Top(TopItem::Kind kind, std::string bytes = {}) {
    if (depth_ == 0) top_.push_back({kind, std::move(bytes)});
  }

  // A repetition applies to the item before it, which may then be absent or repeated.
  void Repeated() {
    if (depth_ == 0 && !top_.empty()) top_.back().kind = TopItem::kOther;
  }

  // The length of a repetition {n}, {n,} or {n,m} at i_; 0 when "{" is a literal there. The
  // numbers are read as RE2 reads them: no leading zero, and one that grows too big makes the
  // brace a literal.
  std::size_t RepeatLength() const {
    std::size_t j = i_ + 1;
    const auto isDigit = [this](std::size_t at) {
      return at < in_.size() && in_[at] >= '0' && in_[at] <= '9';
    };
    const auto number = [&] {
      if (!isDigit(j) || (in_[j] == '0' && isDigit(j + 1))) return false;
      for (long n = 0; isDigit(j); ++j) {
        if (n >= 100000000) return false;
        n = n * 10 + (in_[j] - '0');
      }
      return true;
    };
    if (!number()) return 0;
    if (j < in_.size() && in_[j] == ',') {
      ++j;
      if (j < in_.size() && in_[j] != '}' && !number()) return 0;
    }
    return j < in_.size() && in_[j] == '}' ? j + 1 - i_ : 0;
  }

  // One UTF-8 character of the expression, which RE2 has checked to be UTF-8.
  char32_t ReadChar(std::string_view* source) {
    const std::size_t n = CharLength(in_, i_);
    *source = in_.substr(i_, n);
    i_ += n;
    const auto lead = static_cast<unsigned char>((*source)[0]);
    if (n == 1) return lead;
    auto cp = static_cast<char32_t>(lead & (0x7F >> n));
    for (std::size_t k = 1; k < n; ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>((*source)[k]) & 0x3F);
    }
    return cp;
  }

  // The escape at i_ when it stands for one character (\x41, \101, \n, \.); nothing is read
  // when it is a class or an assertion (\d, \pL, \b, \A).
  std::optional<char32_t> ReadEscapedChar(std::string_view* source) {
    const std::size_t start = i_;
    const char e = Peek(1);
    char32_t cp = 0;
    if (e == 'x') {
      i_ += 2;
      const bool braced = Peek() == '{';
      if (braced) ++i_;
      for (int digits = 0; i_ < in_.size() && HexValue(in_[i_]) >= 0 && (braced || digits < 2);
           ++digits) {
        cp = cp * 16 + static_cast<char32_t>(HexValue(in_[i_++]));
      }
      if (braced && Peek() == '}') ++i_;
    } else if (e >= '0' && e <= '7') {
      ++i_;
      for (int digits = 0; digits < 3 && Peek() >= '0' && Peek() <= '7'; ++digits) {
        cp = cp * 8 + static_cast<char32_t>(in_[i_++] - '0');
      }
    } else if (const std::string_view controls = "aftnrv"; controls.find(e) != controls.npos) {
      static constexpr char32_t kControls[] = {7, 12, 9, 10, 13, 11};
      cp = kControls[controls.find(e)];
      i_ += 2;
    } else if (e != '\0' && static_cast<unsigned char>(e) < 0x80 &&
               !IsAsciiAlnum(static_cast<unsigned char>(e))) {
      cp = static_cast<unsigned char>(e);  // escaped punctuation is itself
      i_ += 2;
    } else {
      return std::nullopt;
    }
    *source = in_.substr(start, i_ - start);
    return cp;
  }

  // Reads a class escape or an assertion as written (\d, \pL, \p{Greek}, \b, \A ...); *kind is
  // the letter after the backslash.
  std::string_view ReadOtherEscape(char* kind) {
    const std::size_t start = i_;
    *kind = Peek(1);
    i_ = std::min(i_ + 2, in_.size());
    if (*kind == 'p' || *kind == 'P') {
      if (Peek() == '{') {
        const std::size_t close = in_.find('}', i_);
        i_ = close == std::string_view::npos ? in_.size() : close + 1;
      } else if (i_ < in_.size()) {
        i_ += CharLength(in_, i_);
      }
    }
    return in_.substr(start, i_ - start);
  }

  void Literal(char32_t cp, std::string_view source) {
    if (wholePath_ && (cp == '/' || cp == '\\')) {
      // RE2 sees the path with "/" between components; the literal text is tested before that.
      out_ += '/';
      Top(TopItem::kLiteral, "\\");
      return;
    }
    std::string bytes;
    AppendCodePoint(bytes, cp);
    if (fold_ && IsAsciiLetter(cp)) {
      const char lower = AsciiLower(static_cast<char>(cp));
      out_ += '[';
      out_ += lower;
      out_ += static_cast<char>(lower - 32);
      out_ += ']';
      bytes.assign(1, lower);
    } else {
      out_.append(source);
    }
    Top(TopItem::kLiteral, std::move(bytes));
  }

  void Escape() {
    const char e = Peek(1);
    if (e == 'Q') {
      // Literal text up to \E: each character is written out on its own, quoted.
      i_ += 2;
      while (i_ < in_.size() && !(Peek() == '\\' && Peek(1) == 'E')) {
        std::string_view source;
        const char32_t cp = ReadChar(&source);
        Literal(cp, RE2::QuoteMeta(re2::StringPiece(source.data(), source.size())));
      }
      if (i_ < in_.size()) i_ += 2;
      return;
    }
    std::string_view source;
    if (const std::optional<char32_t> cp = ReadEscapedChar(&source)) {
      Literal(*cp, source);
      return;
    }
    char kind = 0;
    out_.append(ReadOtherEscape(&kind));
    Top(kind == 'A' ? TopItem::kStart : kind == 'z' ? TopItem::kEnd : TopItem::kOther);
  }

  // Appends to a class the part of [lo, hi] inside [from, to], moved by delta.
  static void AddShifted(std::string& extra, char32_t lo, char32_t hi, char32_t from, char32_t to,
                         int delta) {
    const char32_t a = std::max(lo, from);
    const char32_t b = std::min(hi, to);
    if (a > b) return;
    extra += HexEscape(static_cast<char32_t>(static_cast<int>(a) + delta));
    extra += '-';
    extra += HexEscape(static_cast<char32_t>(static_cast<int>(b) + delta));
  }

  // A class item that is one character, or nothing (then a class escape such as \d is copied).
  std::optional<char32_t> ClassChar(std::string& body) {
    std::string_view source;
    if (Peek() == '\\') {
      const std::optional<char32_t> cp = ReadEscapedChar(&source);
      if (!cp) {
        char kind = 0;
        body.append(ReadOtherEscape(&kind));
        return std::nullopt;
      }
      body += source;
      return cp;
    }
    const char32_t cp = ReadChar(&source);
    // Escaped, so that the items appended to the class never read it as a range.
    body += cp == '-' ? std::string_view("\\-") : source;
    return cp;
  }

  void Class() {
    ++i_;
    const bool negated = Peek() == '^';
    if (negated) ++i_;
    std::string body;
    std::vector<std::pair<char32_t, char32_t>> ranges;
    for (bool first = true; i_ < in_.size(); first = false) {
      if (Peek() == ']' && !first) {
        ++i_;
        break;
      }
      if (Peek() == '[' && Peek(1) == ':') {
        const std::size_t close = in_.find(":]", i_ + 2);
        if (close != std::string_view::npos) {
          const std::string_view name = in_.substr(i_ + 2, close - i_ - 2);
          body.append(in_.substr(i_, close + 2 - i_));
          if (fold_ && (name == "upper" || name == "lower")) body += "[:alpha:]";
          i_ = close + 2;
          continue;
        }
      }
      const std::optional<char32_t> lo = ClassChar(body);
      if (!lo) continue;
      char32_t hi = *lo;
      if (Peek() == '-' && Peek(1) != ']' && i_ + 1 < in_.size()) {
        ++i_;
        body += '-';
        hi = ClassChar(body).value_or(*lo);
      }
      ranges.emplace_back(*lo, hi);
    }
    for (const auto& [lo, hi] : ranges) {
      if (fold_) {
        AddShifted(body, lo, hi, 'A', 'Z', 32);
        AddShifted(body, lo, hi, 'a', 'z', -32);
      }
      if (wholePath_ && lo == '\\' && hi == '\\') body += '/';
    }
    out_ += negated ? "[^" : "[";
    out_ += body;
    out_ += ']';
    Top(TopItem::kOther);
  }

  void Group() {
    Top(TopItem::kOther);
    if (Peek(1) != '?') {
      Copy(1);
      ++depth_;
      return;
    }
    if (Peek(2) == 'P' && Peek(3) == '<') {
      const std::size_t close = in_.find('>', i_);
      Copy(close == std::string_view::npos ? in_.size() - i_ : close + 1 - i_);
      ++depth_;
      return;
    }
    // (?flags) or (?flags:...): flags change what literal text means, so none is noted.
    std::size_t j = i_ + 2;
    while (j < in_.size() && in_[j] != ')' && in_[j] != ':') ++j;
    const bool opens = j < in_.size() && in_[j] == ':';
    flags_ = flags_ || j > i_ + 2;
    Copy(std::min(j + 1, in_.size()) - i_);
    if (opens) ++depth_;
  }

  RegexPlan Finish() {
    RegexPlan plan;
    plan.regex = std::move(out_);
    plan.foldCase = fold_;
    if (alternation_ || flags_) return plan;
    std::size_t b = 0;
    std::size_t e = top_.size();
    const bool start = b < e && top_[b].kind == TopItem::kStart;
    if (start) ++b;
    const bool end = e > b && top_[e - 1].kind == TopItem::kEnd;
    if (end) --e;
    const auto literal = [this](std::size_t k) { return top_[k].kind == TopItem::kLiteral; };
    bool allLiteral = true;
    for (std::size_t k = b; k < e; ++k) allLiteral = allLiteral && literal(k);
    if (start) {
      for (std::size_t k = b; k < e && literal(k); ++k) plan.prefix += top_[k].bytes;
    }
    if (end) {
      std::size_t k = e;
      while (k > b && literal(k - 1)) --k;
      for (; k < e; ++k) plan.suffix += top_[k].bytes;
    }
    if (allLiteral) {
      plan.literalOnly = true;
      plan.exact = start && end;
      if (!start && !end) {
        for (std::size_t k = b; k < e; ++k) plan.infix += top_[k].bytes;
      }
      return plan;
    }
    // The longest literal run that is not already the prefix or the suffix.
    for (std::size_t k = b; k < e;) {
      if (!literal(k)) {
        ++k;
        continue;
      }
      const std::size_t runStart = k;
      std::string run;
      for (; k < e && literal(k); ++k) run += top_[k].bytes;
      if (!(start && runStart == b) && !(end && k == e) && run.size() > plan.infix.size()) {
        plan.infix = std::move(run);
      }
    }
    return plan;
  }

  std::string_view in_;
  bool wholePath_;
  bool fold_;
  std::size_t i_ = 0;
  int depth_ = 0;
  std::string out_;
  std::vector<TopItem> top_;
  bool alternation_ = false;
  bool flags_ = false;
};

bool EqualMaybeFolded(std::string_view want, std::string_view have, bool fold) {
  if (!fold) return want == have;
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] != AsciiLower(have[i])) return false;
  }
  return true;
}

bool ContainsMaybeFolded(std::string_view subject, std::string_view want, bool fold) {
  if (!fold) return subject.find(want) != std::string_view::npos;
  if (want.size() > subject.size()) return false;
  for (std::size_t at = 0; at + want.size() <= subject.size(); ++at) {
    if (EqualMaybeFolded(want, subject.substr(at, want.size()), true)) return true;
  }
  return false;
}

}  // namespace

RegexPlan PlanRegex(std::string_view regex, bool wholePath, bool caseSensitive) {
  return Planner(regex, wholePath, !caseSensitive).Run();
}

std::unique_ptr<RegexMatcher> RegexMatcher::Compile(std::string_view regex, bool wholePath,
                                                    bool caseSensitive, std::string* error) {
  RE2::Options options;
  options.set_log_errors(false);
  const re2::StringPiece written(regex.data(), regex.size());
  auto asWritten = std::make_unique<RE2>(written, options);
  if (!asWritten->ok()) {
    if (error != nullptr) *error = asWritten->error();
    return nullptr;
  }
  RegexPlan plan = PlanRegex(regex, wholePath, caseSensitive);
  if (plan.regex == regex) {
    return std::unique_ptr<RegexMatcher>(
        new RegexMatcher(std::move(plan), std::move(asWritten), wholePath));
  }
  auto rewritten = std::make_unique<RE2>(plan.regex, options);
  if (!rewritten->ok()) {
    // Not expected: the expression as written stands in, with RE2's own case folding.
    options.set_case_sensitive(caseSensitive);
    plan = RegexPlan{};
    plan.regex.assign(regex);
    rewritten = std::make_unique<RE2>(written, options);
  }
  return std::unique_ptr<RegexMatcher>(
      new RegexMatcher(std::move(plan), std::move(rewritten), wholePath));
}

RegexMatcher::RegexMatcher(RegexPlan plan, std::unique_ptr<re2::RE2> re, bool wholePath)
    : plan_(std::move(plan)), re_(std::move(re)), wholePath_(wholePath) {}

RegexMatcher::~RegexMatcher() = default;

bool RegexMatcher::EndMatches(std::string_view subject) const {
  const std::string_view suffix = plan_.suffix;
  if (suffix.find('\\') != std::string_view::npos) return true;
  return subject.size() >= suffix.size() &&
         EqualMaybeFolded(suffix, subject.substr(subject.size() - suffix.size()), plan_.foldCase);
}

bool RegexMatcher::Matches(std::string_view subject) const {
  const bool fold = plan_.foldCase;
  const std::string_view prefix = plan_.prefix;
  const std::string_view suffix = plan_.suffix;
  if (subject.size() < prefix.size() || subject.size() < suffix.size()) return false;
  if (!EqualMaybeFolded(prefix, subject.substr(0, prefix.size()), fold)) return false;
  if (!EqualMaybeFolded(suffix, subject.substr(subject.size() - suffix.size()), fold)) {
    return false;
  }
  if (plan_.exact) return subject.size() == prefix.size();
  if (!plan_.infix.empty() && !ContainsMaybeFolded(subject, plan_.infix, fold)) return false;
  if (plan_.literalOnly) return true;
  if (wholePath_) {
    // Paths hold "\" between components and never "/": the expression sees "/" there.
    thread_local std::string slashed;
    slashed.assign(subject);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    subject = slashed;
  }
  return re_->Match(re2::StringPiece(subject.data(), subject.size()), 0, subject.size(),
                    RE2::UNANCHORED, nullptr, 0);
}

}  // namespace orvalen
