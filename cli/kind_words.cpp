/*
 * Holds the words each archive kind is shown with, and answers lookups by kind name with a linear
 * scan of a fixed table. A name the table lacks gets a null pointer, an empty description, or its
 * own name back as the summary word.
 */
#include "cli/kind_words.h"

namespace orvalen::cli {

namespace {

// Callers keep pointers into this table, which lives for the whole program. The scan returns the
// first row whose name matches, so a second row with the same name would never be reached.
constexpr KindWords kKindWords[] = {
    {"zip", "ZIP archives", "ZIP", "ZIP"},
    {"rar", "RAR 1.5-4 and RAR5 archives", "RAR", "RAR"},
    {"ace", "ACE archives", "ACE", "ACE"},
    {"cab", "Microsoft cabinets", "CAB", "CAB"},
    {"7z", "7-Zip archives", "7Z", "7Z"},
    {"tar", "tar archives, plain or gzip, bzip2, xz, zstd, lzip, lzma, compress, lz4", "TAR",
     "TAR"},
    {"iso", "ISO 9660 images (Joliet and Rock Ridge names)", "ISO", "ISO"},
    {"zipdoc", "documents and packages that are ZIP files inside", "ZIP类", "ZIP-based"},
    {"lzh", "LZH (LHA) archives", "LZH", "LZH"},
    {"cpio", "cpio archives (binary, odc, newc)", "CPIO", "CPIO"},
    {"xar", "XAR archives and macOS installers (.pkg, .xip)", "XAR", "XAR"},
    {"rpm", "RPM packages (the files of their payload)", "RPM", "RPM"},
    {"deb", "Debian packages (the files of their data archive)", "DEB", "DEB"},
};

}  // namespace

const KindWords* FindKindWords(std::string_view name) {
  for (const KindWords& words : kKindWords) {
    if (words.name == name) return &words;
  }
  return nullptr;
}

std::string_view KindDescription(std::string_view name) {
  const KindWords* words = FindKindWords(name);
  return words != nullptr ? words->description : std::string_view{};
}

// Only kEnglish picks the english column; any other language value gets the chinese one. For
// example, "zipdoc" gives "ZIP-based" in English and "ZIP类" otherwise, while an unknown "foo"
// comes back as "foo" in both.
std::string_view KindSummaryWord(std::string_view name, TextLanguage language) {
  const KindWords* words = FindKindWords(name);
  if (words == nullptr) return name;
  return language == TextLanguage::kEnglish ? words->english : words->chinese;
}

}  // namespace orvalen::cli
