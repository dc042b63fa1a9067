// The window's language: Chinese, the language its texts are written in, or English from the
// translation built into the program. Texts set through SetUiText follow every later change.
#pragma once

#include <QString>

#include <cstdint>

class QObject;

namespace orvalen {

// The values kept in Orvalen.ini.
enum class UiLanguage : std::int32_t { kChinese = 0, kEnglish = 1 };

UiLanguage CurrentUiLanguage();
// Installs the language's translations (the window's and Qt's own) for the whole application.
// Every widget then gets QEvent::LanguageChange.
void ApplyUiLanguage(UiLanguage language);

// What a text of a control is.
enum class TextRole {
  kText,  // an action's, button's or label's text, a menu's title
  kToolTip,
  kPlaceholder,
  kWindowTitle,
  kAccessibleName,
  kAccessibleDescription
};

// Sets the object's text in the current language, from the Chinese source text marked with
// QT_TRANSLATE_NOOP(context, source), and remembers it for RetranslateUiTexts.
void SetUiText(QObject* object, TextRole role, const char* context, const char* source);
// Sets again every text given through SetUiText to root and the objects below it.
void RetranslateUiTexts(QObject* root);

}  // namespace orvalen
