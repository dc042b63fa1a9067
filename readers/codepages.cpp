#include "readers/codepages.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/text.h"
#include "readers/names.h"

namespace orvalen {

namespace {

// ---------------------------------------------------------------------------------------------
// The pages

// kUnixMultiByte: written on Unix systems only, never by DOS or Windows.
enum class PageKind : std::uint8_t { kDos, kWindows, kUnix, kMultiByte, kUnixMultiByte };

struct Page {
  std::string_view name;
  PageKind kind;
};

constexpr bool IsMultiByteKind(PageKind kind) {
  return kind == PageKind::kMultiByte || kind == PageKind::kUnixMultiByte;
}

// The pages archives really use; EUC-JP for Japanese Unix systems' archives (tar).
constexpr Page kPages[] = {
    {"CP437", PageKind::kDos},
    {"CP850", PageKind::kDos},
    {"CP852", PageKind::kDos},
    {"CP866", PageKind::kDos},
    {"CP1250", PageKind::kWindows},
    {"CP1251", PageKind::kWindows},
    {"CP1252", PageKind::kWindows},
    {"CP1253", PageKind::kWindows},
    {"CP1254", PageKind::kWindows},
    {"CP1255", PageKind::kWindows},
    {"CP1256", PageKind::kWindows},
    {"CP1257", PageKind::kWindows},
    {"KOI8-R", PageKind::kUnix},
    {"ISO-8859-1", PageKind::kUnix},
    {"ISO-8859-2", PageKind::kUnix},
    {"ISO-8859-3", PageKind::kUnix},
    {"ISO-8859-4", PageKind::kUnix},
    {"ISO-8859-5", PageKind::kUnix},
    {"ISO-8859-6", PageKind::kUnix},
    {"ISO-8859-7", PageKind::kUnix},
    {"ISO-8859-8", PageKind::kUnix},
    {"ISO-8859-9", PageKind::kUnix},
    {"ISO-8859-13", PageKind::kUnix},
    {"ISO-8859-15", PageKind::kUnix},
    {"CP932", PageKind::kMultiByte},
    {"GB18030", PageKind::kMultiByte},
    {"CP949", PageKind::kMultiByte},
    {"CP950", PageKind::kMultiByte},
    {"EUC-JP", PageKind::kUnixMultiByte},
};
constexpr std::size_t kPageCount = std::size(kPages);

constexpr std::array<std::string_view, kPageCount> kPageNames = [] {
  std::array<std::string_view, kPageCount> names{};
  for (std::size_t i = 0; i < kPageCount; ++i) names[i] = kPages[i].name;
  return names;
}();

constexpr std::string_view kLastResortPage = "GB18030";

std::optional<std::size_t> PageIndex(std::string_view name) {
  for (std::size_t i = 0; i < kPageCount; ++i) {
    if (EqualsIgnoringAsciiCase(kPages[i].name, name)) return i;
  }
  return std::nullopt;
}

// uchardet's names for the pages above: IBM... for the DOS pages, WINDOWS-... for the Windows
// ones, and for the East Asian ones the standards the Windows pages extend (Shift_JIS, EUC-KR
// and UHC, Big5).
std::optional<std::size_t> PageFromDetector(std::string_view label) {
  constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
      {"IBM437", "CP437"},        {"IBM850", "CP850"},        {"IBM852", "CP852"},
      {"IBM866", "CP866"},        {"WINDOWS-1250", "CP1250"}, {"WINDOWS-1251", "CP1251"},
      {"WINDOWS-1252", "CP1252"}, {"WINDOWS-1253", "CP1253"}, {"WINDOWS-1254", "CP1254"},
      {"WINDOWS-1255", "CP1255"}, {"WINDOWS-1256", "CP1256"}, {"WINDOWS-1257", "CP1257"},
      {"SHIFT_JIS", "CP932"},     {"UHC", "CP949"},           {"EUC-KR", "CP949"},
      {"BIG5", "CP950"},
  };
  for (const auto& [alias, page] : kAliases) {
    if (EqualsIgnoringAsciiCase(alias, label)) return PageIndex(page);
  }
  return PageIndex(label);
}

// ---------------------------------------------------------------------------------------------
// Characters: what a code page's reading of a name is made of

enum class Script : std::uint8_t { kNone, kLatin, kGreek, kCyrillic, kHebrew, kArabic };
constexpr std::size_t kScripts = 6;
enum class Kind : std::uint8_t {
  kLetter,
  kDigit,
  kSpace,    // ASCII punctuation and spaces: the ordinary joints of a name
  kMark,     // a combining mark, fine only after a letter of its script
  kSymbol,   // fine between words (a "©", a "°"), never inside one
  kStrange,  // never in a real name: controls, box drawing, the debris of a wrong page
};
enum class LetterCase : std::uint8_t { kNone, kUpper, kLower };

struct CharInfo {
  Kind kind = Kind::kStrange;
  Script script = Script::kNone;
  LetterCase letterCase = LetterCase::kNone;
  double weight = 0;  // how typical the letter is of its script's words; 0 for non-letters
};

constexpr char32_t kUndefined = 0xFFFFFFFF;

// Letter frequencies in percent. A letter's weight is log2 of its frequency over the uniform
// one: positive for the letters words are made of, below zero for the rare ones, so a wrong
// page's reading, which draws letters about evenly, adds up to less than zero.
struct Frequency {
  char32_t lower;
  double percent;
};
// Russian, with the letters of Ukrainian, Belarusian and Serbian at low rates.
constexpr Frequency kCyrillic[] = {
    {U'о', 10.97}, {U'е', 8.45}, {U'а', 8.01}, {U'и', 7.35}, {U'н', 6.70}, {U'т', 6.26},
    {U'с', 5.47},  {U'р', 4.73}, {U'в', 4.54}, {U'л', 4.40}, {U'к', 3.49}, {U'м', 3.21},
    {U'д', 2.98},  {U'п', 2.81}, {U'у', 2.62}, {U'я', 2.01}, {U'ы', 1.90}, {U'ь', 1.74},
    {U'г', 1.70},  {U'з', 1.65}, {U'б', 1.59}, {U'ч', 1.44}, {U'й', 1.21}, {U'х', 0.97},
    {U'ж', 0.94},  {U'ш', 0.73}, {U'ю', 0.64}, {U'ц', 0.48}, {U'щ', 0.36}, {U'э', 0.32},
    {U'ф', 0.26},  {U'ё', 0.50}, {U'ъ', 0.04}, {U'і', 2.00}, {U'ї', 0.30}, {U'є', 0.30},
    {U'ґ', 0.05},  {U'ў', 0.20}, {U'ј', 0.30}, {U'љ', 0.10}, {U'њ', 0.10}, {U'ћ', 0.10},
    {U'ђ', 0.05},  {U'џ', 0.05}, {U'ѓ', 0.02}, {U'ќ', 0.02}, {U'ѕ', 0.02},
};
constexpr double kCyrillicLetters = 33;
// Modern Greek, accented vowels included.
constexpr Frequency kGreek[] = {
    {U'α', 11.5}, {U'ο', 9.0},  {U'ε', 8.0},  {U'τ', 8.0},  {U'ι', 7.5},  {U'ν', 6.5},
    {U'η', 4.5},  {U'ρ', 4.5},  {U'σ', 4.5},  {U'κ', 4.0},  {U'π', 4.0},  {U'υ', 4.0},
    {U'μ', 3.3},  {U'λ', 2.8},  {U'ς', 2.5},  {U'ω', 2.0},  {U'ά', 2.0},  {U'γ', 1.8},
    {U'δ', 1.8},  {U'ί', 1.6},  {U'ό', 1.6},  {U'έ', 1.5},  {U'θ', 1.3},  {U'ή', 1.2},
    {U'χ', 1.2},  {U'β', 0.8},  {U'φ', 0.8},  {U'ύ', 0.7},  {U'ώ', 0.7},  {U'ξ', 0.5},
    {U'ζ', 0.4},  {U'ψ', 0.15}, {U'ϊ', 0.05}, {U'ϋ', 0.03}, {U'ΐ', 0.02}, {U'ΰ', 0.01},
};
constexpr double kGreekLetters = 32;
constexpr double kRarest = -4;

// Accented Latin letters of the European languages' everyday words (lower case); the others
// (þ, ŀ, ĸ and such) weigh nothing.
constexpr std::u32string_view kLatinCommon =
    U"àáâäçèéêëíîïñóôöùúûüßåæøãõąćęłńśźżčďěňřšťůýžőűğışāēīūėįųļņģķœìòľĺŕ";
constexpr double kLatinCommonWeight = 1;

// Hebrew letters that take another form at the end of a word, and those final forms.
constexpr std::u32string_view kHebrewFinals = U"ךםןףץ";
constexpr std::u32string_view kHebrewBeforeFinal = U"כמנפצ";

double WeightOf(char32_t lower, std::span<const Frequency> table, double letters) {
  for (const Frequency& f : table) {
    if (f.lower == lower) return std::max(kRarest, std::log2(f.percent / 100 * letters));
  }
  return kRarest;
}

LetterCase CaseOfLatin(char32_t c) {
  if (c < 0x100) return c <= 0xDE ? LetterCase::kUpper : LetterCase::kLower;
  // Latin Extended-A pairs upper and lower case as even and odd, but for three runs and a few
  // letters without a partner.
  if (c == 0x130 || c == 0x178) return LetterCase::kUpper;
  if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return LetterCase::kLower;
  const bool oddIsUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  return ((c & 1U) != 0) == oddIsUpper ? LetterCase::kUpper : LetterCase::kLower;
}

char32_t LowerLatin(char32_t c) {
  if (CaseOfLatin(c) != LetterCase::kUpper) return c;
  if (c < 0x100) return c + 0x20;
  if (c == 0x130) return U'i';
  if (c == 0x178) return U'ÿ';
  return c + 1;
}

CharInfo Letter(Script script, LetterCase letterCase, double weight) {
  return {Kind::kLetter, script, letterCase, weight};
}

// Classifies what the single-byte pages and the pages' ASCII halves hold; anything else met in
// a reading is strange.
CharInfo Classify(char32_t c) {
  if (c < 0x80) {
    if (c >= U'A' && c <= U'Z') return Letter(Script::kLatin, LetterCase::kUpper, 0);
    if (c >= U'a' && c <= U'z') return Letter(Script::kLatin, LetterCase::kLower, 0);
    if (c >= U'0' && c <= U'9') return {Kind::kDigit};
    if (c < 0x20 || c == 0x7F) return {};
    return {Kind::kSpace};
  }
  if (c >= 0xA1 && c <= 0xBF) {
    // The Latin-1 signs a name may hold; the rest turn up when bytes are read in a wrong page.
    constexpr std::u32string_view kNameSigns = U"¡¢£¥§©«®°²³µ·º»½¿ª";
    return {kNameSigns.find(c) != std::u32string_view::npos ? Kind::kSymbol : Kind::kStrange};
  }
  if (c == 0xD7 || c == 0xF7) return {Kind::kSymbol};
  if ((c >= 0xC0 && c <= 0x17F) || (c >= 0x180 && c <= 0x24F && c != 0x192)) {
    const char32_t lower = c <= 0x17F ? LowerLatin(c) : c;
    const bool common = kLatinCommon.find(lower) != std::u32string_view::npos;
    return Letter(Script::kLatin, c <= 0x17F ? CaseOfLatin(c) : LetterCase::kNone,
                  common ? kLatinCommonWeight : 0);
  }
  if (c == 0x386 || (c >= 0x388 && c <= 0x3CE && c != 0x38B && c != 0x38D && c != 0x3A2)) {
    // The capitals come first, but for the one lower-case letter among them (ΐ).
    const bool upper = c <= 0x3AB && c != 0x390;
    char32_t lower = c;
    if (c == 0x386) lower = 0x3AC;
    if (c >= 0x388 && c <= 0x38A) lower = c + 0x25;
    if (c == 0x38C) lower = 0x3CC;
    if (c == 0x38E || c == 0x38F) lower = c + 0x3F;
    if (c >= 0x391 && c <= 0x3AB) lower = c + 0x20;
    return Letter(Script::kGreek, upper ? LetterCase::kUpper : LetterCase::kLower,
                  WeightOf(lower, kGreek, kGreekLetters));
  }
  if ((c >= 0x400 && c <= 0x45F) || c == 0x490 || c == 0x491) {
    const bool upper = c < 0x430 || c == 0x490;
    char32_t lower = c;
    if (c < 0x410) lower = c + 0x50;
    if (c >= 0x410 && c < 0x430) lower = c + 0x20;
    if (c == 0x490) lower = 0x491;
    return Letter(Script::kCyrillic, upper ? LetterCase::kUpper : LetterCase::kLower,
                  WeightOf(lower, kCyrillic, kCyrillicLetters));
  }
  if (c >= 0x5D0 && c <= 0x5EA) return Letter(Script::kHebrew, LetterCase::kNone, 0.5);
  if ((c >= 0x621 && c <= 0x63A) || (c >= 0x641 && c <= 0x64A) ||
      std::u32string_view(U"\u0679\u067E\u0686\u0688\u0691\u0698\u06A9\u06AF\u06BA\u06BE\u06C1"
                          U"\u06D2")
              .find(c) != std::u32string_view::npos) {
    return Letter(Script::kArabic, LetterCase::kNone, 0.5);
  }
  if (c >= 0x64B && c <= 0x652) return {Kind::kMark, Script::kArabic};
  if (c >= 0x660 && c <= 0x669) return {Kind::kDigit};
  // Arabic comma, semicolon, question mark and tatweel; zero-width joiners Persian writes.
  if (c == 0x60C || c == 0x61B || c == 0x61F || c == 0x640 || c == 0x200C || c == 0x200D) {
    return {Kind::kSpace};
  }
  // Dashes, curly quotes, the ellipsis, the euro, the numero and trade mark signs.
  if (std::u32string_view(U"–—‘’“”…€№™").find(c) != std::u32string_view::npos) {
    return {Kind::kSymbol};
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Readings: how much one page's decoding of the names looks like words

struct Reading {
  bool clean = true;         // nothing strange: no control, no box drawing, no undefined byte
  bool plausible = true;     // clean, and its words are shaped like words
  double score = 0;          // letter weights, less soft penalties
  std::size_t letters = 0;   // non-ASCII letters
  std::size_t nonAscii = 0;  // characters above ASCII
  std::array<std::size_t, kScripts> scriptLetters{};  // letters, ASCII ones too, by script

  Script MainScript() const {
    // ASCII letters are Latin in every page: the script of the letters above them decides.
    std::size_t best = 0;
    for (std::size_t i = 0; i < kScripts; ++i) {
      if (static_cast<Script>(i) != Script::kLatin && scriptLetters[i] > scriptLetters[best]) {
        best = i;
      }
    }
    return scriptLetters[best] > 0 ? static_cast<Script>(best) : Script::kLatin;
  }
};

constexpr double kCaseFlipPenalty = 2;
constexpr double kFinalFormBonus = 1;
constexpr double kSymbolPenalty = 0.5;
constexpr double kMarkPenalty = 0.5;
// A reading is taken when its letters weigh at least this much on average: between what real
// words weigh (about 0.6) and what letters drawn evenly weigh (below -0.5).
constexpr double kMinAverageWeight = -0.25;

class ReadingJudge {
 public:
  void Name(std::u32string_view name) {
    Kind before = Kind::kSpace;
    signsAfterLetter_ = false;
    for (std::size_t i = 0; i < name.size() && reading_.clean; ++i) {
      const char32_t c = name[i];
      const CharInfo info = c == kUndefined ? CharInfo{} : Classify(c);
      if (c >= 0x80) ++reading_.nonAscii;
      switch (info.kind) {
        case Kind::kLetter:
          Letter(c, info);
          break;
        case Kind::kMark:
          if (before != Kind::kLetter || info.script != lastScript_) reading_.plausible = false;
          reading_.score -= kMarkPenalty;
          break;
        case Kind::kSymbol:
          EndWord();
          // Signs between two letters split a word, and signs in a row are no name's: bytes of
          // letters read in a wrong page.
          if (before == Kind::kSymbol) reading_.plausible = false;
          signsAfterLetter_ = before == Kind::kLetter || signsAfterLetter_;
          reading_.score -= kSymbolPenalty;
          break;
        case Kind::kStrange:
          reading_.clean = false;
          reading_.plausible = false;
          break;
        case Kind::kDigit:
        case Kind::kSpace:
          EndWord();
          signsAfterLetter_ = false;
          break;
      }
      if (info.kind != Kind::kMark) before = info.kind;
    }
    EndWord();
  }

  const Reading& Result() const { return reading_; }

 private:
  void Letter(char32_t c, const CharInfo& info) {
    if (signsAfterLetter_) reading_.plausible = false;
    signsAfterLetter_ = false;
    ++reading_.scriptLetters[static_cast<std::size_t>(info.script)];
    if (word_.length > 0) {
      if (info.script != word_.script) word_.mixed = true;
      // Within a word, lower case then upper case is how bytes of another page read
      // ("ÑeÑ‚") unless both are plain ASCII, as in names written "HelloWorld".
      if (lastCase_ == LetterCase::kLower && info.letterCase == LetterCase::kUpper &&
          (c >= 0x80 || lastLetter_ >= 0x80)) {
        reading_.score -= kCaseFlipPenalty;
      }
      if (kHebrewFinals.find(lastLetter_) != std::u32string_view::npos) word_.misplacedFinal = true;
      if (lastLetter_ == U'ς') word_.misplacedFinal = true;
      word_.alphabetRun = c == lastLetter_ + 1 && c >= 0x80 ? word_.alphabetRun + 1 : 1;
      if (word_.alphabetRun >= kAlphabetRun) word_.alphabetical = true;
    } else {
      word_.script = info.script;
    }
    ++word_.length;
    if (c >= 0x80) {
      ++word_.nonAscii;
      ++reading_.letters;
      reading_.score += info.weight;
    }
    lastLetter_ = c;
    lastCase_ = info.letterCase;
    lastScript_ = info.script;
  }

  void EndWord() {
    if (word_.length == 0) return;
    bool odd = word_.mixed || word_.misplacedFinal || word_.alphabetical;
    // Words end in the final forms of Hebrew and in the final sigma of Greek.
    if (kHebrewBeforeFinal.find(lastLetter_) != std::u32string_view::npos && word_.length > 1) {
      odd = true;
    }
    if (lastLetter_ == U'σ' && word_.length > 1) odd = true;
    // And a word that does end in such a form is a sign of the script's own page.
    if ((lastLetter_ == U'ς' || kHebrewFinals.find(lastLetter_) != std::u32string_view::npos) &&
        word_.length > 1) {
      reading_.score += kFinalFormBonus;
    }
    // European words mix accented letters with plain ones; three or more accented letters and
    // nothing else is what Chinese or Japanese bytes read as Latin look like ("ÖÐÎÄ").
    if (word_.script == Script::kLatin && word_.nonAscii == word_.length && word_.length >= 3) {
      odd = true;
    }
    if (odd) reading_.plausible = false;
    word_ = {};
    lastCase_ = LetterCase::kNone;
  }

  struct Word {
    Script script = Script::kNone;
    std::size_t length = 0;
    std::size_t nonAscii = 0;
    bool mixed = false;
    bool misplacedFinal = false;
    std::size_t alphabetRun = 1;
    bool alphabetical = false;
  };
  // Letters in the alphabet's order ("БВГДЕ") are a page's table read in a page that orders
  // its letters so, not a word: test archives hold such names.
  static constexpr std::size_t kAlphabetRun = 4;
  Reading reading_;
  Word word_;
  bool signsAfterLetter_ = false;
  char32_t lastLetter_ = 0;
  LetterCase lastCase_ = LetterCase::kNone;
  Script lastScript_ = Script::kNone;
};

// The character of the n-byte UTF-8 sequence at utf8[i] (CharLength's n).
char32_t CodePointAt(std::string_view utf8, std::size_t i, std::size_t n) {
  const auto u = [&utf8, i](std::size_t k) { return static_cast<unsigned char>(utf8[i + k]); };
  switch (n) {
    case 2:
      return ((u(0) & 0x1FU) << 6) | (u(1) & 0x3FU);
    case 3:
      return ((u(0) & 0x0FU) << 12) | ((u(1) & 0x3FU) << 6) | (u(2) & 0x3FU);
    case 4:
      return ((u(0) & 0x07U) << 18) | ((u(1) & 0x3FU) << 12) | ((u(2) & 0x3FU) << 6) |
             (u(3) & 0x3FU);
    default:
      return u(0);
  }
}

// Each single-byte page as a table of 256 characters, made once from iconv.
using ByteTable = std::array<char32_t, 256>;

const ByteTable& TableOf(std::size_t page) {
  static const std::array<ByteTable, kPageCount> tables = [] {
    std::array<ByteTable, kPageCount> all{};
    for (std::size_t p = 0; p < kPageCount; ++p) {
      for (unsigned b = 0; b < 256; ++b) {
        all[p][b] = kUndefined;
        if (IsMultiByteKind(kPages[p].kind)) continue;
        const char byte = static_cast<char>(b);
        const std::optional<std::string> text = DecodeStrictly({&byte, 1}, kPages[p].name);
        // One byte gives one character.
        if (text && !text->empty() && CharLength(*text, 0) == text->size()) {
          all[p][b] = CodePointAt(*text, 0, text->size());
        }
      }
    }
    return all;
  }();
  return tables[page];
}

std::u32string ReadSingleByte(std::string_view name, const ByteTable& table) {
  std::u32string out(name.size(), 0);
  for (std::size_t i = 0; i < name.size(); ++i) out[i] = table[static_cast<unsigned char>(name[i])];
  return out;
}

Reading JudgeSingleByte(const std::vector<std::string_view>& names, std::size_t page) {
  const ByteTable& table = TableOf(page);
  ReadingJudge judge;
  for (std::string_view name : names) {
    judge.Name(ReadSingleByte(name, table));
    if (!judge.Result().clean) break;
  }
  return judge.Result();
}

// A multi-byte page's reading holds the scripts of the East Asian character sets; a reading
// that lands elsewhere (GB18030 maps four-byte runs onto all of Unicode) is a wrong one.
bool IsEastAsianText(char32_t c) {
  constexpr std::pair<char32_t, char32_t> kRanges[] = {
      {0x00A0, 0x00FF}, {0x0391, 0x03C9}, {0x0401, 0x0451}, {0x2010, 0x203B}, {0x2100, 0x22FF},
      {0x2460, 0x24FF}, {0x2500, 0x27BF}, {0x3000, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
      {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF01, 0xFFEF},
  };
  for (const auto& [first, last] : kRanges) {
    if (c >= first && c <= last) return true;
  }
  return false;
}

bool IsMultiByte(std::string_view page) {
  const std::optional<std::size_t> index = PageIndex(page);
  return index && IsMultiByteKind(kPages[*index].kind);
}

// Whether the page reads every name without a strange character: for the East Asian pages,
// within the scripts of their character sets.
bool ReadsCleanly(const std::vector<std::string_view>& names, std::string_view page) {
  const bool eastAsian = IsMultiByte(page);
  std::string text;
  for (std::string_view name : names) {
    if (!DecodeStrictlyInto(name, page, text)) return false;
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t n = CharLength(text, i);
      const char32_t c = CodePointAt(text, i, n);
      i += n;
      if (c < 0x20 || c == 0x7F) return false;
      if (c >= 0x80 && (eastAsian ? !IsEastAsianText(c) : Classify(c).kind == Kind::kStrange)) {
        return false;
      }
    }
  }
  return true;
}

// What uchardet reads: every word of the names that holds a byte above ASCII, once. Words end
// at bytes below 0x40 (spaces, digits, dots, slashes), which are never the second byte of a
// double-byte character. uchardet costs time in proportion to what it reads, so it reads no
// more than kDetectorMaxBytes; and it decides late or not at all on little text, so a short
// text is given to it again and again, which leaves the proportions it weighs as they were.
constexpr std::size_t kDetectorMinBytes = 128;
constexpr std::size_t kDetectorMaxBytes = 4096;

std::string DetectorText(const std::vector<std::string_view>& names) {
  std::unordered_set<std::string_view> seen;
  std::string text;
  for (std::string_view name : names) {
    for (std::size_t at = 0; at < name.size() && text.size() < kDetectorMaxBytes;) {
      const auto endsWord = [](char c) { return static_cast<unsigned char>(c) < 0x40; };
      const std::size_t start = at;
      while (at < name.size() && !endsWord(name[at])) ++at;
      const std::string_view word = name.substr(start, at - start);
      if (at < name.size()) ++at;
      if (IsAscii(word) || !seen.insert(word).second) continue;
      text.append(word);
      text += '\n';
    }
  }
  const std::size_t once = text.size();
  while (once > 0 && text.size() < kDetectorMinBytes) text.append(text, 0, once);
  return text;
}

std::optional<std::size_t> AskDetector(const std::vector<std::string_view>& names) {
  const std::string text = DetectorText(names);
  if (text.empty()) return std::nullopt;
  uchardet_t detector = uchardet_new();
  if (detector == nullptr) return std::nullopt;
  std::optional<std::size_t> page;
  if (uchardet_handle_data(detector, text.data(), text.size()) == 0) {
    uchardet_data_end(detector);
    const char* label = uchardet_get_charset(detector);
    if (label != nullptr) page = PageFromDetector(label);
  }
  uchardet_delete(detector);
  return page;
}

// A language's DOS and Windows pages; the first match of language (and country) wins.
struct LocaleRow {
  std::string_view prefix;  // "zh_TW", "ru"
  LocalePages pages;
};
constexpr LocaleRow kLocales[] = {
    {"zh_TW", {"CP950", "CP950"}},  {"zh_HK", {"CP950", "CP950"}}, {"zh_MO", {"CP950", "CP950"}},
    {"zh", {"GB18030", "GB18030"}}, {"ja", {"CP932", "CP932"}},    {"ko", {"CP949", "CP949"}},
    {"ru", {"CP866", "CP1251"}},    {"uk", {"CP866", "CP1251"}},   {"be", {"CP866", "CP1251"}},
    {"bg", {"CP866", "CP1251"}},    {"sr", {"CP866", "CP1251"}},   {"mk", {"CP866", "CP1251"}},
    {"en_US", {"CP437", "CP1252"}}, {"en", {"CP850", "CP1252"}},   {"de", {"CP850", "CP1252"}},
    {"fr", {"CP850", "CP1252"}},    {"es", {"CP850", "CP1252"}},   {"it", {"CP850", "CP1252"}},
    {"pt", {"CP850", "CP1252"}},    {"nl", {"CP850", "CP1252"}},   {"da", {"CP850", "CP1252"}},
    {"sv", {"CP850", "CP1252"}},    {"nb", {"CP850", "CP1252"}},   {"nn", {"CP850", "CP1252"}},
    {"no", {"CP850", "CP1252"}},    {"fi", {"CP850", "CP1252"}},   {"is", {"CP850", "CP1252"}},
    {"ca", {"CP850", "CP1252"}},    {"pl", {"CP852", "CP1250"}},   {"cs", {"CP852", "CP1250"}},
    {"sk", {"CP852", "CP1250"}},    {"hu", {"CP852", "CP1250"}},   {"sl", {"CP852", "CP1250"}},
    {"hr", {"CP852", "CP1250"}},    {"ro", {"CP852", "CP1250"}},   {"el", {"CP737", "CP1253"}},
    {"tr", {"CP857", "CP1254"}},    {"he", {"CP862", "CP1255"}},   {"ar", {"CP1256", "CP1256"}},
    {"fa", {"CP1256", "CP1256"}},   {"lt", {"CP775", "CP1257"}},   {"lv", {"CP775", "CP1257"}},
    {"et", {"CP775", "CP1257"}},
};

// In a tie the pages of the format's kind come first.
int KindRank(PageKind kind, bool dos) {
  switch (kind) {
    case PageKind::kDos:
      return dos ? 0 : 2;
    case PageKind::kWindows:
      return dos ? 1 : 0;
    case PageKind::kUnix:
      return 1;
    case PageKind::kMultiByte:
    case PageKind::kUnixMultiByte:
      break;
  }
  return 3;
}

// The script a single-byte page writes its upper half in (the one of its letters' majority):
// a locale's users read names of that script first.
std::optional<Script> ScriptOf(std::string_view page) {
  const std::optional<std::size_t> index = PageIndex(page);
  if (!index || IsMultiByteKind(kPages[*index].kind)) return std::nullopt;
  Reading letters;
  for (const char32_t c : TableOf(*index)) {
    if (c == kUndefined || c < 0x80) continue;
    const CharInfo info = Classify(c);
    if (info.kind == Kind::kLetter) ++letters.scriptLetters[static_cast<std::size_t>(info.script)];
  }
  return letters.MainScript();
}

// What counts for a page beyond its reading, per character above ASCII: the user's locale
// names it or its script, it is of the format's kind, the format names it.
constexpr double kLocaleBonus = 0.3;
constexpr double kLocaleScriptBonus = 0.2;
constexpr double kKindBonus = 0.1;
constexpr double kFormatBonus = 0.1;

// Whether uchardet's single-byte answer stands: its reading is plausible and its letters weigh
// no less than letters drawn evenly do (uchardet weighs pairs of letters, more than this does).
constexpr double kMinDetectedAverageWeight = -0.5;
constexpr std::size_t kFewLetters = 32;

std::optional<Reading> StandingReading(const std::vector<std::string_view>& names,
                                       std::size_t page) {
  const Reading reading = JudgeSingleByte(names, page);
  // Signs alone (no letter above ASCII) are what the page says they are.
  if (reading.plausible &&
      (reading.letters == 0 ||
       reading.score >= kMinDetectedAverageWeight * static_cast<double>(reading.letters))) {
    return reading;
  }
  return std::nullopt;
}

// The single-byte page whose reading is plausible, weighs enough and ranks first; nothing when
// no reading does.
std::optional<std::size_t> BestSingleByte(const std::vector<std::string_view>& names,
                                          const LegacyNameRule& rule, std::string_view localePage,
                                          std::optional<Script> onlyScript = {}) {
  const std::optional<Script> localeScript = ScriptOf(localePage);
  std::optional<std::size_t> best;
  double bestRank = 0;
  int bestKind = 0;
  for (std::size_t p = 0; p < kPageCount; ++p) {
    if (IsMultiByteKind(kPages[p].kind)) continue;
    const Reading reading = JudgeSingleByte(names, p);
    // Signs alone (no letter above ASCII) tell nothing.
    if (!reading.plausible || reading.letters == 0 ||
        reading.score < kMinAverageWeight * static_cast<double>(reading.letters) ||
        (onlyScript && reading.MainScript() != *onlyScript)) {
      continue;
    }
    const auto n = static_cast<double>(reading.nonAscii);
    const int kind = KindRank(kPages[p].kind, rule.dos);
    double rank = reading.score;
    if (EqualsIgnoringAsciiCase(localePage, kPages[p].name)) rank += kLocaleBonus * n;
    if (localeScript && reading.MainScript() == *localeScript) rank += kLocaleScriptBonus * n;
    if (kind == 0) rank += kKindBonus * n;
    if (EqualsIgnoringAsciiCase(rule.formatDefault, kPages[p].name)) rank += kFormatBonus * n;
    if (!best || rank > bestRank || (rank == bestRank && kind < bestKind)) {
      best = p;
      bestRank = rank;
      bestKind = kind;
    }
  }
  return best;
}

// Enough of the names to decide on: detection reads no more than this.
constexpr std::size_t kSampleBytes = 64 * 1024;

}  // namespace

LocalePages PagesForLocale(std::string_view locale) {
  for (const LocaleRow& row : kLocales) {
    if (!locale.starts_with(row.prefix)) continue;
    // "en" is a language only when what follows ends it ("en_GB", "en.UTF-8", "en").
    const std::string_view rest = locale.substr(row.prefix.size());
    if (rest.empty() || rest[0] == '_' || rest[0] == '.' || rest[0] == '@') return row.pages;
  }
  return {};
}

std::span<const std::string_view> DetectablePages() {
  return kPageNames;
}

std::string DetectCodePage(const std::vector<std::string_view>& names, const LegacyNameRule& rule,
                           std::string_view locale) {
  std::vector<std::string_view> sample;
  std::size_t bytes = 0;
  for (std::string_view name : names) {
    if (bytes >= kSampleBytes) break;
    sample.push_back(name);
    bytes += name.size();
  }
  const LocalePages localePages = PagesForLocale(locale);
  const std::string_view localePage = rule.dos ? localePages.dos : localePages.ansi;

  if (const std::optional<std::size_t> detected = AskDetector(sample)) {
    const PageKind kind = kPages[*detected].kind;
    if (IsMultiByteKind(kind)) {
      // Japanese names from DOS or Windows are Shift_JIS: EUC-JP there is a misreading (of GBK,
      // whose kana have the same bytes).
      const bool possible = kind == PageKind::kMultiByte || !rule.dos;
      if (possible && ReadsCleanly(sample, kPages[*detected].name)) {
        return std::string(kPages[*detected].name);
      }
    } else if (const std::optional<Reading> reading = StandingReading(sample, *detected)) {
      // On a handful of letters uchardet misjudges the script now and then: the script of the
      // user's language goes first when it reads as words too, about as well.
      const std::optional<Script> localeScript = ScriptOf(localePage);
      if (localeScript && reading->letters > 0 && reading->letters < kFewLetters &&
          reading->MainScript() != *localeScript) {
        if (const auto inScript = BestSingleByte(sample, rule, localePage, localeScript)) {
          const Reading own = JudgeSingleByte(sample, *inScript);
          const double bonus = kLocaleScriptBonus * static_cast<double>(own.nonAscii);
          if (own.score + bonus > reading->score) return std::string(kPages[*inScript].name);
        }
      }
      return std::string(kPages[*detected].name);
    }
  }
  if (const auto best = BestSingleByte(sample, rule, localePage)) {
    return std::string(kPages[*best].name);
  }
  // Unsure: the locale's page, then the format's own, when it reads every name cleanly;
  // GB18030 last.
  for (const std::string_view page : {localePage, rule.formatDefault}) {
    if (!page.empty() && ReadsCleanly(sample, page)) return std::string(page);
  }
  return std::string(kLastResortPage);
}

}  // namespace orvalen
