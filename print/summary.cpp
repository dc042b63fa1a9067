/*
 * Builds the status line for the end of a run, in English or Chinese. It gives the archives
 * searched, naming their kind when kindText is set, and the results found. A bracketed note about
 * unreadable and too-big archives is added only when either count is above zero.
 */
#include "print/summary.h"

namespace orvalen {

namespace {

// "1 archive", "2 archives".
std::string Counted(std::uint64_t count, std::string_view one, std::string_view many) {
  // Only a count of exactly 1 takes the singular, so 0 gives "0 archives".
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string EnglishSummary(std::uint64_t archives, std::optional<std::string_view> kindText,
                           std::uint64_t rows, std::uint64_t failed, std::uint64_t skipped) {
  const std::string kind = kindText ? std::string(*kindText) + " " : std::string();
  std::string text = "Done! Searched " + Counted(archives, kind + "archive", kind + "archives") +
                     "; found " + Counted(rows, "result", "results");
  std::string notes;
  if (failed > 0) notes = std::to_string(failed) + " could not be read";
  if (skipped > 0) {
    // The comma appears only when a failure note comes first: failed 2 and skipped 1 give "(2
    // could not be read, 1 skipped as too big)".
    notes += (notes.empty() ? "" : ", ") + std::to_string(skipped) + " skipped as too big";
  }
  if (!notes.empty()) text += " (" + notes + ")";
  return text;
}

}  // namespace

std::string CompletionSummary(std::uint64_t archives, std::optional<std::string_view> kindText,
                              std::uint64_t rows, std::uint64_t failed, std::uint64_t skipped,
                              TextLanguage language) {
  if (language == TextLanguage::kEnglish) {
    return EnglishSummary(archives, kindText, rows, failed, skipped);
  }
  // In Chinese the kind gets a space on both sides because it sits between 个 and 压缩文档.
  const std::string kind = kindText ? " " + std::string(*kindText) + " " : std::string();
  std::string text = "已完成! 已搜索过" + std::to_string(archives) + "个" + kind +
                     "压缩文档；共找到" + std::to_string(rows) + "个结果";
  std::string notes;
  if (failed > 0) notes = std::to_string(failed) + "个无法读取";
  if (skipped > 0) notes += (notes.empty() ? "" : "，") + std::to_string(skipped) + "个过大已跳过";
  if (!notes.empty()) text += "（" + notes + "）";
  return text;
}

}  // namespace orvalen
