// The 文件名编码 submenu of 查看: how names that archives store in a legacy code page are read.
#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <optional>
#include <utility>

#include "readers/names.h"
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
    {"GB18030", "简体中文 (GB18030)"},       {"CP950", "繁体中文 (CP950, Big5)"},
    {"CP932", "日文 (CP932, Shift_JIS)"},    {"CP949", "韩文 (CP949)"},
    {"CP437", "西欧 DOS (CP437)"},           {"CP850", "西欧 DOS (CP850)"},
    {"CP852", "中欧 DOS (CP852)"},           {"CP866", "西里尔文 DOS (CP866)"},
    {"CP1250", "中欧 Windows (CP1250)"},     {"CP1251", "西里尔文 Windows (CP1251)"},
    {"CP1252", "西欧 Windows (CP1252)"},     {"CP1253", "希腊文 Windows (CP1253)"},
    {"CP1254", "土耳其文 Windows (CP1254)"}, {"CP1255", "希伯来文 Windows (CP1255)"},
    {"CP1256", "阿拉伯文 Windows (CP1256)"}, {"CP1257", "波罗的海文 Windows (CP1257)"},
    {"KOI8-R", "西里尔文 (KOI8-R)"},         {"ISO-8859-1", "西欧 (ISO-8859-1)"},
    {"ISO-8859-2", "中欧 (ISO-8859-2)"},     {"ISO-8859-5", "西里尔文 (ISO-8859-5)"},
    {"ISO-8859-7", "希腊文 (ISO-8859-7)"},   {"ISO-8859-9", "土耳其文 (ISO-8859-9)"},
    {"ISO-8859-15", "西欧 (ISO-8859-15)"},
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
  NameEncoding1 = View1->addMenu(QString::fromUtf8("文件名编码(&E)"));
  NameEncoding1->setObjectName(QStringLiteral("NameEncoding1"));
  NameEncodingGroup = new QActionGroup(this);
  NameEncodingGroup->setExclusive(true);
  AddNameEncodingItem(QString::fromLatin1(kAuto), QString::fromUtf8("自动(&A)"),
                      QStringLiteral("NameEncodingAuto1"))
      ->setChecked(true);
  AddSeparator(NameEncoding1, "N22");
  for (const CodePageItem& item : kCodePageItems) {
    const QString page = QString::fromLatin1(item.page);
    AddNameEncodingItem(page, QString::fromUtf8(item.caption), ItemName(page));
  }
}

QAction* TMainForm::AddNameEncodingItem(const QString& page, const QString& caption,
                                        const QString& name) {
  QAction* item = NameEncoding1->addAction(caption);
  item->setObjectName(name);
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
  AddNameEncodingItem(page, page, ItemName(page))->setChecked(true);
}

NameEncoding TMainForm::ChosenNameEncoding() const {
  std::optional<NameEncoding> encoding =
      NameEncoding::Parse(NameEncodingChoice().toStdString(), EnvironmentLocale());
  return encoding ? std::move(*encoding) : NameEncoding::Detected(EnvironmentLocale());
}

}  // namespace orvalen
