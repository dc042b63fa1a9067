// Choosing the one code page in which an archive's legacy names are written.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvalen {

// What a format says about the names it leaves in a legacy code page.
struct LegacyNameRule {
  // Made on DOS or Windows by a format that stores the DOS (OEM) code page: ZIP and RAR from
  // those systems, ACE. Otherwise the system's own (ANSI) page: CAB, ZIP and RAR made on Unix.
  bool dos = true;
  // The page the format itself names for legacy names, "" when it names none (ZIP: CP437).
  std::string_view formatDefault;
};

// The code pages a locale's users write archives in, by its language and country
// ("ru_RU.UTF-8" gives CP866 and CP1251); empty texts when it names none ("C", "POSIX").
struct LocalePages {
  std::string_view dos;
  std::string_view ansi;
};
LocalePages PagesForLocale(std::string_view locale);

// The code pages detection chooses among, by their iconv names.
std::span<const std::string_view> DetectablePages();

// The one page for an archive's legacy names (neither marked as Unicode nor valid UTF-8), given
// together. uchardet's answer wins when it is a multi-byte page that reads every name; else the
// single-byte page whose reading looks most like words (uchardet's answer, the locale's page and
// the format's kind count in its favour); else the locale's page, the format's own default, and
// GB18030 last.
std::string DetectCodePage(const std::vector<std::string_view>& names, const LegacyNameRule& rule,
                           std::string_view locale);

}  // namespace orvalen
