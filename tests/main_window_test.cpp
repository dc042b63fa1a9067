// The main window driven by its controls' names on the offscreen platform.
#include <unistd.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSemaphore>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "print/summary.h"
#include "search/kinds.h"
#include "search/rows.h"
#include "tests/support/test_support.h"
#include "tests/support/window_controls.h"
#include "tests/tar_builder.h"
#include "tests/zip_builder.h"
#include "ui/Application.h"
#include "ui/FolderLister.h"
#include "ui/MainUnit.h"
#include "ui/MessageBox.h"
#include "ui/PathComboBox.h"
#include "ui/ResultListView.h"
#include "ui/ResultModel.h"
#include "ui/TypeIcons.h"

using namespace std::chrono_literals;

namespace orvalen {
namespace {

// Builds a QString from UTF-8 bytes; every non-ASCII caption, name and pattern in these tests is
// written as a UTF-8 literal and goes through here before it is compared.
QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// A minimal ZIP with empty stored entries; names use "/" and folders end in "/".
std::string MakeZip(const std::vector<std::string>& names) {
  // Bit 11 of the ZIP general-purpose flags marks the names as UTF-8, so archives made here never
  // depend on the name-encoding choice the window offers.
  constexpr std::uint16_t kUtf8Names = 0x0800;
  // Entries are all empty and stored, so the CRC and both sizes can stay zero; the CRC-32 of no
  // bytes is zero.
  test::Bytes zip;
  std::vector<std::size_t> offsets;
  for (const std::string& name : names) {
    // Each local header's offset is kept, because the matching central directory record must point
    // back at it.
    offsets.push_back(zip.Size());
    // Local file header: signature, version needed 20, the flags, then method 0 (stored) and a
    // zero time and date. Entries made here carry no date.
    zip.U32(0x04034b50).U16(20).U16(kUtf8Names).U16(0).U16(0).U16(0);
    // Zero CRC and sizes, the name length, no extra field, then the name bytes. The header is 30
    // bytes plus the name, so "a.txt" takes 35 bytes.
    zip.U32(0).U32(0).U32(0).U16(name.size()).U16(0).Raw(name);
  }
  // The central directory starts right after the last local header; the end record needs this
  // offset.
  const std::size_t cdStart = zip.Size();
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Only a trailing "/" marks a folder; that decides the directory attribute below.
    const bool folder = names[i].ends_with('/');
    // Central directory record: signature, version made by and version needed (both 20), the same
    // flags, method, time and date as the local header.
    zip.U32(0x02014b50).U16(20).U16(20).U16(kUtf8Names).U16(0).U16(0).U16(0);
    // Zero CRC and sizes, name length, then zero extra length, comment length, start disk and
    // internal attributes. The fixed part is 46 bytes.
    zip.U32(0).U32(0).U32(0).U16(names[i].size()).U16(0).U16(0).U16(0).U16(0);
    // External attribute 0x10 is the MS-DOS directory bit, set only for names ending in "/",
    // followed by the local header's offset and the name.
    zip.U32(folder ? 0x10 : 0).U32(offsets[i]).Raw(names[i]);
  }
  // For one entry "a.txt": cdStart is 35 and the central directory adds 46 + 5 bytes, so cdSize is
  // 51.
  const std::size_t cdSize = zip.Size() - cdStart;
  // End of central directory record: this disk and the directory's disk are both 0, and the entry
  // count is written twice (this disk, total).
  zip.U32(0x06054b50).U16(0).U16(0).U16(names.size()).U16(names.size());
  // The directory's size and offset let a reader find every entry from the end of the file; the
  // archive comment length is 0.
  zip.U32(cdSize).U32(cdStart).U16(0);
  return zip.Str();
}

// 18 July 2002, 09:05:00 UTC.
const QDateTime kArchiveTime(QDate(2002, 7, 18), QTime(9, 5, 0), Qt::UTC);

// A throwaway folder tree for one test. QTemporaryDir removes it with everything in it when the
// Tree goes out of scope, so each test's files end with that test.
class Tree {
 public:
  // A QVERIFY failure records the test as failed but only returns from this constructor; the
  // calling test goes on, and later checks fail on the missing folder.
  Tree() { QVERIFY(dir_.isValid()); }
  QString Path() const { return dir_.path(); }
  // Writes a MakeZip archive at a path relative to the tree and returns its full path.
  QString Zip(const QString& relative, const std::vector<std::string>& names) const {
    return File(relative, MakeZip(names));
  }
  // Writes raw bytes at a relative path. It returns an empty string if the file cannot be opened
  // for writing.
  QString File(const QString& relative, const std::string& bytes) const {
    const QString path = dir_.filePath(relative);
    // Parent folders are made first, so a relative path like "sub/b.ZIP" or ".git/d.zip" needs no
    // separate mkdir.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    // The data is flushed before the time is set. Otherwise a write at close would change the
    // modification time again.
    file.flush();
    // Every file gets the same fixed modification time, so a test can expect one fixed text in the
    // Modified column.
    file.setFileTime(kArchiveTime, QFileDevice::FileModificationTime);
    return path;
  }
  // Archives enough that a run is still going when the first rows reach the list.
  void Many(int archives, int entriesEach) const {
    std::vector<std::string> names;
    for (int i = 0; i < entriesEach; ++i) names.push_back("part" + std::to_string(i) + ".txt");
    for (int a = 0; a < archives; ++a) Zip(QStringLiteral("many/a%1.zip").arg(a), names);
  }

 private:
  // Owns the tree on disk; Path() and every file written live under it.
  QTemporaryDir dir_;
};

// The texts of one result row plus its icon index, so rows from the list and expected rows compare
// field by field.
struct RowTexts {
  QString name, archive, modified, size, pathInArchive;
  int icon;
  // Orders by archive, then path in the archive, then name. Sorting both sides with it makes the
  // comparison independent of the order rows arrived in. The other fields do not take part in the
  // order.
  bool operator<(const RowTexts& o) const {
    return std::tie(archive, pathInArchive, name) < std::tie(o.archive, o.pathInArchive, o.name);
  }
};

// The index cache of one test, in a folder of its own, with the messages the window tells
// gathered in told.
class OwnIndexCache {
 public:
  // Keeps the previous XDG_CACHE_HOME, then points the cache at this object's own folder, so the
  // index lives where only this test sees it.
  OwnIndexCache() : before_(qgetenv("XDG_CACHE_HOME")) {
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_.path()));
    // Every message box the window would show is answered with Ok at once, with its text added to
    // told, so nothing blocks and the test can check what was said.
    SetMessageBoxAnswerer(
        [this](const QString& text, const QString&, QMessageBox::StandardButtons) {
          told << text;
          return QMessageBox::Ok;
        });
  }
  // Undoes the constructor: message boxes are no longer answered, and the previous XDG_CACHE_HOME
  // value is set back.
  ~OwnIndexCache() {
    SetMessageBoxAnswerer({});
    qputenv("XDG_CACHE_HOME", before_);
  }
  // Copying is deleted, because a copy would restore the environment twice and its answerer would
  // write into the wrong list.
  OwnIndexCache(const OwnIndexCache&) = delete;
  OwnIndexCache& operator=(const OwnIndexCache&) = delete;

  // The path the window is expected to use for its index inside this cache.
  QString Index() const { return cache_.filePath("orvalen/index.sqlite"); }
  // A file that is no index where the index belongs.
  bool WriteNoIndex() const {
    QFile other(Index());
    return QDir().mkpath(cache_.filePath("orvalen")) && other.open(QIODevice::WriteOnly) &&
           other.write(QByteArray(8192, 'x')) == 8192;
  }

  // The text of each message box, in the order they were shown.
  QStringList told;

 private:
  // Removed with its contents when this object goes, which also removes any index made in it.
  QTemporaryDir cache_;
  // The variable's value before the constructor changed it; empty if it was not set.
  QByteArray before_;
};

}  // namespace

// Drives the window through the controls' object names. The WindowControls base reaches the
// widgets through Root(), which is the window of the current test.
class MainWindowTest : public QObject, public test::WindowControls {
  Q_OBJECT

 public slots:
  // Stands in for the desktop, so that no test starts a program.
  void OpenUrl(const QUrl& /*url*/) {}

 private:
  // Made fresh in init for each test and destroyed in cleanup, so no state passes from one test to
  // the next.
  std::unique_ptr<TMainForm> form_;
  // Checks the result model's consistency on every change it reports, and fails the current test
  // through QtTest when it finds a break.
  std::unique_ptr<QAbstractItemModelTester> tester_;
  // Each status bar message that begins with the completion prefix, gathered since init; tests
  // count how often a run's end steps showed a summary.
  QStringList summaries_;
  // Holds the settings, config and cache folders that initTestCase points the environment at.
  QTemporaryDir settingsDir_;  // every window here starts as at a first start

  QWidget* Root() const override { return form_.get(); }
  // The result model behind the list; row texts and icon indexes are read from it directly.
  ResultListModel& Rows() { return form_->ResultRows(); }

  // Fills both boxes and presses the search button. The tests read rows and the status right after
  // this call, because the press returns only when the run and its end steps are over.
  void Search(const QString& pattern, const QString& folder) {
    Box("FileNameComboBox")->setEditText(pattern);
    Box("PathNameComboBox")->setEditText(folder);
    Button("SearchButton")->click();
  }

  // The action runs while the run is still going, once the first rows reach the list, so it acts
  // from inside the press that Search made.
  void OnFirstRows(std::function<void()> action) {
    test::RunOnFirstRows(form_.get(), std::move(action));
  }

  // Reads every row's texts and icon index, then sorts them by RowTexts' order for comparison with
  // an expected list sorted the same way.
  std::vector<RowTexts> AllRows() {
    std::vector<RowTexts> rows;
    for (int r = 0; r < Rows().rowCount(); ++r) {
      rows.push_back(
          {Rows().Text(r, ResultListModel::kName), Rows().Text(r, ResultListModel::kArchive),
           Rows().Text(r, ResultListModel::kModified), Rows().Text(r, ResultListModel::kSize),
           Rows().Text(r, ResultListModel::kPathInArchive), Rows().IconIndex(r)});
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // The eleven items locked during a run.
  std::vector<QObject*> LockedItems() {
    return {Item("ClearAll1"),
            Item("SelectFolder1"),
            Item("CleanHistory1"),
            Button("ClearAll"),
            Button("BtnClean"),
            Button("SelDirButton"),
            Button("BtnSelectDirectory"),
            Box("SearchTargetComboBox"),
            Box("FileNameComboBox"),
            Box("FileTypeComboBox"),
            Box("PathNameComboBox")};
  }
  // Each locked item is a QAction or a QWidget; anything that is not an action is taken as a
  // widget.
  static bool IsEnabled(QObject* item) {
    if (auto* action = qobject_cast<QAction*>(item)) return action->isEnabled();
    return static_cast<QWidget*>(item)->isEnabled();
  }
  // With locked true, every item must be disabled; with false, every one enabled. The first item
  // that differs is named in a warning and the check stops there.
  bool AllLocked(bool locked) {
    for (QObject* item : LockedItems()) {
      if (IsEnabled(item) == locked) {
        qWarning("%s is %s", qPrintable(item->objectName()), locked ? "enabled" : "disabled");
        return false;
      }
    }
    return true;
  }

  // The summary text the window is expected to show for a run over ZIP archives, with the failed
  // count 0 unless given.
  QString Summary(std::uint64_t archives, std::uint64_t rows, std::uint64_t failed = 0) {
    return QString::fromStdString(CompletionSummary(archives, "ZIP", rows, failed));
  }

 private slots:
  void initTestCase() {
    // The window would close the application with its last window; closingTheWindowStopsTheRun
    // closes it, so quitting on that is turned off.
    SetUpApplication();
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(settingsDir_.isValid());
    // Settings, config and cache all point into settingsDir_, so the tests never read or write the
    // real user files, and the index path used later is known.
    qputenv("ORVALEN_SETTINGS_DIR", QFile::encodeName(settingsDir_.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsDir_.filePath("config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(settingsDir_.filePath("cache")));
    // Opening a file, a web link or a mail address goes to OpenUrl instead of a real program.
    for (const char* scheme : {"file", "https", "mailto"}) {
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "OpenUrl");
    }
  }

  void cleanupTestCase() {
    // Takes back the handlers set in initTestCase.
    for (const char* scheme : {"file", "https", "mailto"}) {
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
  }

  void init() {
    // With the settings file gone, each new window starts with the defaults of a first start.
    QFile::remove(settingsDir_.filePath("Orvalen.ini"));
    form_ = std::make_unique<TMainForm>();
    form_->SetPumpInterval(0ms);
    // The tester is made on the new window's model before anything fills it, so it sees every
    // change from the start.
    tester_ = std::make_unique<QAbstractItemModelTester>(
        &form_->ResultRows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    summaries_.clear();
    // Every message shown from here on is looked at. Only those that begin with the completion
    // prefix count as summaries.
    connect(Find<QStatusBar>("StatusBar"), &QStatusBar::messageChanged, this,
            [this](const QString& text) {
              if (text.startsWith(U("已完成!"))) summaries_.append(text);
            });
    form_->show();
    // Later tests depend on real geometry and key delivery, so each test waits until the window is
    // shown.
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void cleanup() {
    // The tester goes first, because it watches the model the window owns.
    tester_.reset();
    form_.reset();
  }

  void windowIsLaidOutAsOneSentence() {
    QCOMPARE(form_->windowTitle(), U("Orvalen"));
    QCOMPARE(form_->size(), QSize(573, 392));
    QCOMPARE(form_->font().families().value(0), U("宋体"));
    QCOMPARE(form_->font().pointSize(), 9);

    struct Command {
      const char* name;
      const char* caption;
      int width;
    };
    // The toolbar's places in order; an entry with a null name stands for a separator.
    const Command commands[] = {{"SearchButton", "搜索", 70}, {"SelDirButton", "选择目录", 90},
                                {nullptr, nullptr, 0},        {"AboutButton", "关于", 70},
                                {"HelpButton", "帮助", 70},   {"WebButton", "网站", 70},
                                {nullptr, nullptr, 0},        {"ExitButton", "退出", 70}};
    auto* toolbar = Find<QToolBar>("Toolbar");
    QCOMPARE(toolbar->height(), 65);
    const QList<QAction*> places = toolbar->actions();
    // The toolbar must hold exactly as many places as the table: buttons and separators together.
    QCOMPARE(places.size(), static_cast<qsizetype>(std::size(commands)));
    for (qsizetype i = 0; i < places.size(); ++i) {
      const Command& c = commands[i];
      if (c.name == nullptr) {
        QVERIFY(places[i]->isSeparator());
        continue;
      }
      // A place that is no separator must hold a tool button with this name, caption and width;
      // all are 55 px high with the text under the icon.
      auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(places[i]));
      QVERIFY(button != nullptr);
      QCOMPARE(button->objectName(), QString::fromLatin1(c.name));
      QCOMPARE(button->text(), U(c.caption));
      QCOMPARE(button->size(), QSize(c.width, 55));
      QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
      QVERIFY(!button->icon().isNull());
    }
    // The search button has a drop-down part whose menu is PopupMenu2; other tests open it by
    // clicking near the button's right edge.
    QCOMPARE(Button("SearchButton")->popupMode(), QToolButton::MenuButtonPopup);
    QCOMPARE(Button("SearchButton")->menu(), Find<QMenu>("PopupMenu2"));

    // The first input row reads as one sentence.
    auto* row1 = Find<QToolBar>("RzToolbar1");
    // Labels go in by their text and boxes by "[name]", so the row compares as one sentence with
    // the boxes in it.
    QStringList sentence;
    for (QAction* place : row1->actions()) {
      QWidget* w = row1->widgetForAction(place);
      if (auto* label = qobject_cast<QLabel*>(w)) sentence << label->text();
      if (auto* box = qobject_cast<QComboBox*>(w)) sentence << "[" + box->objectName() + "]";
    }
    QCOMPARE(sentence,
             QStringList({U("搜索一个被压缩在 "), "[FileTypeComboBox]", U(" 文档中的名为 "),
                          "[FileNameComboBox]", U(" 的 "), "[SearchTargetComboBox]"}));
    QCOMPARE(row1->height(), 31);
    QCOMPARE(Find<QToolBar>("RzToolbar2")->height(), 31);
    QCOMPARE(Find<QToolBar>("RzToolbar3")->width(), 35);
    QCOMPARE(Find<QStatusBar>("StatusBar")->height(), 24);
    QCOMPARE(Find<QLabel>("RzLabel3")->text(), U("将要搜索的范围是"));
    QCOMPARE(Find<QLabel>("RzLabel3")->width(), 102);
    // 51 px wide, unless the font needs more room for an item's text.
    QVERIFY(Box("FileTypeComboBox")->width() >= 51);
    QCOMPARE(Box("FileNameComboBox")->width(), 142);
    QCOMPARE(Box("SearchTargetComboBox")->width(), 67);
    QCOMPARE(Box("PathNameComboBox")->width(), 278);
    QCOMPARE(Box("FileNameComboBox")->lineEdit()->maxLength(), 255);
    QCOMPARE(Box("FileTypeComboBox")->currentText(), U("ZIP"));
    QCOMPARE(Box("SearchTargetComboBox")->currentText(), U("文件"));
    QCOMPARE(Box("SearchTargetComboBox")->itemText(1), U("文件夹"));

    struct Picture {
      const char* name;
      const char* tooltip;
    };
    // Each picture button has its tooltip, is 25 by 25 px, keeps its tooltip up for 100000 ms and
    // takes no keyboard focus.
    for (const Picture& p :
         {Picture{"BtnSelectDirectory", "选择起始目录"}, Picture{"BtnClean", "清空历史记录"},
          Picture{"BtnOpen", "打开压缩文档"}, Picture{"ClearAll", "清除所有结果"},
          Picture{"GridLines", "显示/隐藏网格线"}}) {
      QToolButton* button = Button(p.name);
      QVERIFY(button != nullptr);
      QCOMPARE(button->toolTip(), U(p.tooltip));
      QCOMPARE(button->size(), QSize(25, 25));
      QCOMPARE(button->toolTipDuration(), 100000);
      QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
    // The style shows tooltips with no wake-up delay.
    QCOMPARE(form_->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 0);

    auto* list = Find<QTreeView>("ResultListView");
    // The five original columns once the entry's own two are hidden.
    QVERIFY(!list->header()->isSectionHidden(ResultListModel::kEntryModified));
    Item("ShowEntrySize1")->trigger();
    Item("ShowEntryModified1")->trigger();
    const char* captions[] = {"名称", "所在压缩文档", "修改时间", "大小", "在压缩文档中的位置"};
    const int widths[] = {95, 120, 135, 55, 120};
    // The archive column takes half of the room beyond these widths, the last one the rest.
    const int room = list->viewport()->width() - 525;
    QVERIFY(room >= 0);
    // For room 41 the archive column gets 120 + 20 = 140 and the last gets 120 + 21 = 141. The odd
    // pixel always goes to the last column, so the columns fill the viewport exactly.
    const int shown[] = {95, 120 + room / 2, 135, 55, 120 + room - room / 2};
    for (int c = 0; c < 5; ++c) {
      QCOMPARE(list->model()->headerData(c, Qt::Horizontal).toString(), U(captions[c]));
      QCOMPARE(list->header()->sectionSize(c), shown[c]);
      QVERIFY(shown[c] >= widths[c]);
    }
    // The size column's header asks for right alignment.
    QVERIFY(list->model()
                ->headerData(3, Qt::Horizontal, Qt::TextAlignmentRole)
                .value<Qt::Alignment>()
                .testFlag(Qt::AlignRight));
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    // Rows have no expand decoration, since the list is flat.
    QVERIFY(!list->rootIsDecorated());
    // The two pictures that hold the search button's glyphs stay hidden.
    QVERIFY(Find<QLabel>("Image1")->isHidden());
    QVERIFY(Find<QLabel>("Image2")->isHidden());
  }

  void menusHoldEveryItem() {
    struct MenuItem {
      const char* name;  // nullptr: a separator
      const char* caption;
      const char* shortcut;
      bool checkable;
    };
    struct Menu {
      const char* name;
      const char* caption;
      std::vector<MenuItem> items;
    };
    // Each menu's expected items in order. A null caption means a separator. For an item that
    // opens a submenu, the name is the submenu's object name, so Language1 and SearchOptions1
    // appear both as an item and as a menu. A menu with a null caption has its title left
    // unchecked.
    Menu menus[] = {
        {"File1",
         "文件(&F)",
         {{"Search1", "开始搜索(&S)", "", false},
          {"SearchOptions1", "搜索选项(&O)", "", false},
          {"N1", nullptr, "", false},
          {"SelectFolder1", "选择目录(&D)", "", false},
          {"N5", nullptr, "", false},
          {"Exit1", "退出(&X)", "", false}}},
        {"Edit1",
         "编辑(&E)",
         {{"OpenArchive1", "打开压缩文档(&O)", "", false},
          {"N8", nullptr, "", false},
          {"ClearAll1", "清除全部结果(&R)", "", false},
          {"N6", nullptr, "", false},
          {"CleanHistory1", "清空历史记录(&H)", "", false}}},
        {"View1",
         "查看(&V)",
         {{"ShowGridLines1", "显示网格线(&G)", "", true},
          {"N13", nullptr, "", false},
          {"ShowTool1", "显示工具栏(&T)", "", true},
          {"ShowStatusBar1", "显示状态条(&S)", "", true},
          {"N21", nullptr, "", false},
          {"NameEncoding1", "文件名编码(&E)", "", false},
          {"N31", nullptr, "", false},
          {"ShowFailedArchives1", "无法读取的压缩文档(&U)…", "", false},
          {"N30", nullptr, "", false},
          {"Language1", "语言 / Language(&L)", "", false}}},
        {"Language1",
         "语言 / Language(&L)",
         {{"LanguageChinese1", "中文", "", true}, {"LanguageEnglish1", "English", "", true}}},
        {"SearchOptions1",
         "搜索选项(&O)",
         {{"SearchSub", "包含子目录", "", true},
          {"SearchNested", "搜索嵌套的压缩文档", "", true},
          {"SearchRegex", "正则表达式", "", true},
          {"SearchFullPath", "匹配完整路径", "", true},
          {"SearchIndex", "使用索引", "", true}}},
        {"NameEncoding1",
         "文件名编码(&E)",
         {{"NameEncodingAuto1", "自动(&A)", "", true},
          {"N22", nullptr, "", false},
          {"NameEncodingGB18030", "简体中文 (GB18030)", "", true},
          {"NameEncodingCP950", "繁体中文 (CP950, Big5)", "", true},
          {"NameEncodingCP932", "日文 (CP932, Shift_JIS)", "", true},
          {"NameEncodingCP949", "韩文 (CP949)", "", true},
          {"NameEncodingCP437", "西欧 DOS (CP437)", "", true},
          {"NameEncodingCP850", "西欧 DOS (CP850)", "", true},
          {"NameEncodingCP852", "中欧 DOS (CP852)", "", true},
          {"NameEncodingCP866", "西里尔文 DOS (CP866)", "", true},
          {"NameEncodingCP1250", "中欧 Windows (CP1250)", "", true},
          {"NameEncodingCP1251", "西里尔文 Windows (CP1251)", "", true},
          {"NameEncodingCP1252", "西欧 Windows (CP1252)", "", true},
          {"NameEncodingCP1253", "希腊文 Windows (CP1253)", "", true},
          {"NameEncodingCP1254", "土耳其文 Windows (CP1254)", "", true},
          {"NameEncodingCP1255", "希伯来文 Windows (CP1255)", "", true},
          {"NameEncodingCP1256", "阿拉伯文 Windows (CP1256)", "", true},
          {"NameEncodingCP1257", "波罗的海文 Windows (CP1257)", "", true},
          {"NameEncodingKOI8R", "西里尔文 (KOI8-R)", "", true},
          {"NameEncodingISO88591", "西欧 (ISO-8859-1)", "", true},
          {"NameEncodingISO88592", "中欧 (ISO-8859-2)", "", true},
          {"NameEncodingISO88595", "西里尔文 (ISO-8859-5)", "", true},
          {"NameEncodingISO88597", "希腊文 (ISO-8859-7)", "", true},
          {"NameEncodingISO88599", "土耳其文 (ISO-8859-9)", "", true},
          {"NameEncodingISO885915", "西欧 (ISO-8859-15)", "", true}}},
        {"Help1",
         "帮助(&H)",
         {{"Contents1", "帮助(&H)", "F1", false},
          {"N9", nullptr, "", false},
          {"SendaEmail1", "写信给作者(&E)", "", false},
          {"OrvalenHomepage1", "访问支持网站(&W)", "", false},
          {"N10", nullptr, "", false},
          {"About1", "关于本软件(&A)", "", false}}},
        {"PopupMenu2",
         nullptr,
         {{"SearchNow1", "立即搜索\tEnter", "", false},
          {"N2", nullptr, "", false},
          {"SearchSub", "包含子目录", "", true},
          {"SearchNested", "搜索嵌套的压缩文档", "", true},
          {"SearchRegex", "正则表达式", "", true},
          {"SearchFullPath", "匹配完整路径", "", true},
          {"SearchIndex", "使用索引", "", true}}},
        {"PopupMenu3",
         nullptr,
         {{"Open1", "打开压缩文档(&O)", "Space", false},
          {"OpenEntry1", "打开条目(&N)", "Return", false},
          {"ExtractTo1", "解压到(&X)…", "", false},
          {"N3", nullptr, "", false},
          {"Clear1", "清除所有结果(&R)", "", false},
          {"N4", nullptr, "", false},
          {"Sort1", "排序(&S)", "", false},
          {"N11", nullptr, "", false},
          {"GridLines1", "显示网格线(&G)", "", true}}},
        {"Sort1",
         "排序(&S)",
         {{"ByName1", "按文件名(&N)", "", false},
          {"ByLocation1", "按位置(&L)", "", false},
          {"ByModified1", "按修改日期(&M)", "", false},
          {"BySize1", "按文件大小(&S)", "", false},
          {"ByPathinArchive1", "按在压缩文档中的位置(&P)", "", false}}},
    };
    // The commands added to the result list follow what the Edit menu and the context menu held.
    const auto addResultCommands = [](Menu& menu, const char* n1, const char* n2, const char* n3) {
      menu.items.insert(menu.items.end(),
                        {{n1, nullptr, "", false},
                         {"CopyRows1", "复制(&C)", "Ctrl+C", false},
                         {"CopyArchivePath1", "复制压缩文档路径(&A)", "Ctrl+Shift+C", false},
                         {"CopyEntryPath1", "复制条目路径(&E)", "Ctrl+Alt+C", false},
                         {n2, nullptr, "", false},
                         {"OpenFolder1", "打开所在文件夹(&F)", "Ctrl+Shift+O", false},
                         {n3, nullptr, "", false},
                         {"ExportResults1", "导出结果(&X)…", "Ctrl+S", false},
                         {"ExportSelected1", "导出选中的结果(&L)…", "Ctrl+Shift+S", false}});
    };
    // Finds a menu in the table by name; every name passed below is in the table.
    const auto named = [&menus](std::string_view name) -> Menu& {
      return *std::find_if(std::begin(menus), std::end(menus),
                           [name](const Menu& m) { return m.name == name; });
    };
    // Edit1 ends with the result commands followed by a separator and the filter command, while
    // PopupMenu3 ends with the result commands alone.
    addResultCommands(named("Edit1"), "N14", "N15", "N16");
    named("Edit1").items.insert(
        named("Edit1").items.end(),
        {{"N17", nullptr, "", false}, {"FilterResults1", "筛选结果(&T)", "Ctrl+F", false}});
    addResultCommands(named("PopupMenu3"), "N18", "N19", "N20");
    QStringList bar;
    // The menu bar holds exactly the four top-level menus, in this order.
    for (QAction* top : form_->menuBar()->actions()) bar << top->menu()->objectName();
    QCOMPARE(bar, QStringList({"File1", "Edit1", "View1", "Help1"}));
    for (const Menu& m : menus) {
      // The menu is found by name; the name is also the failure text if it is missing.
      QMenu* menu = Find<QMenu>(m.name);
      QVERIFY2(menu != nullptr, m.name);
      if (m.caption != nullptr) QCOMPARE(menu->title(), U(m.caption));
      const QList<QAction*> actions = menu->actions();
      // The item count must match first, so the loop below never reads past either list.
      QCOMPARE(actions.size(), static_cast<qsizetype>(m.items.size()));
      for (qsizetype i = 0; i < actions.size(); ++i) {
        const MenuItem& item = m.items[static_cast<std::size_t>(i)];
        QAction* action = actions[i];
        // An item that opens a submenu is identified by that submenu's object name, not by its own
        // action name.
        if (action->menu() != nullptr) {
          QCOMPARE(action->menu()->objectName(), QString::fromLatin1(item.name));
        } else {
          QCOMPARE(action->objectName(), QString::fromLatin1(item.name));
        }
        // An item is a separator exactly when the table gives it no caption.
        QCOMPARE(action->isSeparator(), item.caption == nullptr);
        if (item.caption != nullptr) QCOMPARE(action->text(), U(item.caption));
        // An empty shortcut in the table means the item has none.
        QCOMPARE(action->shortcut().toString(), QString::fromLatin1(item.shortcut));
        QCOMPARE(action->isCheckable(), item.checkable);
      }
    }
    // Check marks at first start.
    QVERIFY(Item("SearchSub")->isChecked());
    QVERIFY(Item("ShowTool1")->isChecked());
    QVERIFY(Item("ShowStatusBar1")->isChecked());
    QVERIFY(!Item("ShowGridLines1")->isChecked());
    QVERIFY(!Item("GridLines1")->isChecked());
    QVERIFY(!Item("SearchRegex")->isChecked());
    QVERIFY(!Item("SearchFullPath")->isChecked());
  }

  void spaceOpensFromTheListAndF1AsksForHelp() {
    Tree tree;
    tree.Zip("a.zip", {"one.txt"});
    Search("*", tree.Path());
    // Keys reach the window only when it is the active window, so it is activated and the test
    // waits for that.
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QSignalSpy open(Item("Open1"), &QAction::triggered);
    QSignalSpy help(Item("Contents1"), &QAction::triggered);
    auto* list = Find<QTreeView>("ResultListView");
    // Space typed into the name box is text for the box and must not open the archive.
    QTest::keyClick(Box("FileNameComboBox"), Qt::Key_Space);  // a blank in the box, nothing more
    QCOMPARE(open.count(), 0);
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    // With a row current and the list focused, Space triggers Open1.
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(open.count(), 1);
    // F1 triggers help while the focus is in an input box, away from the list.
    QTest::keyClick(Box("FileNameComboBox"), Qt::Key_F1);
    QCOMPARE(help.count(), 1);
  }

  void searchFillsRowsWithTextsAndIcons() {
    Tree tree;
    // The "docs/" folder entry gives no file row. The .bak file, the archive in the dot folder and
    // the text file are not searched at all, so only a and b give rows.
    const QString a =
        tree.Zip("a.zip", {"readme.txt", "docs/", "docs/guide.TXT", "img/logo.png", "Makefile"});
    const QString b = tree.Zip("sub/b.ZIP", {"notes.txt"});
    tree.Zip("c.zip.bak", {"hidden.txt"});
    tree.Zip(".git/d.zip", {"dot.txt"});
    tree.File("e.txt", "not an archive");
    Search("*", tree.Path());

    // All rows show the archive file's fixed modification time in this form.
    const QString modified = U("2002-07-18  09:05:00");
    // The Size column shows the archive file's size, formatted the same way the window formats
    // sizes.
    const auto size = [](const QString& path) {
      return QString::fromStdString(
          FormatFileSize(static_cast<std::uint64_t>(QFileInfo(path).size())));
    };
    TypeIconCache& icons = form_->TypeIcons();
    const int txt = icons.TypeIconIndex(".txt");
    const int png = icons.TypeIconIndex(".png");
    const int none = icons.TypeIconIndex("");
    // Paths in the archive are shown with backslashes and begin at the root "\\"; a name with no
    // extension, like Makefile, gets the icon for "".
    std::vector<RowTexts> expected = {
        {"readme.txt", a, modified, size(a), "\\", txt},
        {"guide.TXT", a, modified, size(a), "\\docs\\", txt},
        {"logo.png", a, modified, size(a), "\\img\\", png},
        {"Makefile", a, modified, size(a), "\\", none},
        {"notes.txt", b, modified, size(b), "\\", txt},
    };
    std::sort(expected.begin(), expected.end());
    const std::vector<RowTexts> rows = AllRows();
    QCOMPARE(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      QCOMPARE(rows[i].name, expected[i].name);
      QCOMPARE(rows[i].archive, expected[i].archive);
      QCOMPARE(rows[i].modified, expected[i].modified);
      QCOMPARE(rows[i].size, expected[i].size);
      QCOMPARE(rows[i].pathInArchive, expected[i].pathInArchive);
      QCOMPARE(rows[i].icon, expected[i].icon);
    }
    // .txt and .TXT share one picture; three kinds in all.
    QCOMPARE(icons.Count(), 3);
    // Each row's decoration is the very icon the cache holds for its index, as shown by equal
    // cache keys.
    for (int r = 0; r < Rows().rowCount(); ++r) {
      const auto icon = Rows().data(Rows().index(r, 0), Qt::DecorationRole).value<QIcon>();
      QVERIFY(!icon.isNull());
      QCOMPARE(icon.cacheKey(), icons.Icon(Rows().IconIndex(r)).cacheKey());
    }
    // Two archives were searched and five rows found, and exactly one summary was shown for the
    // run.
    QCOMPARE(Status(), Summary(2, 5));
    QCOMPARE(summaries_.size(), 1);
    QVERIFY(!form_->IsSearchRunning());
    // After the run the search command's caption is back to the idle one.
    QCOMPARE(Item("Search1")->text(), U("搜索"));
  }

  void folderSearchGivesEveryRowTheFolderIcon() {
    Tree tree;
    tree.Zip("a.zip", {"docs/", "docs/guide.txt", "src/lib/x.c", "top.txt"});
    // Index 1 of the target box searches folders instead of files.
    Box("SearchTargetComboBox")->setCurrentIndex(1);
    Search("*", tree.Path());
    QCOMPARE(Rows().rowCount(), 3);  // docs, src and src\lib, stored or implied
    // "." is the kind key for folders, so every folder row shares one icon and the cache holds no
    // other.
    const int folder = form_->TypeIcons().TypeIconIndex(".");
    for (int r = 0; r < Rows().rowCount(); ++r) QCOMPARE(Rows().IconIndex(r), folder);
    QCOMPARE(form_->TypeIcons().Count(), 1);
  }

  // Names an archive stores in a legacy code page: detected by default, or read in the page
  // chosen under 查看 → 文件名编码, which then also decides what a typed pattern matches.
  void nameEncodingChoiceDecidesHowLegacyNamesRead() {
    Tree tree;
    // Made on Russian DOS: the CP866 bytes of "Документы/отчёт за год.txt", no UTF-8 flag.
    const QString zip = tree.File(
        "ru.zip",
        test::BuildZip({test::ZipEntry("\x84\xAE\xAA\xE3\xAC\xA5\xAD\xE2\xEB/\xAE\xE2\xE7\xF1\xE2 "
                                       "\xA7\xA0 \xA3\xAE\xA4.txt")}));
    // A first start reads legacy names with automatic detection.
    QVERIFY(Item("NameEncodingAuto1")->isChecked());
    Search(U("отчёт*"), tree.Path());
    QCOMPARE(Rows().rowCount(), 1);
    QCOMPARE(Rows().Text(0, ResultListModel::kName), U("отчёт за год.txt"));
    QCOMPARE(Rows().Text(0, ResultListModel::kPathInArchive), U("\\Документы\\"));

    // The user says the archive is Windows Cyrillic: the same bytes read otherwise, and the
    // pattern typed in Russian no longer matches them.
    Item("NameEncodingCP1251")->trigger();
    // The encoding items act as one choice: checking one page unchecks Auto.
    QVERIFY(Item("NameEncodingCP1251")->isChecked());
    QVERIFY(!Item("NameEncodingAuto1")->isChecked());
    Search(U("отчёт*"), tree.Path());
    QCOMPARE(Rows().rowCount(), 0);
    Search(U("*.txt"), tree.Path());
    QCOMPARE(Rows().rowCount(), 1);
    QCOMPARE(Rows().Text(0, ResultListModel::kName), U("®взсв §\u00A0 Ј®¤.txt"));

    // Choosing the page the bytes were written in brings back the right name, and the archive
    // column still shows the same file.
    Item("NameEncodingCP866")->trigger();
    Search(U("*.txt"), tree.Path());
    QCOMPARE(Rows().Text(0, ResultListModel::kName), U("отчёт за год.txt"));
    QCOMPARE(Rows().Text(0, ResultListModel::kArchive), zip);
  }

  // Each row leaves one input empty: the pattern, or the start folder.
  void emptyPatternOrFolderDoesNothing_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("withFolder");
    QTest::newRow("empty pattern") << QString() << true;
    QTest::newRow("empty folder") << QStringLiteral("*") << false;
  }

  void emptyPatternOrFolderDoesNothing() {
    QFETCH(QString, pattern);
    QFETCH(bool, withFolder);
    Tree tree;
    tree.Zip("a.zip", {"one.txt", "two.txt"});
    // A first run fills two rows and a summary, so the test can show that the empty-input press
    // leaves them alone.
    Search("*", tree.Path());
    QCOMPARE(Rows().rowCount(), 2);
    // A known message is put in the status bar and the summaries forgotten; both must stay as they
    // are after the press.
    Find<QStatusBar>("StatusBar")->showMessage(QStringLiteral("before"));
    summaries_.clear();

    // The press must do nothing at all: no run, no status change, no summary, nothing locked.
    Search(pattern, withFolder ? tree.Path() : QString());
    QCOMPARE(Status(), QStringLiteral("before"));
    QCOMPARE(Rows().rowCount(), 2);
    QVERIFY(summaries_.isEmpty());
    QVERIFY(AllLocked(false));
    QVERIFY(!form_->IsSearchRunning());
  }

  void inputsAreLockedDuringRunAndUnlockedAfter() {
    Tree tree;
    // 4 × 20 = 80 entries, enough that the run is still going when the first rows arrive.
    tree.Many(4, 20);
    bool checked = false;
    OnFirstRows([&] {
      checked = true;
      QVERIFY(form_->IsSearchRunning());
      QVERIFY(AllLocked(true));
      // Still usable: the abort command, the exit command, opening, clearing by the context
      // menu, sorting, the view toggles, help, about, web site and e-mail.
      for (const char* name : {"Search1", "Exit1", "OpenArchive1", "Open1", "Clear1", "ByName1",
                               "GridLines1", "ShowTool1", "Contents1", "About1", "SendaEmail1"}) {
        QVERIFY2(Item(name)->isEnabled(), name);
      }
      for (const char* name : {"SearchButton", "ExitButton", "BtnOpen", "GridLines"}) {
        QVERIFY2(Button(name)->isEnabled(), name);
      }
      // During a run the search button and the search command show the abort caption, and the
      // button takes Image1's glyph.
      QCOMPARE(Button("SearchButton")->text(), U("中止"));
      QCOMPARE(Item("Search1")->text(), U("中止"));
      QCOMPARE(Button("SearchButton")->icon().cacheKey(),
               Find<GlyphHolder>("Image1")->Glyph().cacheKey());
      // The button has no drop-down during a run, so a click on it aborts; after the run the menu
      // is attached again.
      QVERIFY(Button("SearchButton")->menu() == nullptr);
    });
    Search("*", tree.Path());
    // Without this the checks inside the callback might never have run.
    QVERIFY(checked);
    QVERIFY(AllLocked(false));
    QCOMPARE(Button("SearchButton")->text(), U("搜索"));
    QCOMPARE(Button("SearchButton")->icon().cacheKey(),
             Find<GlyphHolder>("Image2")->Glyph().cacheKey());
    QCOMPARE(Button("SearchButton")->menu(), Find<QMenu>("PopupMenu2"));
    // All 80 rows arrive; locking had no effect on the rows found.
    QCOMPARE(Rows().rowCount(), 80);
  }

  void abortPressShowsTheSummaryAtOnceAndAgainAfterUnwinding() {
    Tree tree;
    // 6 × 30 = 180 entries; a run stopped early finds fewer.
    tree.Many(6, 30);
    QString summaryAtAbort;
    OnFirstRows([&] {
      // This press aborts the run from inside it, and runs the end steps before it returns.
      Button("SearchButton")->click();
      // The nested press has run the end steps already.
      summaryAtAbort = Status();
      QVERIFY(!form_->IsSearchRunning());
      QCOMPARE(Button("SearchButton")->text(), U("搜索"));
      QCOMPARE(Item("Search1")->text(), U("搜索"));
      QVERIFY(AllLocked(false));
      // Whatever shows now gives way to the summary of the interrupted press.
      Find<QStatusBar>("StatusBar")->showMessage(QStringLiteral("between"));
    });
    Search("*", tree.Path());
    // The nested press showed a summary at once, and unwinding the interrupted run showed one
    // again, so two are counted.
    QVERIFY(summaryAtAbort.startsWith(U("已完成!")));
    QCOMPARE(summaries_.size(), 2);
    QVERIFY(Rows().rowCount() < 180);
    // The final summary counts what the run did before the abort: the archives scanned and the
    // rows kept.
    QCOMPARE(Status(),
             Summary(form_->ArchivesScanned(), static_cast<std::uint64_t>(Rows().rowCount())));
    QVERIFY(form_->ArchivesScanned() < 6);
    QVERIFY(!form_->IsSearchRunning());
    QVERIFY(AllLocked(false));
    QCOMPARE(Button("SearchButton")->menu(), Find<QMenu>("PopupMenu2"));
  }

  void escapeOnlyRaisesTheFlag() {
    Tree tree;
    tree.Many(6, 30);
    bool pressed = false;
    OnFirstRows([&] {
      pressed = true;
      // Escape in the list sets the abort flag only. The run is no longer counted as running, but
      // its end steps have not happened yet.
      QTest::keyClick(Find<QWidget>("ResultListView"), Qt::Key_Escape);
      QVERIFY(form_->IsSearchAborted());
      QVERIFY(!form_->IsSearchRunning());
      // The abort look stays until the run's end steps.
      QCOMPARE(Button("SearchButton")->text(), U("中止"));
      QVERIFY(AllLocked(true));
      QVERIFY(summaries_.isEmpty());
    });
    Search("*", tree.Path());
    QVERIFY(pressed);
    // The end steps ran once, when the run unwound, and only then were the inputs unlocked and the
    // caption put back.
    QCOMPARE(summaries_.size(), 1);
    QVERIFY(Rows().rowCount() < 180);
    QCOMPARE(Button("SearchButton")->text(), U("搜索"));
    QVERIFY(AllLocked(false));
  }

  void closingTheWindowStopsTheRun() {
    Tree tree;
    tree.Many(6, 30);
    // Closing the window from inside the run ends the run; Search returns only once it has.
    OnFirstRows([&] { form_->close(); });
    Search("*", tree.Path());
    QVERIFY(form_->isHidden());
    QVERIFY(Rows().rowCount() < 180);
    QVERIFY(!form_->IsSearchRunning());
  }

  void escapeWhileIdleDoesNothing() {
    // With no run going, Escape sets no flag and starts nothing.
    QTest::keyClick(form_.get(), Qt::Key_Escape);
    QVERIFY(!form_->IsSearchAborted());
    QVERIFY(!form_->IsSearchRunning());
  }

  void pressWhileUnwindingStartsANewRunInside() {
    Tree tree;
    // 3 × 10 = 30 rows for a whole run.
    tree.Many(3, 10);
    QString nestedSummary;
    OnFirstRows([&] {
      // Escape ends the run, so the press that follows counts as idle and starts a whole new run
      // inside the old one.
      QTest::keyClick(form_.get(), Qt::Key_Escape);
      Button("SearchButton")->click();  // not running: a whole new run, nested
      nestedSummary = Status();
      Find<QStatusBar>("StatusBar")->showMessage(QStringLiteral("between"));
    });
    Search("*", tree.Path());
    // The new run's end steps, then the unwinding run's, both with the new run's counts.
    QCOMPARE(nestedSummary, Summary(3, 30));
    QCOMPARE(summaries_.size(), 2);
    QCOMPARE(Status(), Summary(3, 30));
    QVERIFY(!form_->IsSearchRunning());
  }

  void clearingDuringRunLeavesOnlyLaterRowsCounted() {
    Tree tree;
    tree.Many(4, 25);
    int rowsAtClear = -1;
    OnFirstRows([&] {
      // Rows already made but not yet in the list count too, so every row produced before the
      // clear is counted.
      rowsAtClear = Rows().rowCount() + Rows().PendingRows();
      Item("Clear1")->trigger();
      QCOMPARE(Rows().rowCount(), 0);
    });
    Search("*", tree.Path());
    QVERIFY(rowsAtClear > 0);
    // Of the 100 entries, only those made after the clear stay: if 12 were counted at the clear,
    // 88 rows remain and the summary says 88.
    QCOMPARE(Rows().rowCount(), 100 - rowsAtClear);
    QCOMPARE(Status(), Summary(4, static_cast<std::uint64_t>(100 - rowsAtClear)));
  }

  void enterInAnInputBoxStartsTheSearch_data() {
    QTest::addColumn<QString>("box");
    QTest::newRow("name pattern") << QStringLiteral("FileNameComboBox");
    QTest::newRow("archive kind") << QStringLiteral("FileTypeComboBox");
    QTest::newRow("target") << QStringLiteral("SearchTargetComboBox");
    QTest::newRow("start folder") << QStringLiteral("PathNameComboBox");
  }

  void enterInAnInputBoxStartsTheSearch() {
    QFETCH(QString, box);
    Tree tree;
    tree.Zip("a.zip", {"one.txt"});
    Box("FileNameComboBox")->setEditText(QStringLiteral("one.txt"));
    Box("PathNameComboBox")->setEditText(tree.Path());
    auto* target = form_->findChild<QComboBox*>(box);
    // An editable box takes keys through its line edit; a box with no line edit (lineEdit() is
    // null) takes them itself.
    QWidget* receiver = target;
    if (QLineEdit* edit = target->lineEdit()) receiver = edit;
    // Return in any of the four boxes starts the search; one run gives one summary and one row.
    QTest::keyClick(receiver, Qt::Key_Return);
    QCOMPARE(summaries_.size(), 1);
    QCOMPARE(Rows().rowCount(), 1);
  }

  void historiesMoveTheUsedTextToTheTop() {
    Tree tree;
    tree.Zip("a.zip", {"readme.txt"});
    QComboBox* names = Box("FileNameComboBox");
    QComboBox* folders = Box("PathNameComboBox");
    const auto items = [](QComboBox* box) {
      QStringList list;
      for (int i = 0; i < box->count(); ++i) list << box->itemText(i);
      return list;
    };
    Search("readme.txt", tree.Path());
    // The folder is typed with a trailing "/" this time, which the history keeps as a separate
    // item.
    Search("other*", tree.Path() + "/");
    QCOMPARE(items(names), QStringList({"other*", "readme.txt"}));
    // The folder is kept as typed, with or without the separator at the end.
    QCOMPARE(items(folders), QStringList({tree.Path() + "/", tree.Path()}));

    // A pattern that differs from a history item only by case moves that item to the top and keeps
    // its stored spelling, which also becomes the box's text.
    Search("README.TXT", tree.Path());
    QCOMPARE(items(names), QStringList({"readme.txt", "other*"}));
    QCOMPARE(names->currentText(), QStringLiteral("readme.txt"));
    QCOMPARE(items(folders), QStringList({tree.Path(), tree.Path() + "/"}));
    // The differently cased pattern still finds readme.txt, so name matching ignores case.
    QCOMPARE(Rows().rowCount(), 1);

    Search("readme.txt", tree.Path());  // already on top: nothing moves
    QCOMPARE(items(names), QStringList({"readme.txt", "other*"}));
  }

  void unreadableArchiveDoesNotStopTheRun() {
    Tree tree;
    tree.Zip("a.zip", {"one.txt"});
    const QString locked = tree.Zip("b.zip", {"two.txt"});
    tree.Zip("c.zip", {"three.txt"});
    // With every permission removed, b.zip cannot be opened, unless the user can read anything
    // anyway.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    // access() checks read permission as this process sees it; where reading still works, the test
    // cannot make an unreadable archive and is skipped.
    if (::access(QFile::encodeName(locked).constData(), R_OK) == 0) {
      QSKIP("this user can read a file without read permission (root)");
    }
    Search("*", tree.Path());
    QCOMPARE(Rows().rowCount(), 2);
    // Three archives are counted, one of them failed, and the run still found the two rows from
    // the other two.
    QCOMPARE(Status(), Summary(3, 2, 1));
    QCOMPARE(form_->FailedArchives().size(), std::size_t{1});
    QCOMPARE(form_->FailedArchives()[0].path, locked);
    QVERIFY(!form_->FailedArchives()[0].reason.isEmpty());
    QVERIFY(Button("FailedArchivesButton")->isVisible());
    // The button's text starts with the number of failed archives.
    QVERIFY(Button("FailedArchivesButton")->text().startsWith(QStringLiteral("1")));
    QVERIFY(!form_->IsSearchRunning());
    QVERIFY(AllLocked(false));

    // The button opens the list of those archives with the reasons.
    QStringList listed;
    // The click below blocks inside the dialog's event loop; this timer fires within that loop,
    // reads the path and reason columns of every row, and closes the dialog.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("FailedArchivesList"));
      QVERIFY(list != nullptr);
      for (int i = 0; i < list->topLevelItemCount(); ++i) {
        listed << list->topLevelItem(i)->text(0) << list->topLevelItem(i)->text(1);
      }
      dialog->reject();
    });
    Button("FailedArchivesButton")->click();
    QCOMPARE(listed, QStringList({locked, form_->FailedArchives()[0].reason}));

    // The next run starts afresh.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    Search("*", tree.Path());
    QCOMPARE(Rows().rowCount(), 3);
    // A new run starts with an empty failed list, so the button hides again.
    QVERIFY(form_->FailedArchives().empty());
    QVERIFY(!Button("FailedArchivesButton")->isVisible());
  }

  void noArchiveKindExaminesNothing() {
    Tree tree;
    tree.Zip("a.zip", {"one.txt"});
    // A name ending in "." has no extension, so it matches no kind either.
    tree.Zip("odd.", {"two.txt"});
    // Index -1 leaves no kind chosen, so no file is a candidate.
    Box("FileTypeComboBox")->setCurrentIndex(-1);
    Search("*", tree.Path());
    QCOMPARE(form_->ArchivesScanned(), std::uint64_t{0});
    // With no kind the summary has two spaces where the kind's name goes; a named kind shows
    // between single spaces, as with ZIP类 below.
    QCOMPARE(Status(), U("已完成! 已搜索过0个  压缩文档；共找到0个结果"));
  }

  // The kinds of the table in their order, then all of them; each item searches its own kind.
  void kindSelectorOffersEveryKindAndAllOfThem() {
    QComboBox* kinds = Box("FileTypeComboBox");
    const QStringList expected = {QStringLiteral("ZIP"), QStringLiteral("RAR"),
                                  QStringLiteral("ACE"), QStringLiteral("CAB"),
                                  QStringLiteral("7Z"),  QStringLiteral("TAR"),
                                  QStringLiteral("ISO"), U("ZIP类"),
                                  QStringLiteral("LZH"), QStringLiteral("CPIO"),
                                  QStringLiteral("XAR"), QStringLiteral("RPM"),
                                  QStringLiteral("DEB"), U("全部")};
    QStringList items;
    for (int i = 0; i < kinds->count(); ++i) items << kinds->itemText(i);
    QCOMPARE(items, expected);
    // Every item shows at once in the drop-down, with no scrolling.
    QCOMPARE(kinds->maxVisibleItems(), kinds->count());
    // No item shows cut off when it is the one chosen.
    for (int i = 0; i < kinds->count(); ++i) {
      kinds->setCurrentIndex(i);
      QStyleOptionComboBox option;
      option.initFrom(kinds);
      option.currentText = kinds->currentText();
      const QRect field = kinds->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, kinds);
      QVERIFY2(kinds->fontMetrics().horizontalAdvance(kinds->currentText()) <= field.width(),
               qPrintable(kinds->currentText()));
    }

    Tree tree;
    tree.Zip("a.zip", {"in-zip.txt"});
    tree.Zip("b.docx", {"word/in-docx.txt"});
    tree.File("c.tar", test::tar::Build({test::tar::File("in-tar.txt")}));
    tree.File("d.tar.gz", test::tar::Gzip(test::tar::Build({test::tar::File("in-tgz.txt")})));
    // The last item covers all kinds: the zip, the docx, the tar and the gzipped tar each give one
    // row.
    kinds->setCurrentIndex(kinds->count() - 1);
    Search("*.txt", tree.Path());
    QCOMPARE(Rows().rowCount(), 4);
    // With all kinds chosen, the summary names no kind between the count and the archive word.
    QCOMPARE(Status(), U("已完成! 已搜索过4个压缩文档；共找到4个结果"));
    // ZIP类 finds only the docx, so a plain .zip file is not part of it.
    kinds->setCurrentIndex(kinds->findText(U("ZIP类")));
    Search("*.txt", tree.Path());
    QCOMPARE(Rows().rowCount(), 1);
    QCOMPARE(Rows().Text(0, ResultListModel::kName), QStringLiteral("in-docx.txt"));
    QCOMPARE(Status(), U("已完成! 已搜索过1个 ZIP类 压缩文档；共找到1个结果"));
    // TAR takes both the plain and the gzipped tar, giving two rows.
    kinds->setCurrentIndex(kinds->findText(QStringLiteral("TAR")));
    Search("*.txt", tree.Path());
    QCOMPARE(Rows().rowCount(), 2);
  }

  void kindAndSubfolderMarkChooseTheCandidates() {
    Tree tree;
    tree.Zip("top.zip", {"one.txt"});
    tree.Zip("deeper/below.zip", {"two.txt"});
    tree.File("top.rar", "Rar!\x1a\x07");
    // With subfolders off, only the start folder's own files are candidates: top.zip, and not
    // deeper/below.zip.
    Item("SearchSub")->trigger();
    QVERIFY(!Item("SearchSub")->isChecked());
    Search("*", tree.Path());
    QCOMPARE(Rows().rowCount(), 1);
    QCOMPARE(form_->ArchivesScanned(), std::uint64_t{1});

    // Index 1 is RAR, so top.rar is now the one candidate; the summary names the kind.
    Box("FileTypeComboBox")->setCurrentIndex(1);
    Search("*", tree.Path());
    QCOMPARE(form_->ArchivesScanned(), std::uint64_t{1});
    QVERIFY(Status().contains(QStringLiteral(" RAR ")));
  }

  void nestedItemLooksInsideInnerArchivesAndShowsTheChain() {
    Tree tree;
    // The inner archive is stored in the outer one under lib/, next to a plain text entry.
    const std::string inner = MakeZip({"docs/in.txt"});
    tree.File("outer.zip", test::BuildZip({test::StoredEntry("lib/inner.zip", inner),
                                           test::StoredEntry("top.txt", "t")}));
    const auto texts = [this] {
      QStringList found;
      for (const RowTexts& row : AllRows()) found << row.pathInArchive + "|" + row.name;
      found.sort();
      return found;
    };
    QVERIFY(!Item("SearchNested")->isChecked());
    Search("*.txt", tree.Path());
    QCOMPARE(texts(), QStringList({"\\|top.txt"}));
    // Through the button's drop-down, as a user sets it.
    auto* button = Button("SearchButton");
    auto* menu = Find<QMenu>("PopupMenu2");
    // The timer fires once the menu is open in its own event loop, and clicks the nested item in
    // the menu.
    QTimer::singleShot(0, this, [&] {
      QTest::mouseClick(menu, Qt::LeftButton, {},
                        menu->actionGeometry(Item("SearchNested")).center());
    });
    // A click 3 px from the button's right edge lands on the drop-down part and opens PopupMenu2.
    QTest::mouseClick(button, Qt::LeftButton, {},
                      QPoint(button->width() - 3, button->height() / 2));
    QTRY_VERIFY(!menu->isVisible());
    QVERIFY(Item("SearchNested")->isChecked());
    Search("*.txt", tree.Path());
    // A row inside the inner archive shows the chain: the outer path to inner.zip, then its own
    // path from the root. Both archives count as scanned, while the archive column names the outer
    // file.
    QCOMPARE(texts(), QStringList({"\\lib\\inner.zip\\\\docs\\|in.txt", "\\|top.txt"}));
    QCOMPARE(form_->ArchivesScanned(), std::uint64_t{2});
    for (const RowTexts& row : AllRows()) QCOMPARE(row.archive, tree.Path() + "/outer.zip");
  }

  void regexAndFullPathItemsChangeWhatMatches() {
    Tree tree;
    tree.Zip("a.zip", {"src/main/Test_a.py", "lib/x.py", "docs/read.TXT"});
    const auto names = [this] {
      QStringList found;
      for (const RowTexts& row : AllRows()) found << row.pathInArchive + row.name;
      return found;
    };
    // Through the button's drop-down, as a user sets it: the arrow opens the menu, and a click
    // in the menu checks the item.
    auto* button = Button("SearchButton");
    auto* menu = Find<QMenu>("PopupMenu2");
    bool shown = false;
    // The timer checks the menu really opened, then clicks the regex item inside it.
    QTimer::singleShot(0, this, [&] {
      shown = menu->isVisible();
      QTest::mouseClick(menu, Qt::LeftButton, {},
                        menu->actionGeometry(Item("SearchRegex")).center());
    });
    QTest::mouseClick(button, Qt::LeftButton, {},
                      QPoint(button->width() - 3, button->height() / 2));
    QVERIFY(shown);
    QTRY_VERIFY(!menu->isVisible());
    QVERIFY(Item("SearchRegex")->isChecked());
    // The regex is matched against the name alone and "^t" matches "Test_a.py", so case does not
    // count here either.
    Search(QStringLiteral("^t.*\\.py$"), tree.Path());
    QCOMPARE(names(), QStringList({"\\src\\main\\Test_a.py"}));
    Item("SearchFullPath")->trigger();
    // With full path on, the regex sees the path with "/" between folders and no leading
    // separator, though the list shows backslashes.
    Search(QStringLiteral("^(src|docs)/"), tree.Path());
    QCOMPARE(names(), QStringList({"\\docs\\read.TXT", "\\src\\main\\Test_a.py"}));
    Item("SearchRegex")->trigger();
    QVERIFY(!Item("SearchRegex")->isChecked());
    // With regex off and full path on, "**" crosses folders; "*.py" then matches nothing, since
    // every .py file is inside a folder.
    Search(QStringLiteral("**/*.py"), tree.Path());
    QCOMPARE(names(), QStringList({"\\lib\\x.py", "\\src\\main\\Test_a.py"}));
    Search(QStringLiteral("*.py"), tree.Path());
    QCOMPARE(names(), QStringList());
    Box("SearchTargetComboBox")->setCurrentIndex(1);
    // A folder search with full path on matches "src/main" but neither "src" itself nor "lib".
    Search(QStringLiteral("src/*"), tree.Path());
    QCOMPARE(names(), QStringList({"\\src\\main"}));
  }

  void useIndexItemGivesThePlainAnswersAndKeepsTheCatalogues() {
    Tree tree;
    test::ZipEntry one("docs/one.txt");
    one.size = 123456;
    one.dosDateTime = 0x5A2B6C3D;
    // Method 8 is deflate in ZIP; with the size and time set, this entry's size and modified
    // columns differ from the empty entries'.
    one.method = 8;
    tree.File("a.zip", test::BuildZip({one, test::ZipEntry("src/two.txt")}));
    tree.Zip("sub/b.zip", {"three.txt"});
    // With the entry's size and time, which hits answered from the index carry too.
    const auto rows = [this] {
      QStringList found;
      for (int r = 0; r < Rows().rowCount(); ++r) {
        found << Rows().Text(r, ResultListModel::kArchive) + "|" +
                     Rows().Text(r, ResultListModel::kPathInArchive) +
                     Rows().Text(r, ResultListModel::kName) + "|" +
                     Rows().Text(r, ResultListModel::kEntrySize) + "|" +
                     Rows().Text(r, ResultListModel::kEntryModified);
      }
      found.sort();
      return found;
    };
    Search(QStringLiteral("*.txt"), tree.Path());
    const QStringList plain = rows();
    // The entry time's year must show in the rows; the failure message is the rows themselves.
    QVERIFY2(plain.join(" ").contains(QStringLiteral("2025")), qPrintable(plain.join(" ")));
    QCOMPARE(plain.size(), 3);
    // Checked through the button's drop-down, as a user does.
    auto* button = Button("SearchButton");
    auto* menu = Find<QMenu>("PopupMenu2");
    QTimer::singleShot(0, this, [&] {
      QTest::mouseClick(menu, Qt::LeftButton, {},
                        menu->actionGeometry(Item("SearchIndex")).center());
    });
    QTest::mouseClick(button, Qt::LeftButton, {},
                      QPoint(button->width() - 3, button->height() / 2));
    QTRY_VERIFY(!menu->isVisible());
    QVERIFY(Item("SearchIndex")->isChecked());
    // The index is expected under the cache folder that initTestCase set, and no earlier search
    // made it.
    const QString index = settingsDir_.filePath("cache/orvalen/index.sqlite");
    QVERIFY(!QFile::exists(index));
    Search(QStringLiteral("*.txt"), tree.Path());
    // An indexed search gives the same rows, entry sizes and times included, as the plain one.
    QCOMPARE(rows(), plain);
    QVERIFY(QFile::exists(index));
    // The index file is not readable by the group or by others.
    QCOMPARE(QFile::permissions(index) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    // A tree changed between runs: one archive gone, one new.
    QVERIFY(QFile::remove(tree.Path() + "/sub/b.zip"));
    tree.Zip("c.zip", {"four.txt"});
    // The index must follow the change: three rows, none from the removed archive.
    Search(QStringLiteral("*.txt"), tree.Path());
    const QStringList changed = rows();
    QCOMPARE(changed.size(), 3);
    QVERIFY(!changed.join(" ").contains("three.txt"));
    Item("SearchIndex")->trigger();
    Search(QStringLiteral("*.txt"), tree.Path());
    // Searching without the index again gives the same rows as the indexed search over the changed
    // tree.
    QCOMPARE(rows(), changed);
  }

  // Each search used to tell again about an index it could not use.
  void unusableIndexIsToldOncePerProblemNotOnEverySearch() {
    Tree tree;
    tree.Zip("a.zip", {"one.txt"});
    OwnIndexCache cache;
    const QString index = cache.Index();
    const QStringList& told = cache.told;
    Item("SearchIndex")->trigger();
    QVERIFY(Item("SearchIndex")->isChecked());
    // Each of the three searches still finds the one entry.
    const auto searchThrice = [&] {
      for (int i = 0; i < 3; ++i) {
        Search(QStringLiteral("*.txt"), tree.Path());
        QCOMPARE(Rows().rowCount(), 1);  // searched without the index
      }
    };
    // A folder where the file belongs: no search can open it.
    QVERIFY(QDir().mkpath(index));
    searchThrice();
    // Three searches, one message, which begins with the index prefix and names the path.
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].startsWith(U("索引：")) && told[0].contains(index), qPrintable(told[0]));
    // Another problem of the same file is told, once too: a file that is no index is set aside.
    QVERIFY(QDir(index).removeRecursively());
    QVERIFY(cache.WriteNoIndex());
    searchThrice();
    QCOMPARE(told.size(), 2);
    // The unusable file is expected to be moved aside under the ".broken" name, which the message
    // gives.
    QVERIFY2(told[1].contains(index + ".broken"), qPrintable(told[1]));
    // The first problem met again later in the session is not told again.
    for (const QString& file : {index, index + "-wal", index + "-shm"}) QFile::remove(file);
    QVERIFY(QDir().mkpath(index));
    searchThrice();
    // The problem told before is not told again, so the count stays at 2.
    QCOMPARE(told.size(), 2);
  }

  // The index's problems are worded by the window in its language, not as the engine met them.
  void indexWarningFollowsTheWindowsLanguage() {
    Tree tree;
    tree.Zip("a.zip", {"one.txt"});
    OwnIndexCache cache;
    const QString index = cache.Index();
    QVERIFY(cache.WriteNoIndex());
    // The search runs while the window speaks English. Switching back before the check shows the
    // message keeps the wording of the moment it was told.
    Item("LanguageEnglish1")->trigger();
    Item("SearchIndex")->trigger();
    Search(QStringLiteral("*.txt"), tree.Path());
    Item("LanguageChinese1")->trigger();
    QCOMPARE(cache.told, QStringList({U("Index: index ") + index +
                                      U(" was not usable (file is not a database); moved to ") +
                                      index + U(".broken and made again")}));
  }

  // A start folder that does not exist was reported as a clean result with no word.
  void missingStartFolderIsToldWithTheReason() {
    Tree tree;
    const QString missing = tree.Path() + QStringLiteral("/gone");
    QStringList asked;
    // Answers the message box at once and keeps its text, so the reason can be checked.
    SetMessageBoxAnswerer(
        [&asked](const QString& text, const QString&, QMessageBox::StandardButtons) {
          asked << text;
          return QMessageBox::Ok;
        });
    Search(QStringLiteral("*.txt"), missing);
    SetMessageBoxAnswerer({});
    QCOMPARE(asked.size(), 1);
    // The message names the folder, followed by a full-width colon and the reason.
    QVERIFY2(asked[0].startsWith(U("无法搜索 ") + missing + U("：")), qPrintable(asked[0]));
    QVERIFY2(asked[0].endsWith(U("没有那个文件或目录")), qPrintable(asked[0]));
    // Nothing was searched, so no rows came, and nothing is left running.
    QCOMPARE(Rows().rowCount(), 0);
    QVERIFY(!form_->IsSearchRunning());
  }

  void badRegularExpressionIsToldAndNothingStarts() {
    Tree tree;
    tree.Zip("a.zip", {"one.txt", "two.txt"});
    // A first run leaves two rows and a summary, which the rejected press must keep.
    Search(QStringLiteral("*.txt"), tree.Path());
    QCOMPARE(Rows().rowCount(), 2);
    const QString summary = Status();
    QStringList asked;
    SetMessageBoxAnswerer(
        [&asked](const QString& text, const QString&, QMessageBox::StandardButtons) {
          asked << text;
          return QMessageBox::Ok;
        });
    Item("SearchRegex")->trigger();
    // The open parenthesis has no partner, so the regex fails to compile before any run starts.
    Search(QStringLiteral("one(\\.txt"), tree.Path());
    SetMessageBoxAnswerer({});
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked[0].startsWith(U("正则表达式无效")), qPrintable(asked[0]));
    // The message carries the regex engine's own error text.
    QVERIFY2(asked[0].contains(QStringLiteral("missing )")), qPrintable(asked[0]));
    // The last run's rows and summary stay; the inputs stay open; no history takes the text.
    QCOMPARE(Rows().rowCount(), 2);
    QCOMPARE(Status(), summary);
    QCOMPARE(summaries_.size(), 1);
    QVERIFY(!form_->IsSearchRunning());
    QVERIFY(AllLocked(false));
    // The rejected pattern is not added to the name history.
    QCOMPARE(Box("FileNameComboBox")->findText(QStringLiteral("one(\\.txt")), -1);
    QCOMPARE(Button("SearchButton")->text(), U("搜索"));
  }

  void summaryOutlivesAGlanceAtTheMenus() {
    Tree tree;
    tree.Zip("a.zip", {"one.txt"});
    Search("*", tree.Path());
    const QString summary = Status();
    QCOMPARE(summary, Summary(1, 1));
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QMenuBar* bar = form_->menuBar();
    for (const char* name : {"View1", "File1", "Help1"}) {
      QMenu* menu = Find<QMenu>(name);
      // Each menu is opened by a click on its place in the menu bar, and the test waits until it
      // shows.
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
      QTRY_VERIFY(menu->isVisible());
      // Going over the items, then leaving the menu.
      QTest::keyClick(menu, Qt::Key_Down);
      QTest::keyClick(menu, Qt::Key_Down);
      QVERIFY(menu->activeAction() != nullptr);
      QTest::keyClick(menu, Qt::Key_Escape);
      QTest::keyClick(bar, Qt::Key_Escape);
      QTRY_VERIFY(!menu->isVisible());
      // After the menu closes, the status bar still shows the summary.
      QCOMPARE(Status(), summary);
    }
    // The summary stays until clearing or the next search changes it.
    Item("Clear1")->trigger();
    // Clearing the results empties the status bar as well.
    QCOMPARE(Status(), QString());
  }

  void columnsFollowTheWindowAndShowTheSortDirection() {
    auto* list = Find<QTreeView>("ResultListView");
    QHeaderView* header = list->header();
    // The entry size and entry modified columns are hidden, so section 4 is the last one shown.
    Item("ShowEntrySize1")->trigger();
    Item("ShowEntryModified1")->trigger();
    // The last shown column's right side, in viewport pixels.
    const auto rightEdge = [&] {
      return header->sectionViewportPosition(4) + header->sectionSize(4);
    };
    QCOMPARE(rightEdge(), list->viewport()->width());  // the last column reaches the edge
    const int archive = header->sectionSize(ResultListModel::kArchive);
    // The window grows by about 700 px, so the archive and last columns each gain at least 300.
    form_->resize(1280, 760);
    QTRY_VERIFY(list->viewport()->width() > 1200);
    QCOMPARE(rightEdge(), list->viewport()->width());
    // The archive column takes half of what the window gained, the last one the rest.
    QVERIFY(header->sectionSize(ResultListModel::kArchive) >= archive + 300);
    QVERIFY(header->sectionSize(4) >= 120 + 300);
    // The name, modified and size columns keep their widths whatever the window's width.
    for (const auto& [column, width] : {std::pair{0, 95}, std::pair{2, 135}, std::pair{3, 55}}) {
      QCOMPARE(header->sectionSize(column), width);
    }
    form_->resize(573, 392);
    // Back at the first size, the archive column returns to its first width.
    QTRY_COMPARE(header->sectionSize(ResultListModel::kArchive), archive);
    QCOMPARE(rightEdge(), list->viewport()->width());

    // The header shows the direction of the latest sort, by a click or from the menu.
    QVERIFY(!header->isSortIndicatorShown() || header->sortIndicatorSection() < 0);
    const auto clickColumn = [&](int column) {
      // Clicks 10 px into a section's header, halfway down.
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
    };
    clickColumn(ResultListModel::kSize);
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), static_cast<int>(ResultListModel::kSize));
    // A first click on Size sorts it descending, while a click on Name sorts it ascending; the
    // indicator shows each.
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    clickColumn(ResultListModel::kName);
    QCOMPARE(header->sortIndicatorSection(), static_cast<int>(ResultListModel::kName));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // A sort from the menu moves the indicator too, here to the path in the archive, descending.
    Item("ByPathinArchive1")->trigger();
    QCOMPARE(header->sortIndicatorSection(), static_cast<int>(ResultListModel::kPathInArchive));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
  }

  void narrowWindowKeepsBothInputRowsUsable() {
    // 300 px is below the window's minimum width, so the window keeps a larger width.
    form_->resize(300, 392);
    QCoreApplication::processEvents();
    QVERIFY(form_->width() > 300);
    for (const char* name : {"RzToolbar1", "RzToolbar2"}) {
      auto* row = Find<QToolBar>(name);
      for (QAction* place : row->actions()) {
        QWidget* control = row->widgetForAction(place);
        QVERIFY(control != nullptr);
        // Every control must be visible and inside its row's rectangle.
        QVERIFY2(control->isVisible(), qPrintable(control->objectName()));
        QVERIFY2(row->rect().contains(control->geometry()), qPrintable(control->objectName()));
      }
      // No "»" button with controls hidden behind it.
      for (auto* more : row->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        QVERIFY(!more->isVisible());
      }
    }
  }

  void viewTogglesKeepTheirMarksInStep() {
    auto* list = form_->findChild<TResultListView*>(QStringLiteral("ResultListView"));
    QVERIFY(list != nullptr);
    // The list's grid line state and both menu items' checks must agree after each toggle.
    const auto marksAgree = [&] {
      return Item("GridLines1")->isChecked() == list->GridLines() &&
             Item("ShowGridLines1")->isChecked() == list->GridLines();
    };
    // The button, the context menu item and the View item each flip the grid lines, keeping the
    // other two marks in step.
    Button("GridLines")->click();
    QVERIFY(list->GridLines());
    QVERIFY(marksAgree());
    Item("GridLines1")->trigger();
    QVERIFY(!list->GridLines());
    QVERIFY(marksAgree());
    Item("ShowGridLines1")->trigger();
    QVERIFY(list->GridLines());
    QVERIFY(marksAgree());

    // Hiding the toolbar hides the button bar and RzToolbar3, while both input rows stay.
    Item("ShowTool1")->trigger();
    QVERIFY(Find<QToolBar>("Toolbar")->isHidden());
    QVERIFY(Find<QToolBar>("RzToolbar3")->isHidden());
    QVERIFY(!Find<QToolBar>("RzToolbar1")->isHidden());
    QVERIFY(!Find<QToolBar>("RzToolbar2")->isHidden());
    QVERIFY(!Item("ShowTool1")->isChecked());
    Item("ShowTool1")->trigger();
    QVERIFY(!Find<QToolBar>("Toolbar")->isHidden());
    QVERIFY(!Find<QToolBar>("RzToolbar3")->isHidden());
    QVERIFY(Item("ShowTool1")->isChecked());

    Item("ShowStatusBar1")->trigger();
    QVERIFY(Find<QStatusBar>("StatusBar")->isHidden());
    QVERIFY(!Item("ShowStatusBar1")->isChecked());

    Item("SearchSub")->trigger();
    QVERIFY(!Item("SearchSub")->isChecked());
    // Calling the click handler directly flips the subfolder mark just as the menu item does.
    form_->SearchSubClick();
    QVERIFY(Item("SearchSub")->isChecked());
  }

  // Keys reach an editable box through the box itself, the focus proxy of its line edit.
  QWidget* FocusedFolderBox() {
    // Focus only moves within the active window; if it never becomes active, nullptr is returned.
    QApplication::setActiveWindow(form_.get());
    if (!QTest::qWaitForWindowActive(form_.get())) return nullptr;
    Box("PathNameComboBox")->setFocus();
    return QApplication::focusWidget();
  }

  void startFolderCompletesToTheFirstMatchingFolder() {
    Tree tree;
    // Program sorts before Projects, so it is the first folder that "Pro" matches. Prologue is a
    // file and is never offered.
    for (const char* name : {"Projects", "Program", "alpha", ".Private"}) {
      QVERIFY(QDir(tree.Path()).mkdir(QString::fromLatin1(name)));
    }
    tree.File("Prologue", "a file, not a folder");
    QWidget* keys = FocusedFolderBox();
    QCOMPARE(keys, Box("PathNameComboBox"));
    QLineEdit* edit = Box("PathNameComboBox")->lineEdit();
    const auto typeInto = [&](const QString& start, const QString& typed) {
      edit->setText(start);
      QTest::keyClicks(keys, typed);
    };
    typeInto(tree.Path() + "/", QStringLiteral("Pro"));
    QTRY_COMPARE(edit->text(), tree.Path() + "/Program");
    // The completed part is selected, so the next key typed replaces it.
    QCOMPARE(edit->selectedText(), QStringLiteral("gram"));
    QTest::keyClicks(keys, QStringLiteral("J"));
    // "J" replaces the selection; "ProJ" matches no folder with that case, so nothing is added.
    QCOMPARE(edit->text(), tree.Path() + "/ProJ");  // names differ by case here: no such folder
    QTest::keyClick(keys, Qt::Key_Backspace);
    QTest::keyClicks(keys, QStringLiteral("j"));
    QTRY_COMPARE(edit->text(), tree.Path() + "/Projects");
    QCOMPARE(edit->selectedText(), QStringLiteral("ects"));
    typeInto(tree.Path() + "/", QStringLiteral("."));
    // A lone "." is left as typed; one more letter then completes to the dot folder.
    QCOMPARE(edit->text(), tree.Path() + "/.");
    QTest::keyClicks(keys, QStringLiteral("P"));
    QTRY_COMPARE(edit->text(), tree.Path() + "/.Private");
    typeInto(tree.Path() + "/", QStringLiteral("z"));
    // No folder starts with "z", so the text stays as typed.
    QCOMPARE(edit->text(), tree.Path() + "/z");
  }

  void backspaceShortensACompletedFolder() {
    Tree tree;
    QVERIFY(QDir(tree.Path()).mkdir(QStringLiteral("Program")));
    QWidget* keys = FocusedFolderBox();
    QCOMPARE(keys, Box("PathNameComboBox"));
    QLineEdit* edit = Box("PathNameComboBox")->lineEdit();
    edit->setText(tree.Path() + "/");
    QTest::keyClicks(keys, QStringLiteral("Pro"));
    QTRY_COMPARE(edit->text(), tree.Path() + "/Program");
    // The first Backspace takes the completed part away, each further one a typed character.
    QTest::keyClick(keys, Qt::Key_Backspace);
    QCOMPARE(edit->text(), tree.Path() + "/Pro");
    QTest::keyClick(keys, Qt::Key_Backspace);
    QCOMPARE(edit->text(), tree.Path() + "/Pr");
    QTest::keyClick(keys, Qt::Key_Backspace);
    QCOMPARE(edit->text(), tree.Path() + "/P");
    // Completion stays away while deleting, also once the folder's listing is in.
    QTRY_VERIFY(!form_->findChild<TPathComboBox*>()->ListingPending());
    QCOMPARE(edit->text(), tree.Path() + "/P");
    QVERIFY(!edit->hasSelectedText());
    // Delete with the cursor at the end changes nothing and brings back no completion.
    QTest::keyClick(keys, Qt::Key_Delete);  // nothing after the cursor: no change
    QCOMPARE(edit->text(), tree.Path() + "/P");
  }

  void typingNeverWaitsForTheFolderListing() {
    Tree tree;
    QVERIFY(QDir(tree.Path()).mkdir(QStringLiteral("Program")));
    QSemaphore held;
    QSemaphore listings;
    std::atomic<bool> onWindowThread = false;
    // The gate runs for each listing: it notes the thread, counts the listing, then waits until
    // the test lets it go on.
    FolderLister::SetListingGate([&](const QString&) {
      onWindowThread = QThread::currentThread() == QCoreApplication::instance()->thread();
      listings.release();
      held.acquire();
    });
    // Lets every waiting listing go and removes the gate, even when a check returns early.
    const auto release = qScopeGuard([&] {
      held.release(100);
      FolderLister::SetListingGate({});
    });
    QWidget* keys = FocusedFolderBox();
    QLineEdit* edit = Box("PathNameComboBox")->lineEdit();
    edit->setText(tree.Path() + "/");
    // While the folder is being listed, every key is taken at once, as typed.
    QTest::keyClicks(keys, QStringLiteral("Pro"));
    // The keys went in while the listing was held, so typing did not wait for it.
    QCOMPARE(edit->text(), tree.Path() + "/Pro");
    QVERIFY(form_->findChild<TPathComboBox*>()->ListingPending());
    // Letting the one listing finish brings the completion.
    held.release();
    QTRY_COMPARE(edit->text(), tree.Path() + "/Program");
    QCOMPARE(edit->selectedText(), QStringLiteral("gram"));
    // Three keys started one listing, and it ran off the window's thread.
    QCOMPARE(listings.available(), 1);  // one listing for the three keys
    QVERIFY(!onWindowThread);
  }
};

}  // namespace orvalen

// Makes the application and runs every private slot as a test, with init before and cleanup after
// each one.
QTEST_MAIN(orvalen::MainWindowTest)

#include "main_window_test.moc"
