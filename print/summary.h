// The status line at the end of a run, as orvalen-find and the window both word it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/language.h"

namespace orvalen {

// "已完成! 已搜索过12个 ZIP 压缩文档；共找到3个结果", plus how many archives could not be read and
// how many were skipped (too big), when there were any. A search of all kinds names none:
// "已完成! 已搜索过12个压缩文档；共找到3个结果" (kindText nullopt). In English: "Done! Searched 12
// ZIP archives; found 3 results", kindText then being the kind's English word.
std::string CompletionSummary(std::uint64_t archives, std::optional<std::string_view> kindText,
                              std::uint64_t rows, std::uint64_t failed, std::uint64_t skipped = 0,
                              TextLanguage language = TextLanguage::kChinese);

}  // namespace orvalen
