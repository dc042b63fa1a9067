// Unicode simple case folding, for telling apart names that differ only in case.
#pragma once

#include <string>
#include <string_view>

namespace orvalen {

// Appends text with every character replaced by its simple case folding (Unicode's C and S
// mappings: "Д" and "д" give the same, "Straße" keeps its "ß"). Bytes that are not UTF-8 are
// kept as they are. Two names fold alike exactly when they differ only in case.
void AppendCaseFolded(std::string& out, std::string_view text);

}  // namespace orvalen
