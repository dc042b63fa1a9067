// A UTF-8 character locale for this thread only, whatever the process's locale is.
#pragma once

#include <locale.h>

namespace orvalen {

// Made once and kept for the life of the process; (locale_t)0 when the system has none.
inline locale_t Utf8CharacterLocale() {
  static const locale_t utf8 =
      ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return utf8;
}

// libarchive turns names into the current locale's text before it hands them out as UTF-8, so
// its calls run under a UTF-8 locale on this thread; Leave() gives the caller's back while a
// callback of the caller runs.
class ScopedUtf8Locale {
 public:
  ScopedUtf8Locale()
      : utf8_(Utf8CharacterLocale()), caller_(::uselocale(static_cast<locale_t>(nullptr))) {
    Enter();
  }
  ~ScopedUtf8Locale() { Leave(); }
  ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
  ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

  void Enter() {
    if (utf8_ != static_cast<locale_t>(nullptr)) ::uselocale(utf8_);
  }
  void Leave() {
    if (utf8_ != static_cast<locale_t>(nullptr)) ::uselocale(caller_);
  }

 private:
  locale_t utf8_;
  locale_t caller_;
};

}  // namespace orvalen
