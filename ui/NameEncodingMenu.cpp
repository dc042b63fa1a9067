// The 文件名编码 submenu of 查看: how names that archives store in a legacy code page are read.
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

#include <optional>
#include <utility>

#include "readers/names.h"
#include "ui/Language.h"
#include "ui/MainUnit.h"

namespace orvalen {

namespace {

constexpr char kAuto[] = "auto";

// The common code pages, by the names iconv knows them by, as the submenu lists them.
struct CodePageItem {
  const char* page;
  const char* caption;
};
constexpr CodePageItem kCodePageItems[] = {
    {"GB18030", QT_TRANSLATE_NOOP("orvalen::TMainForm", "简体中文 (GB18030)")},
    {"CP950", QT_TRANSLATE_NOOP("orvalen::TMainForm", "繁体中文 (CP950, Big5)")},
    {"CP932", QT_TRANSLATE_NOOP("orvalen::TMainForm", "日文 (CP932, Shift_JIS)")},
    {"CP949", QT_TRANSLATE_NOOP("orvalen::TMainForm", "韩文 (CP949)")},
    {"CP437", QT_TRANSLATE_NOOP("orvalen::TMainForm", "西欧 DOS (CP437)")},
    {"CP850", QT_TRANSLATE_NOOP("orvalen::TMainForm", "西欧 DOS (CP850)")},
    {"CP852", QT_TRANSLATE_NOOP("orvalen::TMainForm", "中欧 DOS (CP852)")},
    {"CP866", QT_TRANSLATE_NOOP("orvalen::TMainForm", "西里尔文 DOS (CP866)")},
    {"CP1250", QT_TRANSLATE_NOOP("orvalen::TMainForm", "中欧 Windows (CP1250)")},
    {"CP1251", QT_TRANSLATE_NOOP("orvalen::TMainForm", "西里尔文 Windows (CP1251)")},
    {"CP1252", QT_TRANSLATE_NOOP("orvalen::TMainForm", "西欧 Windows (CP1252)")},
    {"CP1253", QT_TRANSLATE_NOOP("orvalen::TMainForm", "希腊文 Windows (CP1253)")},
    {"CP1254", QT_TRANSLATE_NOOP("orvalen::TMainForm", "土耳其文 Windows (CP1254)")},
    {"CP1255", QT_TRANSLATE_NOOP("orvalen::TMainForm", "希伯来文 Windows (CP1255)")},
    {"CP1256", QT_TRANSLATE_NOOP("orvalen::TMainForm", "阿拉伯文 Windows (CP1256)")},
    {"CP1257", QT_TRANSLATE_NOOP("orvalen::TMainForm", "波罗的海文 Windows (CP1257)")},
    {"KOI8-R", QT_TRANSLATE_NOOP("orvalen::TMainForm", "西里尔文 (KOI8-R)")},
    {"ISO-8859-1", QT_TRANSLATE_NOOP("orvalen::TMainForm", "西欧 (ISO-8859-1)")},
    {"ISO-8859-2", QT_TRANSLATE_NOOP("orvalen::TMainForm", "中欧 (ISO-8859-2)")},
    {"ISO-8859-5", QT_TRANSLATE_NOOP("orvalen::TMainForm", "西里尔文 (ISO-8859-5)")},
    {"ISO-8859-7", QT_TRANSLATE_NOOP("orvalen::TMainForm", "希腊文 (ISO-8859-7)")},
    {"ISO-8859-9", QT_TRANSLATE_NOOP("orvalen::TMainForm", "土耳其文 (ISO-8859-9)")},
    {"ISO-8859-15", QT_TRANSLATE_NOOP("orvalen::TMainForm", "西欧 (ISO-8859-15)")},
};

// A designer-style name for a page's item: NameEncodingKOI8R for KOI8-R.
QString ItemName(const QString& page) {
  QString name = QStringLiteral("NameEncoding");
  for (const QChar c : page) {
    if (c.isLetterOrNumber()) name += c;
  }
  return name;
}

}  // namespace

void TMainForm::BuildNameEncodingMenu() {
  NameEncoding1 = View1->addMenu(QString());
  NameEncoding1->setObjectName(QStringLiteral("NameEncoding1"));
  SetUiText(NameEncoding1, TextRole::kText, kFormContext, QT_TR_NOOP("文件名编码(&E)"));
  NameEncodingGroup = new QActionGroup(this);
  NameEncodingGroup->setExclusive(true);
  AddNameEncodingItem(QString::fromLatin1(kAuto), QT_TR_NOOP("自动(&A)"),
                      QStringLiteral("NameEncodingAuto1"))
      ->setChecked(true);
  AddSeparator(NameEncoding1, "N22");
  for (const CodePageItem& item : kCodePageItems) {
    const QString page = QString::fromLatin1(item.page);
    AddNameEncodingItem(page, item.caption, ItemName(page));
  }
}

QAction* TMainForm::AddNameEncodingItem(const QString& page, const char* source,
                                        const QString& name) {
  QAction* item = NameEncoding1->addAction(page);
  item->setObjectName(name);
  if (source != nullptr) SetUiText(item, TextRole::kText, kFormContext, source);
  item->setData(page);
  item->setCheckable(true);
  NameEncodingGroup->addAction(item);
  return item;
}

QString TMainForm::NameEncodingChoice() const {
  const QAction* checked = NameEncodingGroup->checkedAction();
  return checked != nullptr ? checked->data().toString() : QString::fromLatin1(kAuto);
}

void TMainForm::SetNameEncodingChoice(const QString& page) {
  for (QAction* item : NameEncodingGroup->actions()) {
    if (item->data().toString().compare(page, Qt::CaseInsensitive) == 0) {
      item->setChecked(true);
      return;
    }
  }
  // Another page iconv knows (set in the file by hand) gets an item of its own, under its name;
  // anything else is read as auto.
  if (!IsKnownCodePage(page.toStdString())) {
    NameEncodingGroup->actions().constFirst()->setChecked(true);
    return;
  }
  AddNameEncodingItem(page, nullptr, ItemName(page))->setChecked(true);
}

NameEncoding TMainForm::ChosenNameEncoding() const {
  std::optional<NameEncoding> encoding =
      NameEncoding::Parse(NameEncodingChoice().toStdString(), EnvironmentLocale());
  return encoding ? std::move(*encoding) : NameEncoding::Detected(EnvironmentLocale());
}

}  // namespace orvalen
