#include "ui/AboutUnit.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

#include "ui/Language.h"
#include "ui/ProductInfo.h"
#include "ui/ShellCommands.h"
#include "version.h"

namespace orvalen {

namespace {

constexpr QSize kClientSize(439, 283);
constexpr int kFontPixels = 12;
constexpr int kNameFontPixels = 14;
constexpr int kLinkFontPixels = 11;
constexpr int kSmallestLinkFontPixels = 9;
constexpr int kGroupMargin = 4;
constexpr QColor kLinkHoverColour(0, 0, 255);
constexpr QColor kLinkVisitedColour(128, 0, 128);

// An underlined address that turns blue under the pointer and opens its target when clicked.
class UrlLabel final : public QLabel {
 public:
  UrlLabel(const char* name, const QString& text, QUrl target, QWidget* parent)
      : QLabel(text, parent), target_(std::move(target)) {
    setObjectName(QString::fromLatin1(name));
    QFont linkFont = font();
    QStringList families = linkFont.families();
    families.prepend(QStringLiteral("MS Sans Serif"));
    linkFont.setFamilies(families);
    linkFont.setPixelSize(kLinkFontPixels);
    linkFont.setUnderline(true);
    setFont(linkFont);
    setCursor(Qt::PointingHandCursor);
    setToolTip(target_.toDisplayString());
    normalColour_ = palette().color(QPalette::WindowText);
  }

  // Placed with its left edge at x, it ends before right: a smaller font where the desktop's
  // stand-in for the narrow font is wider, else the address cut short (the tooltip has it whole).
  void PlaceWithin(QPoint at, int right) {
    move(at);
    const int room = right - at.x();
    QFont fitted = font();
    while (QFontMetrics(fitted).horizontalAdvance(text()) > room &&
           fitted.pixelSize() > kSmallestLinkFontPixels) {
      fitted.setPixelSize(fitted.pixelSize() - 1);
    }
    setFont(fitted);
    setText(QFontMetrics(fitted).elidedText(text(), Qt::ElideRight, room));
    adjustSize();
  }

 protected:
  void enterEvent(QEnterEvent* event) override {
    SetColour(kLinkHoverColour);
    QLabel::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    SetColour(visited_ ? kLinkVisitedColour : normalColour_);
    QLabel::leaveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        ShellOpen(target_)) {
      visited_ = true;
      SetColour(kLinkVisitedColour);
    }
    QLabel::mouseReleaseEvent(event);
  }

 private:
  void SetColour(const QColor& colour) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
  }

  QUrl target_;
  QColor normalColour_;
  bool visited_ = false;
};

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, QPoint at) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(at);
  label->adjustSize();
  return label;
}

QGroupBox* AddGroup(QWidget* parent, const char* name, const QRect& area) {
  auto* group = new QGroupBox(parent);
  group->setObjectName(QString::fromLatin1(name));
  group->setGeometry(area);
  return group;
}

// The credit of ui/ProductInfo.h, for lupdate to find; the credit is read from there as it is.
[[maybe_unused]] constexpr const char* kAuthorCreditText =
    QT_TRANSLATE_NOOP("orvalen::TAboutForm", "Orvalen 开发组");

// "2026-12-13" as "2026年12月13日", or as the translation orders year, month and day.
QString ReleaseDate(const QString& isoDate) {
  const QStringList parts = isoDate.split(QLatin1Char('-'));
  if (parts.size() != 3) return isoDate;
  const int month = parts[1].toInt();
  return TAboutForm::tr("%1年%2月%3日")
      .arg(parts[0].toInt())
      .arg(CurrentUiLanguage() == UiLanguage::kEnglish ? QLocale::c().monthName(month)
                                                       : QString::number(month))
      .arg(parts[2].toInt());
}

}  // namespace

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(tr("关于 Orvalen"));
  QFont dialogFont = parent != nullptr ? parent->font() : font();
  dialogFont.setPixelSize(kFontPixels);
  setFont(dialogFont);
  setFixedSize(kClientSize);

  auto* bevel = new QFrame(this);
  bevel->setObjectName(QStringLiteral("Bevel1"));
  bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  bevel->setGeometry(5, 8, 176, 260);
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("Image1"));
  picture->setGeometry(5, 9, 176, 259);
  picture->setPixmap(QIcon(QStringLiteral(":/pictures/about.svg")).pixmap(picture->size()));

  QGroupBox* product = AddGroup(this, "ProductInfo", QRect(192, 8, 241, 121));
  QLabel* name = AddLabel(product, "NameLabel", QStringLiteral("Orvalen"), QPoint(87, 27));
  QFont nameFont = name->font();
  nameFont.setPixelSize(kNameFontPixels);
  name->setFont(nameFont);
  name->adjustSize();
  QLabel* version =
      AddLabel(product, "RzLabel5", tr("版本：") + QLatin1String(ORVALEN_VERSION), QPoint(37, 55));
  QLabel* date = AddLabel(product, "RzLabel4", ReleaseDate(QLatin1String(ORVALEN_RELEASE_DATE)),
                          QPoint(113, 55));
  // A translated label may be longer than the Chinese one: the date moves right, never over it.
  constexpr int kLabelGap = 6;
  date->move(std::max(date->x(), version->geometry().right() + kLabelGap), date->y());
  AddLabel(product, "AuthorLabel", tr("作者： ") + tr(kAuthorCredit), QPoint(76, 84));

  QGroupBox* contact = AddGroup(this, "ContactInfo", QRect(192, 139, 241, 94));
  AddLabel(contact, "RzLabel6", tr("软件主页："), QPoint(31, 32));
  auto* homepage = new UrlLabel("RzURLLabel1", QString::fromLatin1(kHomepage),
                                QUrl(QString::fromLatin1(kHomepage)), contact);
  homepage->PlaceWithin(QPoint(97, 28), contact->width() - kGroupMargin);
  AddLabel(contact, "RzLabel7", tr("电子邮件："), QPoint(30, 60));
  auto* mail = new UrlLabel("RzURLLabel2", QString::fromLatin1(kSupportMail),
                            SupportMailUrl(tr("关于《Orvalen》")), contact);
  mail->PlaceWithin(QPoint(98, 60), contact->width() - kGroupMargin);

  auto* ok = new QPushButton(tr("确定"), this);
  ok->setObjectName(QStringLiteral("OKButton"));
  ok->setAutoDefault(false);
  ok->setDefault(false);
  ok->setGeometry(344, 244, 75, 25);
  connect(ok, &QPushButton::clicked, this, [this] { OKButtonClick(); });

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

void TAboutForm::OKButtonClick() {
  accept();
}

void TAboutForm::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

}  // namespace orvalen
