/*
 * Turns orvalen-find's messages for people into English or Chinese. Message keys each sentence by
 * its English pattern: under Chinese it looks that pattern up in kMessages, and either way it
 * hands the chosen pattern to Filled, which puts the arguments in place of %1 to %9. FailureText,
 * StatusText and the index texts build their words from the step and failure tables here and from
 * Message, so IndexProblemText nests IndexReasonText, which nests FailureText and StepText. The
 * language itself comes from the locale variables through MessageLanguage.
 */
#include "cli/messages.h"

#include <cstdlib>
#include <cstring>

namespace orvalen::cli {

namespace {

// One translated sentence: english is both the key callers pass to Message and the pattern used
// outside Chinese; since Filled replaces markers by number, both sides need the same %N markers,
// though in any order.
struct MessagePair {
  std::string_view english;
  std::string_view chinese;
};

// Searched front to back on every Chinese Message call, comparing whole English patterns byte for
// byte; a key that differs by a space or a quote finds no pair, and the English is printed as it
// stands. When two pairs share a key the later one wins, since the search does not stop at the
// first match.
constexpr MessagePair kMessages[] = {
    {"option %1 needs a value", "选项 %1 需要一个值"},
    {"option %1 takes no value", "选项 %1 不带值"},
    {"unknown option %1", "未知的选项 %1"},
    {"unknown archive kind '%1' (use %2)", "未知的压缩文档类型“%1”（可用 %2）"},
    {"--max-archive-size needs a size such as 500k, 10M or 2G, not '%1'",
     "--max-archive-size 需要 500k、10M 或 2G 这样的大小，而不是“%1”"},
    {"--max-depth needs a whole number, not '%1'", "--max-depth 需要一个整数，而不是“%1”"},
    {"--threads needs a whole number from 1 to %1, not '%2'",
     "--threads 需要 1 到 %1 的整数，而不是“%2”"},
    {"DIR is empty", "DIR 为空"},
    {"--null and --json can't be used together", "--null 和 --json 不能同时使用"},
    {"missing PATTERN", "缺少 PATTERN"},
    {"too many arguments", "参数过多"},
    {"PATTERN is empty", "PATTERN 为空"},
    {"FOLDER is empty", "FOLDER 为空"},
    {"bad regular expression: %1", "正则表达式无效：%1"},
    {"Try 'orvalen-find --help'.", "请试试“orvalen-find --help”。"},
    {"write error: %1", "写入错误：%1"},
    {"cannot search %1: %2", "无法搜索 %1：%2"},
    {"cannot extract to %1: %2", "无法解压到 %1：%2"},
    {"unknown encoding '%1' (use auto or a code page iconv knows, such as CP866; see iconv -l)",
     "未知的编码“%1”（可用 auto 或 iconv 认识的代码页，如 CP866；见 iconv -l）"},
    {"%1 needs a size such as 4096, 64k, 10M or 2G, not '%2'",
     "%1 需要 4096、64k、10M 或 2G 这样的大小，而不是“%2”"},
    {"%1 needs a date (2024-01-31), a date and time (2024-01-31T12:00, 2024-01-31T12:00:30Z) or a "
     "duration (30d; s, m, h, d, w), not '%2'",
     "%1 需要日期（2024-01-31）、日期和时间（2024-01-31T12:00、2024-01-31T12:00:30Z）或时长（30d；"
     "单位 s、m、h、d、w），而不是“%2”"},
    {"--nested needs a DEPTH from 1 to %1, not '%2'", "--nested 需要 1 到 %1 的 DEPTH，而不是“%2”"},
    {"--nested-limit needs a size such as 64M or 1G, not '%1'",
     "--nested-limit 需要 64M 或 1G 这样的大小，而不是“%1”"},
    {"the index file's name is empty", "索引文件名为空"},
    {"only one of --index, --index-only and --update-index",
     "--index、--index-only 和 --update-index 只能用其中一个"},
    {"--nested can't be used with the index, which holds no inner archives",
     "--nested 不能与索引一起使用：索引中没有内层压缩文档"},
    {"--encoding NAME can't be used with --index-only or --update-index: the index keeps names as "
     "auto reads them",
     "--encoding NAME 不能与 --index-only 或 --update-index 一起使用：索引保存的是按 auto "
     "解读的名称"},
    {"--min-size is larger than --max-size: no hit could be kept",
     "--min-size 大于 --max-size：不会保留任何结果"},
    {"--newer is not before --older: no hit could be kept",
     "--newer 不早于 --older：不会保留任何结果"},
    {"--min-size, --max-size, --newer and --older can't be used with --update-index, which keeps "
     "whole catalogues",
     "--min-size、--max-size、--newer 和 --older 不能与 --update-index "
     "一起使用：它保存的是完整的目录"},
    {"--update-index needs a FOLDER", "--update-index 需要 FOLDER"},
    {"not a folder", "不是文件夹"},
    {"%1: can't make a folder for it: %2", "%1：无法为它建立文件夹：%2"},
    {"cannot use the index: %1", "无法使用索引：%1"},
    {"index %1 failed: %2", "索引 %1 出错：%2"},
    {"cannot index %1: %2", "无法为 %1 建立索引：%2"},
    {"%1 archives  ", "%1 个压缩文档  "},
    {"no index file (set XDG_CACHE_HOME or HOME, or give --index-file)",
     "没有索引文件（请设置 XDG_CACHE_HOME 或 HOME，或用 --index-file 指定）"},
    {"%1: %2", "%1：%2"},
    {"%1 (%2)", "%1（%2）"},
    {"not an Orvalen index", "不是 Orvalen 索引"},
    {"an index of a layout this version does not read (%1)", "本版本无法读取的索引布局（%1）"},
    {"damaged (%1)", "已损坏（%1）"},
    {"index %1 was not usable (%2); moved to %3 and made again",
     "索引 %1 无法使用（%2）；已移到 %3 并重新建立"},
    {"index %1 was not usable (%2); it could not be moved aside (%3)",
     "索引 %1 无法使用（%2）；无法把它移开（%3）"},
    {"index %1 was made by an older version of Orvalen (layout %2); made again",
     "索引 %1 由旧版 Orvalen 建立（布局 %2）；已重新建立"},
};

// The words for the step SQLite failed at, which IndexReasonText shows in parentheses after
// SQLite's own text.
struct StepWords {
  IndexStep step;
  std::string_view english;
  std::string_view chinese;
};

// The SQL words stand for the statement the English text has always named.
constexpr StepWords kStepWords[] = {
    {IndexStep::kBeginningRead, "BEGIN", "开始读取"},
    {IndexStep::kBeginningWrite, "BEGIN IMMEDIATE", "开始写入"},
    {IndexStep::kStartingToWrite, "starting to write", "开始写入"},
    {IndexStep::kListingArchives, "listing archives", "列出压缩文档"},
    {IndexStep::kReadingCatalogues, "reading catalogues", "读取目录"},
    {IndexStep::kReadingCatalogue, "reading a catalogue", "读取一个目录"},
    {IndexStep::kReplacingCatalogue, "replacing a catalogue", "替换目录"},
    {IndexStep::kFindingArchive, "finding an archive", "查找压缩文档"},
    {IndexStep::kStoringArchive, "storing an archive", "存储压缩文档"},
    {IndexStep::kStoringCatalogue, "storing a catalogue", "存储目录"},
    {IndexStep::kWriting, "writing", "写入"},
    {IndexStep::kCompacting, "compacting", "整理索引文件"},
    {IndexStep::kForgettingArchives, "forgetting archives", "移除已不在的压缩文档"},
};

// One failure kind's words in each language; only kInnerUnpackFailed's hold a %1, which
// FailureText fills with the words of the failure's cause.
struct FailureWords {
  FailureKind kind;
  std::string_view english;
  std::string_view chinese;
};

// kSystem and kNone have no row: FailureText words kSystem with strerror before it searches, and
// any kind without a row gets kDamaged's words.
constexpr FailureWords kFailureWords[] = {
    {FailureKind::kNotRegularFile, "not a regular file", "不是普通文件"},
    {FailureKind::kDamaged, "damaged", "文档已损坏"},
    {FailureKind::kEncryptedHeaders, "encrypted headers", "文件头已加密"},
    {FailureKind::kEncryptedCatalogue, "encrypted catalogue", "目录已加密"},
    {FailureKind::kCatalogueTooLarge, "catalogue too large", "目录过大"},
    {FailureKind::kUnsupportedKind, "libarchive can't read this kind",
     "libarchive 无法读取这类文档"},
    {FailureKind::kUnsafeCatalogue, "a catalogue that can't be read safely (not read)",
     "目录无法安全读取（未读取）"},
    {FailureKind::kBadPattern, "the pattern does not compile", "模式无效"},
    {FailureKind::kInnerNotUnpackable, "can't be unpacked from this kind of archive",
     "无法从这类压缩文档中解包"},
    {FailureKind::kInnerUnpackFailed, "archives inside can't be unpacked: %1",
     "无法解包其中的压缩文档：%1"},
    {FailureKind::kInnerTooLarge, "larger than the limit for nested archives",
     "超过嵌套压缩文档的大小上限"},
    {FailureKind::kInnerBomb,
     "unpacks to far more than the archive holding it (a compression bomb?)",
     "解包后远大于包含它的压缩文档（压缩炸弹？）"},
    {FailureKind::kInnerEncrypted, "encrypted", "已加密"},
    {FailureKind::kInnerUnreadable, "can't be unpacked (damaged)", "无法解包（已损坏）"},
    {FailureKind::kInnerNotFound, "can't be found when unpacking", "解包时找不到"},
    {FailureKind::kInnerNoRoom, "can't be unpacked (no room for a temporary file)",
     "无法解包（没有空间存放临时文件）"},
};

// Linear search of kStepWords; a step with no row, such as kNone, gives an empty view.
std::string_view StepText(TextLanguage language, IndexStep step) {
  for (const StepWords& words : kStepWords) {
    if (words.step == step)
      return language == TextLanguage::kChinese ? words.chinese : words.english;
  }
  return {};
}

// A variable that is missing and one set to the empty string count alike as unset.
bool IsSet(const char* value) {
  return value != nullptr && *value != '\0';
}

}  // namespace

// LC_ALL wins when set, then LC_MESSAGES, then LANG; only a name starting with lower-case "zh"
// gives Chinese. For example, LC_ALL unset, LC_MESSAGES empty and LANG "zh_CN.UTF-8" give Chinese,
// while LC_ALL "C" gives English whatever LANG holds.
TextLanguage MessageLanguage(const char* lcAll, const char* lcMessages, const char* lang) {
  const char* chosen = IsSet(lcAll) ? lcAll : IsSet(lcMessages) ? lcMessages : lang;
  if (!IsSet(chosen)) return TextLanguage::kEnglish;
  const std::string_view name(chosen);
  return name.starts_with("zh") ? TextLanguage::kChinese : TextLanguage::kEnglish;
}

// Reads the three variables on every call; the choice is not kept between calls.
TextLanguage MessageLanguageFromEnvironment() {
  return MessageLanguage(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

// Under English the pattern is english itself and the table is not searched; under Chinese the
// table's pattern replaces it when one is found. Either way Filled does the substitution, so
// English messages with arguments are filled too.
std::string Message(TextLanguage language, std::string_view english,
                    std::initializer_list<std::string_view> args) {
  std::string_view pattern = english;
  if (language == TextLanguage::kChinese) {
    for (const MessagePair& pair : kMessages) {
      if (pair.english == english) pattern = pair.chinese;
    }
  }
  return Filled(pattern, args);
}

// Walks the pattern once, copying bytes; a "%" followed by a digit 1 to 9 whose argument exists is
// replaced by that argument, and both characters are skipped. Anything else is copied, so "%0",
// "%%" and a "%3" given two arguments stay in the text: "%1 (%2)" with {"busy"} gives "busy (%2)".
// Only one digit is read, so "%12" is the first argument followed by "2". Arguments are not
// scanned again, so a "%1" inside one stays literal.
std::string Filled(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string text;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    // When next is below '1' the subtraction wraps to a huge value, but the digit test beside it
    // keeps that value from being used.
    const auto index = static_cast<std::size_t>(next - '1');
    if (pattern[i] == '%' && next >= '1' && next <= '9' && index < args.size()) {
      text += *(args.begin() + index);
      ++i;
    } else {
      text += pattern[i];
    }
  }
  return text;
}

// Folder searches and archive scans get different leading words; two spaces separate those words
// from the path, and the path from the percentage.
std::string StatusText(TextLanguage language, const StatusEvent& status) {
  const bool chinese = language == TextLanguage::kChinese;
  std::string text;
  if (status.kind == StatusEvent::Kind::kSearchingFolder) {
    text = chinese ? "正在搜索  " : "Searching  ";
  } else {
    text = chinese ? "正在扫描  " : "Scanning  ";
  }
  text += status.path;
  // A negative percent means none is known and nothing is added; 37 adds "  37%".
  if (status.percent >= 0) text += "  " + std::to_string(status.percent) + "%";
  return text;
}

std::string FailureText(TextLanguage language, const Failure& failure) {
  // strerror gives the system's text in the process's locale, whatever language asks for.
  if (failure.kind == FailureKind::kSystem) return std::strerror(failure.error);
  for (const FailureWords& words : kFailureWords) {
    if (words.kind != failure.kind) continue;
    const std::string_view pattern =
        language == TextLanguage::kChinese ? words.chinese : words.english;
    if (failure.kind != FailureKind::kInnerUnpackFailed) return std::string(pattern);
    // The cause is a bare kind, turned into a Failure by its implicit constructor; a cause of
    // kNone has no row and so reads as kDamaged's words.
    return Filled(pattern, {FailureText(language, failure.cause)});
  }
  // Reached for kNone and for any kind the table lacks; the recursion ends at once because
  // kDamaged has a row.
  return FailureText(language, FailureKind::kDamaged);
}

// Switches on problem.Reason() rather than problem.kind, so the same reason text serves a plain
// problem and, inside IndexProblemText's whole sentences, the cause of a file set aside or not.
std::string IndexReasonText(TextLanguage language, const IndexProblem& problem) {
  switch (problem.Reason()) {
    // Folder and open failures carry an errno and read as the system's text.
    case IndexProblemKind::kFolderNotMade:
    case IndexProblemKind::kNotOpened:
      return FailureText(language, Failure::System(problem.error));
    case IndexProblemKind::kSqlite: {
      const std::string words(SqliteCodeText(problem.sqliteCode));
      // Without a step only SQLite's words are shown; with one, Message gives "WORDS (BEGIN
      // IMMEDIATE)", with full-width parentheses under Chinese.
      if (problem.step == IndexStep::kNone) return words;
      return Message(language, "%1 (%2)", {words, StepText(language, problem.step)});
    }
    case IndexProblemKind::kNotAnIndex:
      return Message(language, "not an Orvalen index");
    case IndexProblemKind::kUnknownLayout:
      return Message(language, "an index of a layout this version does not read (%1)",
                     {std::to_string(problem.layout)});
    case IndexProblemKind::kCheckFailed:
      return Message(language, "damaged (%1)", {problem.check});
    // Reasons with no wording here give an empty text.
    default:
      return {};
  }
}

// Four kinds get a whole sentence; every other kind reads "PATH: reason", with a full-width colon
// under Chinese.
std::string IndexProblemText(TextLanguage language, const IndexProblem& problem) {
  switch (problem.kind) {
    case IndexProblemKind::kNoLocation:
      return Message(language, "no index file (set XDG_CACHE_HOME or HOME, or give --index-file)");
    case IndexProblemKind::kSetAside:
      return Message(language, "index %1 was not usable (%2); moved to %3 and made again",
                     {problem.path, IndexReasonText(language, problem), problem.aside});
    case IndexProblemKind::kNotSetAside:
      return Message(language, "index %1 was not usable (%2); it could not be moved aside (%3)",
                     {problem.path, IndexReasonText(language, problem),
                      FailureText(language, Failure::System(problem.error))});
    case IndexProblemKind::kOutdatedRemade:
      return Message(language,
                     "index %1 was made by an older version of Orvalen (layout %2); made again",
                     {problem.path, std::to_string(problem.layout)});
    default:
      return Message(language, "%1: %2", {problem.path, IndexReasonText(language, problem)});
  }
}

}  // namespace orvalen::cli
