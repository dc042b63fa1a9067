// orvalen-find's words for the kinds of archive, looked up by the kind's name in the table of
// kinds ("zip", "tar", ...).
#pragma once

#include <string_view>

#include "core/language.h"

namespace orvalen::cli {

struct KindWords {
  std::string_view name;
  std::string_view description;  // what --help says the kind is: "ZIP archives"
  std::string_view chinese;      // its word in the summary: "ZIP", "ZIP类"
  std::string_view english;      // "ZIP", "ZIP-based"
};

// The words for the kind of that name; none for a kind without words here.
const KindWords* FindKindWords(std::string_view name);

// What --help says the kind is; "" for a kind without words.
std::string_view KindDescription(std::string_view name);
// The kind's word in the summary; the name itself for a kind without words.
std::string_view KindSummaryWord(std::string_view name, TextLanguage language);

}  // namespace orvalen::cli
