// The language of the texts people read (the window's, orvalen-find's messages); Chinese is the
// one the window is written in.
#pragma once

namespace orvalen {

enum class TextLanguage { kChinese, kEnglish };

}  // namespace orvalen
