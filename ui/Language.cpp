/*
 * Keeps the window's language and the two installed translators in file-level state, and swaps
 * them in ApplyUiLanguage. SetUiText stores each text's context and source in a dynamic property,
 * one per role, and applies the translation at once. RetranslateUiTexts reads those properties
 * back from an object tree and applies them again. Texts refresh only when RetranslateUiTexts runs
 * after ApplyUiLanguage.
 */
#include "ui/Language.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTranslator>

#include <array>

namespace orvalen {

namespace {

// One dynamic property per role: the context and the source text, joined by a NUL.
constexpr std::array<const char*, 6> kRoleProperties = {
    "orvalenText",        "orvalenToolTip",        "orvalenPlaceholder",
    "orvalenWindowTitle", "orvalenAccessibleName", "orvalenAccessibleDescription"};

// Until ApplyUiLanguage runs, no translator is installed and the Chinese source texts show as
// written.
UiLanguage currentLanguage = UiLanguage::kChinese;
QTranslator* windowTranslator = nullptr;  // the program's own texts; none for Chinese
QTranslator* qtTranslator = nullptr;      // Qt's own dialogs and buttons

// The translator is parented to the application object. On a failed load it is deleted and nullptr
// is returned, so each stored pointer is either null or an installed translator.
QTranslator* LoadTranslator(const QString& name, const QString& folder) {
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(name, folder)) {
    QCoreApplication::installTranslator(translator);
    return translator;
  }
  delete translator;
  return nullptr;
}

// The pointer is taken by reference so that it ends up null. A null pointer, or a second call,
// does nothing.
void Drop(QTranslator*& translator) {
  if (translator == nullptr) return;
  QCoreApplication::removeTranslator(translator);
  delete translator;
  translator = nullptr;
}

void Apply(QObject* object, TextRole role, const QString& text) {
  switch (role) {
    case TextRole::kText:
      // A menu's visible text is its title, so QMenu is tested before the other types. An object
      // of none of these types is left unchanged.
      if (auto* menu = qobject_cast<QMenu*>(object)) {
        menu->setTitle(text);
      } else if (auto* action = qobject_cast<QAction*>(object)) {
        action->setText(text);
      } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        button->setText(text);
      } else if (auto* label = qobject_cast<QLabel*>(object)) {
        label->setText(text);
      }
      return;
    case TextRole::kToolTip:
      if (auto* action = qobject_cast<QAction*>(object)) {
        action->setToolTip(text);
      } else if (auto* widget = qobject_cast<QWidget*>(object)) {
        widget->setToolTip(text);
      }
      return;
    case TextRole::kPlaceholder:
      if (auto* edit = qobject_cast<QLineEdit*>(object)) edit->setPlaceholderText(text);
      return;
    case TextRole::kWindowTitle:
      if (auto* widget = qobject_cast<QWidget*>(object)) widget->setWindowTitle(text);
      return;
    case TextRole::kAccessibleName:
      if (auto* widget = qobject_cast<QWidget*>(object)) widget->setAccessibleName(text);
      return;
    case TextRole::kAccessibleDescription:
      if (auto* widget = qobject_cast<QWidget*>(object)) widget->setAccessibleDescription(text);
      return;
  }
}

void Retranslate(QObject* object) {
  // The loop index doubles as the TextRole value, so kRoleProperties must list the properties in
  // the enum's order: kText at 0 through kAccessibleDescription at 5.
  for (std::size_t role = 0; role < kRoleProperties.size(); ++role) {
    const QVariant stored = object->property(kRoleProperties[role]);
    if (!stored.isValid()) continue;
    const QByteArray both = stored.toByteArray();
    // The stored bytes split at the first NUL, for example "ctx\0src" into context "ctx" and
    // source "src".
    const qsizetype split = both.indexOf('\0');
    const QByteArray context = both.left(split);
    const QByteArray source = both.mid(split + 1);
    Apply(object, static_cast<TextRole>(role),
          QCoreApplication::translate(context.constData(), source.constData()));
  }
}

}  // namespace

UiLanguage CurrentUiLanguage() {
  return currentLanguage;
}

// Both translators are dropped before one is loaded, so at most one of them is installed at a
// time. English installs only the program's translation and Chinese only Qt's; a failed load
// leaves texts in their source language.
void ApplyUiLanguage(UiLanguage language) {
  currentLanguage = language;
  Drop(windowTranslator);
  Drop(qtTranslator);
  const QLocale locale = language == UiLanguage::kEnglish
                             ? QLocale(QLocale::English, QLocale::UnitedStates)
                             : QLocale(QLocale::Chinese, QLocale::China);
  // The default locale applies to QLocale objects made afterwards, not to ones that already exist.
  QLocale::setDefault(locale);
  if (language == UiLanguage::kEnglish) {
    windowTranslator = LoadTranslator(QStringLiteral("orvalen_en"), QStringLiteral(":/i18n"));
  } else {
    // Without Debian's qt6-translations-l10n, Qt's own texts stay English.
    qtTranslator = LoadTranslator(QStringLiteral("qtbase_zh_CN"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  }
  // Removing a translator when none is installed after it sends no change: send one always.
  QEvent change(QEvent::LanguageChange);
  QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
}

// The property is stored before the text is applied, so a later RetranslateUiTexts finds it. A
// second call for the same role overwrites the first. context must hold no NUL, or the split in
// Retranslate goes wrong.
void SetUiText(QObject* object, TextRole role, const char* context, const char* source) {
  QByteArray both(context);
  both.append('\0');
  both.append(source);
  object->setProperty(kRoleProperties[static_cast<std::size_t>(role)], both);
  Apply(object, role, QCoreApplication::translate(context, source));
}

void RetranslateUiTexts(QObject* root) {
  Retranslate(root);
  // findChildren searches recursively by default, so every descendant is covered, not only direct
  // children.
  for (QObject* object : root->findChildren<QObject*>()) Retranslate(object);
}

}  // namespace orvalen
