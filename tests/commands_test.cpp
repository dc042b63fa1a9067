// The window's commands around the search: sorting, opening, clearing, the settings file, the
// folder chooser, help and links, the About box and exit. Driven by the controls' names on the
// offscreen platform; URLs handed to the desktop and message boxes are answered here.
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrlQuery>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "readers/matches.h"
#include "tests/rar_builder.h"
#include "tests/support/test_support.h"
#include "tests/support/window_controls.h"
#include "tests/zip_builder.h"
#include "ui/AboutUnit.h"
#include "ui/Application.h"
#include "ui/FolderChooser.h"
#include "ui/MainUnit.h"
#include "ui/MessageBox.h"
#include "ui/ProgramFiles.h"
#include "ui/ReasonTexts.h"
#include "ui/ResultListView.h"
#include "ui/ResultModel.h"
#include "ui/ResultSort.h"
#include "ui/SettingsFile.h"
#include "version.h"

using namespace std::chrono_literals;

namespace orvalen {
namespace {

// Tests the window's commands by creating a fresh TMainForm for each test, with a
// QAbstractItemModelTester watching its result rows, and destroying it in cleanup, which also
// saves the settings. The settings go to a temporary folder named through ORVALEN_SETTINGS_DIR,
// and init deletes that file and the per-user config folder so every test starts from defaults.
// Addresses given to QDesktopServices for file, https and mailto are collected in opened_. A
// message-box answerer records each question in asked_ and hands out answers_ in order. Sorting
// tests compare the list's column texts with kAscending, and settings tests compare the exact
// bytes of the ini file.
QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// Seconds since 1970 of a UTC time.
std::int64_t Utc(int year, int month, int day, int hour, int minute, int second) {
  // Qt::UTC makes the epoch value the same whatever time zone the test machine is set to.
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC)
      .toSecsSinceEpoch();
}

// One row to add. Its entry uses backslashes between folders: "docs\\Zulu\\中文.txt" shows the name
// "中文.txt" and the path in archive "\\docs\\Zulu\\".
struct Hit {
  int archive;  // index into the archives of SortRows()
  const char* entry;
};

// Four archives whose texts order differently in every column, and six hits in them.
// Names: apple < readme = README < zeta < _under < 中文 ("_" follows the letters, Chinese
// characters follow "_"); sizes 2 KB < 10 KB < 1023 KB < 1 MB (numbers, not texts).
struct SortFixture {
  // Worked values: 1048575 bytes is one byte short of 1 MB and shows as "1023 KB", so sizes must
  // sort by number and not by text. Under the rule that maps a-z to A-Z, Alpha < beta < gamma <
  // _last, because '_' (0x5F) comes after 'Z' (0x5A). beta and Alpha share a day and differ only
  // in the hour, which tests the time part of the Modified column.
  std::vector<std::shared_ptr<const ArchiveRecord>> archives = {
      std::make_shared<ArchiveRecord>(
          ArchiveRecord{"/d/beta.zip", Utc(2002, 7, 18, 10, 0, 0), 0, 1048576, {}}),
      std::make_shared<ArchiveRecord>(
          ArchiveRecord{"/d/Alpha.zip", Utc(2002, 7, 18, 9, 5, 0), 0, 1048575, {}}),
      std::make_shared<ArchiveRecord>(
          ArchiveRecord{"/d/_last.zip", Utc(2001, 12, 31, 23, 59, 59), 0, 2048, {}}),
      std::make_shared<ArchiveRecord>(
          ArchiveRecord{"/d/gamma.zip", Utc(2010, 1, 1, 0, 0, 0), 0, 10240, {}}),
  };
  // beta (archive 0) and Alpha (archive 1) each get two hits, which is why ALPHA and BETA appear
  // twice in the Archive column. readme.TXT is added before README.txt, and the two names compare
  // equal.
  std::vector<Hit> hits = {{0, "docs\\readme.TXT"}, {0, "zeta.txt"},
                           {1, "README.txt"},       {1, "src\\_under.txt"},
                           {2, "Mid\\apple.txt"},   {3, "docs\\Zulu\\中文.txt"}};
};

// Column texts of every row in list order; names and folders with a-z taken as A-Z, as they
// compare, so that rows which compare equal give equal texts.
QStringList ColumnTexts(const ResultListModel& rows, int column) {
  // Only the three text columns are case-folded. Dates and sizes are kept as shown, because their
  // texts already compare equal exactly when the rows do.
  QStringList texts;
  for (int r = 0; r < rows.rowCount(); ++r) {
    QString text = rows.Text(r, column);
    if (column == ResultListModel::kName || column == ResultListModel::kPathInArchive ||
        column == ResultListModel::kArchive) {
      text = QString::fromStdString(AsciiLowered(text.toStdString())).toUpper();
    }
    texts << text;
  }
  return texts;
}

// Descending order is expected to be the exact reverse of kAscending. Rows that compare equal are
// kept in insertion order in both directions, but after ColumnTexts they have equal texts, so the
// reversed list still matches.
QStringList Reversed(QStringList list) {
  std::reverse(list.begin(), list.end());
  return list;
}

// Ascending order of each column over SortFixture.
const QStringList kAscending[ResultListModel::kColumnCount] = {
    {"APPLE.TXT", "README.TXT", "README.TXT", "ZETA.TXT", "_UNDER.TXT", U("中文.TXT")},
    {"/D/ALPHA.ZIP", "/D/ALPHA.ZIP", "/D/BETA.ZIP", "/D/BETA.ZIP", "/D/GAMMA.ZIP", "/D/_LAST.ZIP"},
    {"2001-12-31  23:59:59", "2002-07-18  09:05:00", "2002-07-18  09:05:00", "2002-07-18  10:00:00",
     "2002-07-18  10:00:00", "2010-01-01  00:00:00"},
    {"2 KB", "10 KB", "1023 KB", "1023 KB", "1 MB", "1 MB"},
    {"\\", "\\", "\\DOCS\\", "\\DOCS\\ZULU\\", "\\MID\\", "\\SRC\\"},
};

// One question put to the replaced message box. asked_ keeps these in the order asked, so tests
// can check both how many questions there were and what each one said.
struct Asked {
  QString text;
  QString caption;
  QMessageBox::StandardButtons buttons;
};

}  // namespace

// Root() overrides the WindowControls hook, so its lookups by object name (Find, Box, Button,
// Item) search the window that is open at the moment. Each test must call OpenWindow before using
// them.
class CommandsTest : public QObject, public test::WindowControls {
  Q_OBJECT

 public slots:
  // Stands in for the desktop: every address the window hands over lands here.
  void OpenUrl(const QUrl& url) { opened_.append(url); }

 private:
  // Holds Orvalen.ini and a "config" subfolder that stands as XDG_CONFIG_HOME. It lives as long as
  // the test object, so it spans every test.
  QTemporaryDir settingsDir_;
  std::unique_ptr<TMainForm> form_;
  std::unique_ptr<QAbstractItemModelTester> tester_;
  // Every address handed to the desktop, in the order the window sent them.
  QList<QUrl> opened_;
  std::vector<Asked> asked_;
  std::vector<QMessageBox::StandardButton> answers_;  // given in order; then No

  // The file the window reads and writes while ORVALEN_SETTINGS_DIR points at settingsDir_.
  QString IniPath() const { return settingsDir_.filePath("Orvalen.ini"); }
  void WriteIni(const QByteArray& bytes) {
    QFile file(IniPath());
    // QVERIFY returns from this void helper on failure, so nothing is written if the file cannot
    // be opened.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  QByteArray ReadIni() {
    QFile file(IniPath());
    // A missing or unreadable file reads as an empty array, so a comparison with the expected text
    // fails instead of the test stopping.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  void OpenWindow() {
    form_ = std::make_unique<TMainForm>();
    // Sets the window's pump interval to zero before the tester and show().
    form_->SetPumpInterval(0ms);
    // Reports through QtTest, so a model that breaks Qt's model rules fails the current test.
    tester_ = std::make_unique<QAbstractItemModelTester>(
        &form_->ResultRows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  // Destroying the window saves the settings.
  void CloseWindow() {
    // The tester watches the model owned by the form, so it is destroyed first and never outlives
    // the model.
    tester_.reset();
    form_.reset();
  }

  QWidget* Root() const override { return form_.get(); }
  // The tree view that shows the result rows. Its model may differ from Rows(), so view indexes
  // are taken from List()->model().
  QTreeView* List() { return Find<QTreeView>("ResultListView"); }
  ResultListModel& Rows() { return form_->ResultRows(); }
  // Only the history entries, without the edit text, which tests check separately with
  // currentText().
  static QStringList Items(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
  }

  // The sort fixture's rows, left pending as a run leaves them between two hand-overs.
  void AddFixtureRows() {
    // Rows are added but not flushed, so PendingRows() is 6 and rowCount() does not count them
    // until a sort or flush.
    const SortFixture fixture;
    for (const Hit& hit : fixture.hits) {
      // hit.archive indexes the fixture's own archive vector, so the same shared record is used by
      // every hit in that archive.
      Rows().AddRow(fixture.archives[static_cast<std::size_t>(hit.archive)], hit.entry,
                    form_->TypeIcons().TypeIconIndex(".txt"));
    }
  }

  // The click returns only when the run is over. The checks right after Search in later tests
  // depend on this.
  void Search(const QString& pattern, const QString& folder) {
    Box("FileNameComboBox")->setEditText(pattern);
    Box("PathNameComboBox")->setEditText(folder);
    Button("SearchButton")->click();
  }

  // Archives enough that a run is still going when the first rows reach the list.
  static void MakeArchives(const QString& folder, int archives, int entriesEach) {
    // Every archive holds the same zip of part0.txt to part{entriesEach-1}.txt. For example, 5
    // archives of 30 entries give the 150 rows expected later.
    std::vector<test::ZipEntry> entries;
    for (int i = 0; i < entriesEach; ++i) entries.emplace_back("part" + std::to_string(i) + ".txt");
    const std::string bytes = test::BuildZip(entries);
    QDir().mkpath(folder);
    for (int a = 0; a < archives; ++a) {
      QFile file(QDir(folder).filePath(QStringLiteral("a%1.zip").arg(a)));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
  }

  void OnFirstRows(std::function<void()> action) {
    // Lets a test act from inside a run that is still going, for example to sort or exit while
    // rows are arriving.
    test::RunOnFirstRows(form_.get(), std::move(action));
  }

  void SelectRow(int row) {
    // ClearAndSelect with Rows replaces any earlier selection with the whole row, so exactly one
    // row stays selected.
    List()->selectionModel()->select(
        List()->model()->index(row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // Exact, case-sensitive match on the shown name, which tells readme.TXT apart from README.txt.
  // Returns -1 when no row matches.
  int RowNamed(const QString& name) {
    for (int r = 0; r < Rows().rowCount(); ++r) {
      if (Rows().Text(r, ResultListModel::kName) == name) return r;
    }
    return -1;
  }

  // Runs check on the modal dialog that action opens, then closes it with the OK button.
  void WithAboutBox(const std::function<void()>& action,
                    const std::function<void(TAboutForm*)>& check) {
    // action() blocks inside the dialog's modal loop. The zero-delay timer therefore fires while
    // the dialog is the active modal widget, and seen shows that it did. A QVERIFY failure inside
    // the lambda leaves only the lambda. The reject() call closes the box even if OK is missing or
    // did not close it, so action() can return.
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* about = qobject_cast<TAboutForm*>(QApplication::activeModalWidget());
      QVERIFY(about != nullptr);
      seen = true;
      check(about);
      auto* ok = about->findChild<QPushButton*>(QStringLiteral("OKButton"));
      if (ok != nullptr) ok->click();
      if (about->isVisible()) about->reject();
    });
    action();
    QVERIFY(seen);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }

 private slots:
  void initTestCase() {
    // Called before any window is created.
    SetUpApplication();
    // Closing or hiding the window in the exit tests must not end the application. The one test
    // that needs quitting turns this on around its own exec().
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(settingsDir_.isValid());
    qputenv("ORVALEN_SETTINGS_DIR", QFile::encodeName(settingsDir_.path()));
    // Moves the per-user location (AppConfigLocation) into the temporary folder as well.
    // unwritableProgramFolderKeepsSettingsInTheUsersFolder checks that it landed there.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsDir_.filePath("config")));
  }

  void init() {
    // Deleting both files means each test starts with no settings file at all, which is the
    // first-start case.
    QFile::remove(IniPath());
    QDir(settingsDir_.filePath("config")).removeRecursively();
    opened_.clear();
    asked_.clear();
    answers_.clear();
    for (const char* scheme : {"file", "https", "mailto"}) {
      // Qt calls the slot by name, which is why OpenUrl is declared under public slots.
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "OpenUrl");
    }
    SetMessageBoxAnswerer(
        [this](const QString& text, const QString& caption, QMessageBox::StandardButtons buttons) {
          asked_.push_back({text, caption, buttons});
          if (answers_.empty()) return QMessageBox::No;
          const QMessageBox::StandardButton answer = answers_.front();
          answers_.erase(answers_.begin());
          return answer;
        });
  }

  void cleanup() {
    // Closing comes first so that a failed save still reaches the recording answerer rather than a
    // real message box.
    CloseWindow();
    SetMessageBoxAnswerer({});
    SetFolderDialogAnswerer({});
    for (const char* scheme : {"file", "https", "mailto"}) {
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    // Some tests point ORVALEN_SETTINGS_DIR elsewhere. Setting it back keeps the next test on
    // settingsDir_.
    qputenv("ORVALEN_SETTINGS_DIR", QFile::encodeName(settingsDir_.path()));
  }

  // --- Sorting ---

  void textComparisonIgnoresAsciiCaseOnly() {
    // Each pair is also checked with its operands swapped, so the order must be antisymmetric.
    // Bytes compare as unsigned values: in UTF-8, "\xc3\xa4" follows "\xc3\x84" because 0xA4 >
    // 0x84, and the first byte 0xE4 of "中文" follows '_' (0x5F). "a\x01" and "A" match on their
    // first byte after mapping, and the longer text comes later.
    const struct {
      const char* a;
      const char* b;
      int expected;
    } cases[] = {
        {"readme.TXT", "README.txt", 0},
        {"apple", "Banana", -1},
        {"_under", "zeta", 1},
        {"Zeta", "_under", -1},
        {"abc", "abcd", -1},
        {"", "", 0},
        {"中文", "_x", 1},
        {"\xc3\xa4", "\xc3\x84", 1},  // only a-z are mapped
        {"a\x01", "A", 1},
    };
    for (const auto& c : cases) {
      QCOMPARE(CompareListTexts(c.a, c.b), c.expected);
      QCOMPARE(CompareListTexts(c.b, c.a), -c.expected);
    }
  }

  void firstSortOfEveryColumnIsDescendingThenAscending_data() {
    // Each column is reached through its own menu item, named by object name.
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("item");
    QTest::newRow("name") << 0 << "ByName1";
    QTest::newRow("archive (by location)") << 1 << "ByLocation1";
    QTest::newRow("modified") << 2 << "ByModified1";
    QTest::newRow("size") << 3 << "BySize1";
    QTest::newRow("path in archive") << 4 << "ByPathinArchive1";
  }

  void firstSortOfEveryColumnIsDescendingThenAscending() {
    // The first sort of a fresh window is descending, and each further sort reverses the
    // direction.
    QFETCH(int, column);
    QFETCH(QString, item);
    OpenWindow();
    AddFixtureRows();
    QCOMPARE(Rows().PendingRows(), 6);
    Item(item.toLatin1().constData())->trigger();
    // The six pending rows now count as rows: sorting took them into the list.
    QCOMPARE(Rows().rowCount(), 6);  // pending rows belong to the list and are sorted too
    QCOMPARE(ColumnTexts(Rows(), column), Reversed(kAscending[column]));
    Item(item.toLatin1().constData())->trigger();
    QCOMPARE(ColumnTexts(Rows(), column), kAscending[column]);
    Item(item.toLatin1().constData())->trigger();
    QCOMPARE(ColumnTexts(Rows(), column), Reversed(kAscending[column]));
  }

  // Texts that share long starts, differ only past sixteen bytes, or are starts of each other,
  // sorted by the list and by a plain stable sort on the same rule.
  void sortMatchesAPlainReferenceOnLongSharedStarts_data() {
    QTest::addColumn<int>("column");
    // The two columns whose texts come from the entry path.
    QTest::newRow("name") << int{ResultListModel::kName};
    QTest::newRow("path in archive") << int{ResultListModel::kPathInArchive};
  }

  void sortMatchesAPlainReferenceOnLongSharedStarts() {
    QFETCH(int, column);
    // The zero bytes are kept by the explicit lengths: "Annual_Report_2021" followed by one zero
    // sorts after the bare "Annual_Report_2021" and before the one with two zeros.
    const std::vector<std::string> texts = {
        "Annual_Report_2021_Q1.txt",
        "annual_report_2021_q1.TXT",
        "Annual_Report_2021_Q10.txt",
        "Annual_Report_2021_Q2.txt",
        "Annual_Report_2021",
        "Annual_Report_2021_",
        "Annual_Report_20",
        "Annual_Report_2",
        "Annual_Report_2021_q1.txt.bak",
        "Annual_Report_2021_Q1_",
        "Annual_Report_2021_Q1.txt",
        "ANNUAL_REPORT_2021_Q1.TXTX",
        "Annual_Report_2021_Q1.tx",
        "Annual_Report_2\xe4\xb8\xad",
        "Annual_Report_2_",
        "annual_report_2021_Q1_a",
        // Zero bytes look like the end of a shorter text in the first sixteen.
        std::string("Annual_Report_2021\0\0", 20),
        std::string("Annual_Report_2021\0", 19),
    };
    OpenWindow();
    const auto archive = std::make_shared<ArchiveRecord>(ArchiveRecord{"/d/a.zip", 0, 0, 1, {}});
    const int icon = form_->TypeIcons().TypeIconIndex(".txt");
    for (const std::string& text : texts) {
      // For the path column each text becomes a folder of the entry "f.txt". The column then shows
      // it as "\\text\\", which is what shownTexts builds below.
      Rows().AddRow(archive, column == ResultListModel::kName ? text : text + "\\f.txt", icon);
    }
    // The rule written plainly: bytes as unsigned values, a-z taken as A-Z.
    const auto mapped = [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      // Subtracting 32 turns 'a'..'z' into 'A'..'Z', and other bytes stay as they are, 0x80 and
      // above included.
      return byte >= 'a' && byte <= 'z' ? byte - 32 : byte;
    };
    // With lexicographical_compare, a text that is the start of another sorts first, as
    // "Annual_Report_2" before "Annual_Report_20".
    const auto less = [&](const std::string& a, const std::string& b) {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                          [&](char x, char y) { return mapped(x) < mapped(y); });
    };
    // The texts as the column shows them.
    std::vector<std::string> shownTexts;
    for (const std::string& text : texts) {
      shownTexts.push_back(column == ResultListModel::kName ? text : "\\" + text + "\\");
    }
    std::vector<std::string> ascending = shownTexts;
    std::stable_sort(ascending.begin(), ascending.end(), less);
    std::vector<std::string> descending = shownTexts;
    // Swapping the operands of the same stable sort keeps equal texts in insertion order in the
    // descending list too. The list has to do the same to match.
    std::stable_sort(descending.begin(), descending.end(),
                     [&](const std::string& a, const std::string& b) { return less(b, a); });
    const auto shown = [&] {
      std::vector<std::string> list;
      for (int r = 0; r < Rows().rowCount(); ++r) {
        list.push_back(Rows().Text(r, column).toStdString());
      }
      return list;
    };
    // The first click sorts descending and the second ascending, as in
    // firstSortOfEveryColumnIsDescendingThenAscending.
    form_->ResultListViewColumnClick(column);
    QVERIFY(shown() == descending);
    form_->ResultListViewColumnClick(column);
    QVERIFY(shown() == ascending);
  }

  void directionAlternatesAcrossColumnsFromHeaderAndMenu() {
    OpenWindow();
    AddFixtureRows();
    QHeaderView* header = List()->header();
    // Clicks the middle of the section, so the press lands on that column whatever its width.
    const auto clickHeader = [header](int column) {
      const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };
    // Expected directions: one direction flag flips on every sort, whichever column or control
    // asks. Name is descending, Size ascending, Archive descending, Modified ascending and Path
    // descending, and the sort after clearing is ascending.
    clickHeader(ResultListModel::kName);
    QCOMPARE(ColumnTexts(Rows(), ResultListModel::kName), Reversed(kAscending[0]));
    clickHeader(ResultListModel::kSize);
    QCOMPARE(ColumnTexts(Rows(), ResultListModel::kSize), kAscending[3]);
    Item("ByLocation1")->trigger();
    QCOMPARE(ColumnTexts(Rows(), ResultListModel::kArchive), Reversed(kAscending[1]));
    clickHeader(ResultListModel::kModified);
    QCOMPARE(ColumnTexts(Rows(), ResultListModel::kModified), kAscending[2]);
    Item("ByPathinArchive1")->trigger();
    QCOMPARE(ColumnTexts(Rows(), ResultListModel::kPathInArchive), Reversed(kAscending[4]));
    // Clearing keeps the direction: the next sort runs the other way.
    Item("Clear1")->trigger();
    AddFixtureRows();
    Item("ByName1")->trigger();
    QCOMPARE(ColumnTexts(Rows(), ResultListModel::kName), kAscending[0]);
  }

  void sortingShowsTheBusyCursor() {
    OpenWindow();
    AddFixtureRows();
    std::vector<int> shapes;  // the cursor while the rows move
    // Fires while the sort runs, so this records the cursor shape at that moment, or -1 when no
    // override cursor is set.
    connect(&Rows(), &QAbstractItemModel::layoutAboutToBeChanged, this, [&] {
      const QCursor* cursor = QApplication::overrideCursor();
      shapes.push_back(cursor != nullptr ? cursor->shape() : -1);
    });
    Item("BySize1")->trigger();
    QHeaderView* header = List()->header();
    // A header click at 10 pixels into section 0 is a second sort, here by name.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
    QCOMPARE(shapes, std::vector<int>({Qt::WaitCursor, Qt::WaitCursor}));
    // Once the sorts are done, the override cursor has been removed again.
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  void rowsThatCompareEqualKeepTheirOrder() {
    OpenWindow();
    AddFixtureRows();
    // readme.TXT comes from hit 0 and README.txt from hit 2, so readme.TXT was added first and
    // stays first in both directions.
    Item("ByName1")->trigger();  // descending: README.txt (added later) stays after readme.TXT
    const int lower = RowNamed("readme.TXT");
    QCOMPARE(RowNamed("README.txt"), lower + 1);
    Item("ByName1")->trigger();
    QCOMPARE(RowNamed("README.txt"), RowNamed("readme.TXT") + 1);
    // Every row keeps its own texts and icon through the move.
    for (int r = 0; r < Rows().rowCount(); ++r) {
      const QString name = Rows().Text(r, ResultListModel::kName);
      const QString archive = Rows().Text(r, ResultListModel::kArchive);
      QVERIFY2((name == "zeta.txt" || name == "readme.TXT") == (archive == "/d/beta.zip"),
               qPrintable(name));
    }
  }

  void selectionFollowsItsRowAndOpenOpensItsArchive() {
    OpenWindow();
    AddFixtureRows();
    // Flushing makes the rows visible to the view, so SelectRow can pick one.
    Rows().FlushPendingRows();
    Button("BtnOpen")->click();
    QVERIFY(opened_.isEmpty());  // nothing selected: nothing happens
    // apple.txt is the only hit in _last.zip.
    SelectRow(RowNamed("apple.txt"));
    Item("ByModified1")->trigger();
    Item("BySize1")->trigger();
    // After two sorts the selection must still be one row, and the one with the same name.
    const QModelIndexList selected = List()->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(Rows().Text(selected.first().row(), ResultListModel::kName), U("apple.txt"));

    // Four ways of opening: the button, two menu items and a double click on the row. Each should
    // hand over the selected row's archive once.
    Button("BtnOpen")->click();
    Item("OpenArchive1")->trigger();
    Item("Open1")->trigger();
    // The rect is taken after both sorts, so the clicks land on the row's current position.
    const QRect cell = List()->visualRect(selected.first());
    // A double click's second press follows a first click on the same row.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(opened_.size(), 4);
    for (const QUrl& url : opened_) QCOMPARE(url, QUrl::fromLocalFile("/d/_last.zip"));
  }

  void openHandsOverAPathOfAnyLength() {
    OpenWindow();
    // 300 characters and shell characters in the name. The handed-over URL must give back the path
    // unchanged.
    const std::string path = "/d/" + std::string(300, 'x') + " & $(touch y).zip";
    Rows().AddRow(std::make_shared<ArchiveRecord>(ArchiveRecord{path, 0, 0, 1, {}}), "a.txt",
                  form_->TypeIcons().TypeIconIndex(".txt"));
    Rows().FlushPendingRows();
    SelectRow(0);
    Button("BtnOpen")->click();
    QCOMPARE(opened_.size(), 1);
    QCOMPARE(opened_.first().toLocalFile(), QString::fromStdString(path));
  }

  // The bytes a file: address names.
  static std::string FileNamed(const QUrl& url) {
    // Returns an empty string for any address that is not a file address.
    if (url.scheme() != QStringLiteral("file")) return {};
    return QByteArray::fromPercentEncoding(url.toEncoded(QUrl::RemoveScheme)).mid(2).toStdString();
  }

  // The Archive column shows such a path with U+FFFD; the desktop must get the real file.
  void openHandsOverAnArchivePathThatIsNotUtf8() {
    OpenWindow();
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    // 0xFF and 0xFE never occur in UTF-8, so these names cannot pass through QString unchanged.
    const std::vector<std::string> paths = {folder + "/bad\xFF.zip", folder + "/bad\xFE.zip"};
    for (const std::string& path : paths) {
      // Writing "PK" makes each path a real file, which access() checks afterwards.
      std::ofstream(path) << "PK";
      Rows().AddRow(std::make_shared<ArchiveRecord>(ArchiveRecord{path, 0, 0, 1, {}}), "a.txt",
                    form_->TypeIcons().TypeIconIndex(".txt"));
    }
    Rows().FlushPendingRows();
    for (int row = 0; row < 2; ++row) {
      SelectRow(row);
      Button("BtnOpen")->click();
    }
    QCOMPARE(opened_.size(), 2);
    for (int row = 0; row < 2; ++row) {
      QCOMPARE(FileNamed(opened_[row]), paths[static_cast<std::size_t>(row)]);
      // The file must still exist under its original bytes after being opened.
      QCOMPARE(::access(paths[static_cast<std::size_t>(row)].c_str(), F_OK), 0);
    }
    // Dragged, the rows give the same files.
    QAbstractItemModel* shown = List()->model();
    // The model's mime data for two rows must carry one URL per row, with the same raw bytes as
    // opening gives.
    std::unique_ptr<QMimeData> dragged(shown->mimeData({shown->index(0, 0), shown->index(1, 0)}));
    QVERIFY(dragged != nullptr);
    QCOMPARE(dragged->urls().size(), 2);
    for (int row = 0; row < 2; ++row) {
      QCOMPARE(FileNamed(dragged->urls()[row]), paths[static_cast<std::size_t>(row)]);
    }
  }

  // The file manager, or the folder itself, gets the folder that holds the real file.
  void openFolderFindsAFolderThatIsNotUtf8() {
    OpenWindow();
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString() + "/odd\xFF";
    // A folder whose own name holds a non-UTF-8 byte, with the archive inside it.
    QCOMPARE(::mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/a.zip";
    std::ofstream(path) << "PK";
    Rows().AddRow(std::make_shared<ArchiveRecord>(ArchiveRecord{path, 0, 0, 1, {}}), "a.txt",
                  form_->TypeIcons().TypeIconIndex(".txt"));
    Rows().FlushPendingRows();
    SelectRow(0);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");  // no file manager: the folder is opened
    Item("OpenFolder1")->trigger();
    QCOMPARE(opened_.size(), 1);
    // Exactly one address, naming the folder and not the archive.
    QCOMPARE(FileNamed(opened_[0]), folder);
  }

  void sortDuringARunOrdersTheRowsPresentThenAppends() {
    OpenWindow();
    QTemporaryDir tree;
    // 5 archives of 30 entries give the 150 rows checked below.
    MakeArchives(tree.filePath("many"), 5, 30);
    int rowsAtSort = -1;
    OnFirstRows([&] {
      // Every entry lies at the top of its archive, so every path text is "\\" and the stable sort
      // leaves the order as it is. The second sort, by name, is then ascending, because the
      // direction flips on each sort.
      Item("ByPathinArchive1")->trigger();  // no-op order for these rows, then by name:
      Item("ByName1")->trigger();           // ascending
      rowsAtSort = Rows().rowCount();
      // Sorting took in any rows that were still pending, so none wait outside the sorted part.
      QCOMPARE(Rows().PendingRows(), 0);
    });
    Search("*", tree.path());
    // The sort happened while the run was still going: some rows were there, but not all 150.
    QVERIFY(rowsAtSort > 0 && rowsAtSort < 150);
    QCOMPARE(Rows().rowCount(), 150);
    for (int r = 1; r < rowsAtSort; ++r) {
      QVERIFY(CompareListTexts(Rows().Text(r - 1, 0).toStdString(),
                               Rows().Text(r, 0).toStdString()) <= 0);
    }
    // Later rows stay in the order they came: within an archive, part N+1 follows part N (sorted
    // by name, part10 would come before part2).
    const auto part = [this](int row) {
      // Worked example: "part12.txt" with mid(4) gives "12.txt", and the part before the first '.'
      // is 12.
      return Rows().Text(row, ResultListModel::kName).mid(4).section('.', 0, 0).toInt();
    };
    for (int r = rowsAtSort + 1; r < Rows().rowCount(); ++r) {
      // Checks consecutive rows only when they belong to the same archive (column 1). The first
      // appended row is skipped because its predecessor was sorted.
      if (Rows().Text(r, 1) == Rows().Text(r - 1, 1)) QCOMPARE(part(r), part(r - 1) + 1);
    }
  }

  // --- Clearing ---

  void clearAllEmptiesListAndStatusOnlyWithPleaseWait() {
    OpenWindow();
    Find<QStatusBar>("StatusBar")->showMessage(QStringLiteral("kept"));
    // With no rows, ClearAll changes nothing, the status message included.
    Item("ClearAll1")->trigger();  // an empty list: nothing happens
    QCOMPARE(Status(), QStringLiteral("kept"));

    AddFixtureRows();
    Rows().FlushPendingRows();
    Box("FileNameComboBox")->addItem(QStringLiteral("kept*"));
    bool sawWaiting = false;
    // The reset is the moment of clearing. At that point the wait label must be shown centred on
    // the list and the list hidden.
    connect(&Rows(), &QAbstractItemModel::modelAboutToBeReset, this, [&] {
      auto* wait = Find<QLabel>("PleaseWaitLabel");
      QVERIFY(wait != nullptr);
      QVERIFY(wait->isVisible());
      QCOMPARE(wait->text(), U("请稍候..."));
      QCOMPARE(wait->geometry().center(), List()->geometry().center());
      QVERIFY(List()->isHidden());
      sawWaiting = true;
    });
    // Clearing must keep the icon list: the type icons are not dropped along with the rows.
    const int iconsBefore = form_->TypeIcons().Count();
    Button("ClearAll")->click();
    QVERIFY(sawWaiting);
    QCOMPARE(Rows().rowCount(), 0);
    QCOMPARE(Rows().PendingRows(), 0);
    QCOMPARE(Status(), QString());
    QVERIFY(List()->isVisible());
    QVERIFY(Find<QLabel>("PleaseWaitLabel")->isHidden());
    // Clearing the list leaves the search histories alone.
    QCOMPARE(Items(Box("FileNameComboBox")), QStringList({"kept*"}));
    QCOMPARE(form_->TypeIcons().Count(), iconsBefore);

    // Rows that are only pending still count as the list's rows, so Clear1 must discard them too.
    AddFixtureRows();  // pending rows only: still rows of the list
    Item("Clear1")->trigger();
    QCOMPARE(Rows().PendingRows(), 0);
  }

  void clearHistoriesAsksThenEmptiesBothBoxes() {
    OpenWindow();
    QComboBox* names = Box("FileNameComboBox");
    QComboBox* folders = Box("PathNameComboBox");
    names->addItems({"a*", "b*"});
    folders->addItems({"/x", "/y"});
    names->setEditText(QStringLiteral("typed"));
    folders->setEditText(QStringLiteral("/typed"));

    // answers_ is empty, so the recorder answers No and both histories and edit texts stay as they
    // were.
    Button("BtnClean")->click();  // answered No
    QCOMPARE(asked_.size(), std::size_t{1});
    QCOMPARE(asked_[0].text, U("本操作会清空所有的历史记录\n要继续吗？"));
    QCOMPARE(asked_[0].caption, U("警告"));
    QCOMPARE(asked_[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(Items(names), QStringList({"a*", "b*"}));
    QCOMPARE(folders->currentText(), QStringLiteral("/typed"));

    answers_ = {QMessageBox::Yes};
    // Yes now applies to the second question, which comes from the menu item instead of the
    // button.
    Item("CleanHistory1")->trigger();
    QCOMPARE(asked_.size(), std::size_t{2});
    for (QComboBox* box : {names, folders}) {
      QCOMPARE(box->count(), 0);
      QCOMPARE(box->currentText(), QString());
    }
    // The next exit writes all twenty history keys empty.
    CloseWindow();
    const QByteArray ini = ReadIni();
    for (int i = 0; i < 10; ++i) {
      QVERIFY(ini.contains(QStringLiteral("\nLastFile%1=\n").arg(i).toLatin1()));
      QVERIFY(ini.contains(QStringLiteral("\nLastDir%1=\n").arg(i).toLatin1()));
    }
  }

  // --- Settings ---

  void firstStartWithoutAFileUsesDefaultsAndWritesEveryKey() {
    OpenWindow();
    // The list view is cast to its own class to reach GridLines(), and the menu's checked items
    // must agree with it.
    QVERIFY(!static_cast<TResultListView*>(List())->GridLines());
    QVERIFY(!Item("ShowGridLines1")->isChecked());
    QVERIFY(!Item("GridLines1")->isChecked());
    QVERIFY(Item("SearchSub")->isChecked());
    QVERIFY(Item("ShowTool1")->isChecked());
    QVERIFY(!Find<QToolBar>("Toolbar")->isHidden());
    QVERIFY(!Find<QToolBar>("RzToolbar3")->isHidden());
    QVERIFY(Item("ShowStatusBar1")->isChecked());
    QVERIFY(!Find<QStatusBar>("StatusBar")->isHidden());
    QCOMPARE(Box("FileTypeComboBox")->currentText(), U("ZIP"));
    QCOMPARE(Box("SearchTargetComboBox")->currentText(), U("文件"));
    for (const char* name : {"FileNameComboBox", "PathNameComboBox"}) {
      QCOMPARE(Box(name)->count(), 0);
      QCOMPARE(Box(name)->currentText(), QString());
    }
    // Until the window is destroyed, only defaults have been read and nothing has been written.
    QVERIFY(!QFile::exists(IniPath()));  // nothing is written before the end
    CloseWindow();
    // Worked output: with no file to follow, the saved file has one section with LF line endings.
    // All history keys come first, then the remaining keys in a fixed order.
    QByteArray expected = "[Orvalen]\n";
    for (int i = 0; i < 10; ++i) expected += "LastFile" + QByteArray::number(i) + "=\n";
    for (int i = 0; i < 10; ++i) expected += "LastDir" + QByteArray::number(i) + "=\n";
    expected +=
        "GridLines=0\nSearchSubdirectories=1\nFileType=0\nSearchTarget=0\nToolBar=1\n"
        "StatusBar=1\nRegularExpression=0\nMatchFullPath=0\nSearchNestedArchives=0\n"
        "NestedArchiveDepth=1\nNestedArchiveLimitMB=256\nUseIndex=0\nShowEntrySize=1\n"
        "ShowEntryModified=1\nNameEncoding=auto\nLanguage=0\n";
    QCOMPARE(ReadIni(), expected);
    QVERIFY(asked_.empty());
  }

  void nestedDepthAndLimitOutOfRangeAreBroughtIntoRange() {
    // Both values lie outside their ranges and are read back clamped: 99 gives 8 and -5 gives 1.
    WriteIni("[Orvalen]\nNestedArchiveDepth=99\nNestedArchiveLimitMB=-5\n");
    OpenWindow();
    CloseWindow();
    const QByteArray ini = ReadIni();
    QVERIFY2(ini.contains("NestedArchiveDepth=8\n"), ini.constData());
    QVERIFY2(ini.contains("NestedArchiveLimitMB=1\n"), ini.constData());
  }

  void everyKeyRoundTripsAndTheUsersLinesSurvive() {
    // Line endings, the user's notes, other sections and the unknown key Extra must all survive
    // the rewrite. Only the values of the known keys change.
    QByteArray file =
        "; my own notes\r\n[Mine]\r\nkey = value\r\n\r\n[Orvalen]\r\nExtra=keep me\r\n"
        "GridLines=1\r\nSearchSubdirectories=0\r\nFileType=3\r\nSearchTarget=1\r\n"
        "ToolBar=0\r\nStatusBar=0\r\nRegularExpression=1\r\nMatchFullPath=0\r\n"
        "SearchNestedArchives=1\r\nNestedArchiveDepth=3\r\nNestedArchiveLimitMB=64\r\n"
        "UseIndex=0\r\nNameEncoding=KOI8-R\r\nLanguage=1\r\n";
    for (int i = 0; i < 10; ++i) {
      file += "LastFile" + QByteArray::number(i) + "=pattern" + QByteArray::number(i) + "*\r\n";
      file += "LastDir" + QByteArray::number(i) + "=/data/" + QByteArray::number(i) + "\r\n";
    }
    file += "[After]\r\nalso=kept\r\n";
    WriteIni(file);
    OpenWindow();
    QVERIFY(static_cast<TResultListView*>(List())->GridLines());
    QVERIFY(Item("ShowGridLines1")->isChecked());
    QVERIFY(Item("GridLines1")->isChecked());
    QVERIFY(!Item("SearchSub")->isChecked());
    QVERIFY(!Item("ShowTool1")->isChecked());
    QVERIFY(Find<QToolBar>("Toolbar")->isHidden());
    QVERIFY(Find<QToolBar>("RzToolbar3")->isHidden());
    // ToolBar=0 hides Toolbar and RzToolbar3, but RzToolbar1 stays visible.
    QVERIFY(!Find<QToolBar>("RzToolbar1")->isHidden());
    QVERIFY(!Item("ShowStatusBar1")->isChecked());
    QVERIFY(Find<QStatusBar>("StatusBar")->isHidden());
    QCOMPARE(Box("FileTypeComboBox")->currentText(), U("CAB"));
    // Language=1 makes the texts English, which is why the target selector reads "folders".
    QCOMPARE(Box("SearchTargetComboBox")->currentText(), QStringLiteral("folders"));
    QVERIFY(Item("LanguageEnglish1")->isChecked());
    QVERIFY(Item("NameEncodingKOI8R")->isChecked());
    QVERIFY(Item("SearchRegex")->isChecked());
    QVERIFY(!Item("SearchFullPath")->isChecked());
    QVERIFY(Item("SearchNested")->isChecked());
    QVERIFY(!Item("SearchIndex")->isChecked());
    QStringList patterns, folders;
    for (int i = 0; i < 10; ++i) {
      patterns << QStringLiteral("pattern%1*").arg(i);
      folders << QStringLiteral("/data/%1").arg(i);
    }
    QCOMPARE(Items(Box("FileNameComboBox")), patterns);
    QCOMPARE(Box("FileNameComboBox")->currentText(), QString());
    QCOMPARE(Items(Box("PathNameComboBox")), folders);
    // The folder box shows its first history item as its text, while the pattern box starts empty.
    QCOMPARE(Box("PathNameComboBox")->currentText(), QStringLiteral("/data/0"));

    // Change every key through the window.
    Button("GridLines")->click();
    Item("SearchSub")->trigger();
    Item("ShowTool1")->trigger();
    Item("ShowStatusBar1")->trigger();
    Box("FileTypeComboBox")->setCurrentIndex(1);
    Box("SearchTargetComboBox")->setCurrentIndex(0);
    Item("NameEncodingCP866")->trigger();
    Item("SearchRegex")->trigger();
    Item("SearchFullPath")->trigger();
    Item("SearchNested")->trigger();
    Item("SearchIndex")->trigger();
    Item("LanguageChinese1")->trigger();
    // Worked history: dropping pattern9 and putting 新* first gives LastFile0=新* and
    // LastFile1..9=pattern0..8. Dropping /data/0 leaves nine folders, so LastDir9 is empty. The
    // typed folder that was never searched is not saved.
    Box("FileNameComboBox")->removeItem(9);
    Box("FileNameComboBox")->insertItem(0, U("新*"));
    Box("PathNameComboBox")->removeItem(0);
    Box("PathNameComboBox")->setEditText(QStringLiteral("/never/searched"));
    CloseWindow();

    // Each known key is rewritten on its own line, so the history keys keep their interleaved
    // order. The two keys the file lacked (ShowEntrySize, ShowEntryModified) are added at the end
    // of [Orvalen], before [After].
    QByteArray expected =
        "; my own notes\r\n[Mine]\r\nkey = value\r\n\r\n[Orvalen]\r\nExtra=keep me\r\n"
        "GridLines=0\r\nSearchSubdirectories=1\r\nFileType=1\r\nSearchTarget=0\r\n"
        "ToolBar=1\r\nStatusBar=1\r\nRegularExpression=0\r\nMatchFullPath=1\r\n"
        "SearchNestedArchives=0\r\nNestedArchiveDepth=3\r\nNestedArchiveLimitMB=64\r\n"
        "UseIndex=1\r\nNameEncoding=CP866\r\nLanguage=0\r\n";
    for (int i = 0; i < 10; ++i) {
      expected += "LastFile" + QByteArray::number(i) + "=" +
                  (i == 0 ? U("新*").toUtf8() : "pattern" + QByteArray::number(i - 1) + "*") +
                  "\r\n";
      expected += "LastDir" + QByteArray::number(i) + "=" +
                  (i < 9 ? "/data/" + QByteArray::number(i + 1) : QByteArray()) + "\r\n";
    }
    expected += "ShowEntrySize=1\r\nShowEntryModified=1\r\n[After]\r\nalso=kept\r\n";
    QCOMPARE(ReadIni(), expected);

    // And back again.
    OpenWindow();
    QCOMPARE(Box("FileNameComboBox")->itemText(0), U("新*"));
    // Nine folders come back, and the first of them, /data/1, is the box's text.
    QCOMPARE(Box("PathNameComboBox")->count(), 9);
    QCOMPARE(Box("PathNameComboBox")->currentText(), QStringLiteral("/data/1"));
    // FileType=1 is read back as RAR.
    QCOMPARE(Box("FileTypeComboBox")->currentText(), U("RAR"));
    QVERIFY(Item("ShowTool1")->isChecked());
    QVERIFY(Item("NameEncodingCP866")->isChecked());
    QVERIFY(!Item("SearchRegex")->isChecked());
    QVERIFY(Item("SearchFullPath")->isChecked());
    QVERIFY(Item("SearchIndex")->isChecked());
  }

  // NameEncoding holds "auto" or a code page's name in any case; a page iconv knows that the
  // menu does not list gets an item of its own; anything else reads as auto.
  void nameEncodingIsReadInEveryForm_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("checkedItem");
    QTest::addColumn<QByteArray>("written");
    // A missing key also reads as auto.
    QTest::newRow("missing") << QByteArray() << "NameEncodingAuto1" << QByteArray("auto");
    QTest::newRow("auto in capitals")
        << QByteArray("NameEncoding=AUTO") << "NameEncodingAuto1" << QByteArray("auto");
    QTest::newRow("a listed page in lower case")
        << QByteArray("NameEncoding=cp866") << "NameEncodingCP866" << QByteArray("CP866");
    QTest::newRow("a page the menu does not list")
        << QByteArray("NameEncoding=CP1125") << "NameEncodingCP1125" << QByteArray("CP1125");
    QTest::newRow("no such page") << QByteArray("NameEncoding=no-such-page") << "NameEncodingAuto1"
                                  << QByteArray("auto");
  }

  void nameEncodingIsReadInEveryForm() {
    QFETCH(QByteArray, line);
    QFETCH(QString, checkedItem);
    QFETCH(QByteArray, written);
    // The settings file holds only this one line, or only the header for the "missing" row.
    WriteIni("[Orvalen]\n" + line + "\n");
    OpenWindow();
    QAction* checked = Item(checkedItem.toLatin1().constData());
    QVERIFY(checked != nullptr);
    QVERIFY(checked->isChecked());
    int checkedCount = 0;
    // The encoding menu behaves as a set of choices: exactly one item is checked, even when an
    // item had to be added for the page.
    for (QAction* item : Find<QMenu>("NameEncoding1")->actions()) {
      checkedCount += item->isChecked() ? 1 : 0;
    }
    QCOMPARE(checkedCount, 1);
    CloseWindow();
    // The key is written in its canonical form: "auto" or the page name in capitals.
    QVERIFY(ReadIni().contains("\nNameEncoding=" + written + "\n"));
  }

  void invalidValuesGiveTheDefault_data() {
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<bool>("gridLines");
    QTest::addColumn<bool>("subfolders");
    QTest::addColumn<int>("fileType");
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("toolbars");
    // Worked rows: words are not numbers and give the defaults, which are grid lines off,
    // subfolders on, the first item and toolbars on. Any non-zero number reads as on, even -1.
    QTest::newRow("words") << QByteArray("GridLines=yes\nSearchSubdirectories=no\nToolBar=off")
                           << false << true << 0 << 0 << true;
    QTest::newRow("any non-zero number is on")
        << QByteArray("GridLines=2\nSearchSubdirectories=0\nToolBar=-1") << true << false << 0 << 0
        << true;
    // 0x, 0X and $ prefixes are read as hexadecimal, so FileType=0x2 selects item 2.
    QTest::newRow("hex forms") << QByteArray("FileType=0x2\nSearchTarget=$1\nGridLines=0X1") << true
                               << true << 2 << 1 << true;
    QTest::newRow("dollar and blanks")
        << QByteArray("FileType=  $1\nSearchTarget=  1") << false << true << 1 << 1 << true;
    // A number outside a selector's list leaves the selector with no selection, index -1.
    QTest::newRow("outside the lists: no selection")
        << QByteArray("FileType=14\nSearchTarget=-1") << false << true << -1 << -1 << true;
    // An empty value, or a value beyond 32 bits, reads as the default and not as a wrapped number.
    QTest::newRow("empty and beyond 32 bits")
        << QByteArray("FileType=\nSearchTarget=4294967296\nToolBar=99999999999\nGridLines=")
        << false << true << 0 << 0 << true;
    // Trailing characters make the whole value invalid, including "0 1".
    QTest::newRow("trailing junk")
        << QByteArray("FileType=2x\nSearchSubdirectories=0 1") << false << true << 0 << 0 << true;
  }

  void invalidValuesGiveTheDefault() {
    QFETCH(QByteArray, lines);
    QFETCH(bool, gridLines);
    QFETCH(bool, subfolders);
    QFETCH(int, fileType);
    QFETCH(int, target);
    QFETCH(bool, toolbars);
    WriteIni("[Orvalen]\n" + lines + "\n");
    OpenWindow();
    QCOMPARE(static_cast<TResultListView*>(List())->GridLines(), gridLines);
    QCOMPARE(Item("GridLines1")->isChecked(), gridLines);
    QCOMPARE(Item("SearchSub")->isChecked(), subfolders);
    QCOMPARE(Box("FileTypeComboBox")->currentIndex(), fileType);
    QCOMPARE(Box("SearchTargetComboBox")->currentIndex(), target);
    QCOMPARE(Item("ShowTool1")->isChecked(), toolbars);
    CloseWindow();
    // A selector with no selection is written as -1.
    const QByteArray ini = ReadIni();
    // The exact index, -1 included, is written back.
    QVERIFY(ini.contains("\nFileType=" + QByteArray::number(fileType) + "\n"));
    QVERIFY(ini.contains("\nSearchTarget=" + QByteArray::number(target) + "\n"));
    QVERIFY(asked_.empty());
  }

  // The four kinds a settings file names as 0 to 3 keep their numbers; the kinds added since
  // follow them, and "all kinds", last in the selector, keeps the 8 it was written as before LZH,
  // CPIO, XAR, RPM and DEB came after it. Each comes back as the number it was read as.
  void fileTypeSelectsTheKindOfItsNumber_data() {
    QTest::addColumn<int>("fileType");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("shown");
    const QStringList kinds = {"ZIP",      "RAR",     "ACE", "CAB",  "7Z",  "TAR", "ISO",
                               U("ZIP类"), U("全部"), "LZH", "CPIO", "XAR", "RPM", "DEB"};
    for (int i = 0; i < kinds.size(); ++i) {
      // Worked mapping: numbers 0 to 7 select the same item. 8 selects item 13, the last one,
      // "全部". 9 to 13 select items 8 to 12, so FileType=9 shows LZH at index 8.
      QTest::addRow("FileType=%d", i) << i << (i < 8 ? i : i == 8 ? 13 : i - 1) << kinds[i];
    }
  }

  void fileTypeSelectsTheKindOfItsNumber() {
    QFETCH(int, fileType);
    QFETCH(int, item);
    QFETCH(QString, shown);
    WriteIni("[Orvalen]\nFileType=" + QByteArray::number(fileType) + "\n");
    OpenWindow();
    QCOMPARE(Box("FileTypeComboBox")->currentIndex(), item);
    QCOMPARE(Box("FileTypeComboBox")->currentText(), shown);
    CloseWindow();
    // Each number is written back as the number it was read as, not as the index of its item.
    QVERIFY(ReadIni().contains("\nFileType=" + QByteArray::number(fileType) + "\n"));
  }

  void historyKeysCloseUpAndLongTextsAreCut() {
    const QByteArray longText(1100, 'q');
    // Empty history keys are skipped and later keys close up: LastDir1 becomes the only folder,
    // and LastFile3 and LastFile7 become the first two patterns.
    WriteIni("[Orvalen]\nLastDir0=\nLastDir1=/data\nLastFile0=\nLastFile3=" + longText +
             "\nLastFile7=x*\n");
    OpenWindow();
    QCOMPARE(Items(Box("PathNameComboBox")), QStringList({"/data"}));
    QCOMPARE(Box("PathNameComboBox")->currentText(), QStringLiteral("/data"));
    // 1100 characters are cut to their first 1023.
    QCOMPARE(Items(Box("FileNameComboBox")),
             QStringList({QString::fromLatin1(longText.left(1023)), "x*"}));
  }

  void twelveSearchesKeepTheTenMostRecent() {
    OpenWindow();
    QTemporaryDir tree;
    for (int i = 1; i <= 12; ++i) {
      const QString folder = tree.filePath(QStringLiteral("f%1").arg(i));
      QVERIFY(QDir().mkpath(folder));
      // Each search adds its pattern and folder to the front of the histories.
      Search(QStringLiteral("p%1*").arg(i), folder);
    }
    QCOMPARE(Box("FileNameComboBox")->count(), 12);  // no limit while the program runs
    CloseWindow();
    const QByteArray ini = ReadIni();
    for (int i = 0; i < 10; ++i) {
      // Newest first: LastFile0 is p12* and LastFile9 is p3*, and the folders match the same way.
      QVERIFY(ini.contains(QStringLiteral("\nLastFile%1=p%2*\n").arg(i).arg(12 - i).toUtf8()));
      QVERIFY(ini.contains(QStringLiteral("\nLastDir%1=%2\n")
                               .arg(i)
                               .arg(tree.filePath(QStringLiteral("f%1").arg(12 - i)))
                               .toUtf8()));
    }
    QVERIFY(!ini.contains("=p2*"));
    // The asterisk stops "=p1*" from matching inside "=p12*".
    QVERIFY(!ini.contains("=p1*"));
  }

  void garbageOrHugeSettingsFilesDoNoHarm_data() {
    QTest::addColumn<QByteArray>("bytes");
    QByteArray garbage;
    // 64 KiB of bytes made by a fixed formula, so every run reads the same garbage.
    for (int i = 0; i < 65536; ++i) garbage += static_cast<char>((i * 7919 + i / 13) % 256);
    QTest::newRow("garbage bytes") << garbage;
    QTest::newRow("one huge line") << QByteArray(4 * 1024 * 1024, '[');
    QTest::newRow("huge value") << "[Orvalen]\nLastDir0=" + QByteArray(3 * 1024 * 1024, 'z');
  }

  void garbageOrHugeSettingsFilesDoNoHarm() {
    QFETCH(QByteArray, bytes);
    WriteIni(bytes);
    OpenWindow();
    // Whatever is read from such a file gives at most one folder.
    QVERIFY(Box("PathNameComboBox")->count() <= 1);
    Box("FileNameComboBox")->addItem(QStringLiteral("mine*"));
    CloseWindow();
    QVERIFY(asked_.empty());
    const QByteArray saved = ReadIni();
    // The saved file must start with the original's first line, which is the whole input when it
    // has no newline. The bytes the program could not read are kept and not replaced.
    QVERIFY(
        saved.startsWith(bytes.left(bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n'))));
    OpenWindow();
    // The file saved over the odd content can still be read, and the new history comes back.
    QCOMPARE(Box("FileNameComboBox")->itemText(0), QStringLiteral("mine*"));
  }

  void oversizedFileIsNeitherReadNorOverwritten() {
    QByteArray huge = "[Orvalen]\nGridLines=1\n";
    // The header plus kMaxFileBytes more bytes is over the limit, so the GridLines=1 line in it
    // must not be applied.
    huge += QByteArray(static_cast<qsizetype>(TSettingsFile::kMaxFileBytes), 'x');
    WriteIni(huge);
    OpenWindow();
    QVERIFY(!static_cast<TResultListView*>(List())->GridLines());
    CloseWindow();
    // The file keeps its size, and the one message names the file that could not be written.
    QCOMPARE(QFileInfo(IniPath()).size(), huge.size());
    QCOMPARE(asked_.size(), std::size_t{1});
    QVERIFY(asked_[0].text.startsWith("Unable to write to " + IniPath()));
  }

  void failedWriteIsReportedOnceNamingTheFile() {
    QTemporaryDir place;
    const QString folder = place.filePath("program");
    QVERIFY(QDir().mkpath(folder));
    qputenv("ORVALEN_SETTINGS_DIR", QFile::encodeName(folder));
    OpenWindow();
    // The folder goes away and a file takes its name: nothing can be written there now.
    QVERIFY(QDir(folder).removeRecursively());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CloseWindow();
    QCOMPARE(asked_.size(), std::size_t{1});
    QVERIFY(asked_[0].text.startsWith(QStringLiteral("Unable to write to ") + folder +
                                      QStringLiteral("/Orvalen.ini")));
    // The report is a notice with only an Ok button.
    QCOMPARE(asked_[0].buttons, QMessageBox::Ok);
  }

  void byteOrderMarkIsReadPastAndKept() {
    const QByteArray bom = "\xEF\xBB\xBF";
    // The mark comes before the section header, yet the header and its keys are still read.
    // FileType=2 selects ACE.
    WriteIni(bom + "[Orvalen]\r\nGridLines=1\r\nLastDir0=/data\r\nFileType=2\r\n");
    OpenWindow();
    QVERIFY(static_cast<TResultListView*>(List())->GridLines());
    QCOMPARE(Box("PathNameComboBox")->currentText(), QStringLiteral("/data"));
    QCOMPARE(Box("FileTypeComboBox")->currentText(), U("ACE"));
    CloseWindow();
    const QByteArray saved = ReadIni();
    QVERIFY(saved.startsWith(bom + "[Orvalen]\r\n"));
    // Reading past the mark found the section, so the save updates it instead of adding a section
    // of defaults.
    QCOMPARE(saved.count("[Orvalen]"), 1);  // no second section of defaults
    QVERIFY(saved.contains("\r\nGridLines=1\r\n"));
    QVERIFY(saved.contains("\r\nLastDir0=/data\r\n"));
  }

  void readOnlySettingsFileIsLeftAloneWithOneMessage() {
    const QByteArray before = "[Orvalen]\nGridLines=1\n";
    WriteIni(before);
    QVERIFY(
        QFile::setPermissions(IniPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    OpenWindow();
    // A change that would need a save.
    Button("GridLines")->click();
    CloseWindow();
    QCOMPARE(ReadIni(), before);
    // Saving must not make the file writable.
    QVERIFY(!QFileInfo(IniPath()).permissions().testFlag(QFile::WriteOwner));
    QCOMPARE(asked_.size(), std::size_t{1});
    QVERIFY(asked_[0].text.startsWith(QStringLiteral("Unable to write to ") + IniPath()));
    QVERIFY(asked_[0].text.contains(U("只读")));
    // Gives write permission back before the next test.
    QFile::setPermissions(IniPath(), QFile::ReadOwner | QFile::WriteOwner);
  }

  void linkedSettingsFileIsWrittenThroughAndStaleTemporariesGo() {
    QTemporaryDir dotfiles;
    const QString real = dotfiles.filePath("Orvalen.ini");
    QFile file(real);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Orvalen]\nGridLines=0\n");
    file.close();
    QVERIFY(QFile::link(real, IniPath()));
    // Left beside the real file by a save that was killed before its rename, long ago.
    const QString stale = real + QStringLiteral(".k1LL3d");
    QFile leftover(stale);
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.write("[Orvalen]\nGridLi");
    leftover.flush();
    QVERIFY(leftover.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                 QFileDevice::FileModificationTime));
    leftover.close();
    OpenWindow();
    Button("GridLines")->click();
    CloseWindow();
    QVERIFY(asked_.empty());
    // The save wrote through the link into the real file, and the link stayed a link.
    QVERIFY(QFileInfo(IniPath()).isSymLink());
    QFile saved(real);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains("\nGridLines=1\n"));
    QVERIFY(!QFile::exists(stale));
    // Besides removing the stale temporary, the save leaves no temporary of its own in the real
    // file's folder.
    QCOMPARE(QDir(dotfiles.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"Orvalen.ini"}));
    QFile::remove(IniPath());
  }

  void unwritableProgramFolderKeepsSettingsInTheUsersFolder() {
    QTemporaryDir place;
    const QString notAFolder = place.filePath("file");
    QVERIFY(QFile(notAFolder).open(QIODevice::WriteOnly));
    // A folder below a regular file can never be created, so the program folder is unusable.
    qputenv("ORVALEN_SETTINGS_DIR", QFile::encodeName(notAFolder + "/sub"));
    const QString userFile =
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
            .filePath("Orvalen.ini");
    // The per-user location lies inside settingsDir_ because of XDG_CONFIG_HOME.
    QVERIFY(userFile.startsWith(settingsDir_.filePath("config")));
    OpenWindow();
    Item("ShowStatusBar1")->trigger();
    CloseWindow();
    // The fallback happens without a question or message.
    QVERIFY(asked_.empty());
    QFile saved(userFile);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains("\nStatusBar=0\n"));
    OpenWindow();  // read back from there
    QVERIFY(!Item("ShowStatusBar1")->isChecked());
  }

  void fileShippedInAReadOnlyProgramFolderIsReadThenKeptPerUser() {
    QTemporaryDir place;
    const QString program = place.filePath("program");
    QVERIFY(QDir().mkpath(program));
    QFile shipped(QDir(program).filePath("Orvalen.ini"));
    QVERIFY(shipped.open(QIODevice::WriteOnly));
    shipped.write("[Orvalen]\nGridLines=1\n");
    shipped.close();
    const QString user = place.filePath("user");
    // Other users may read and enter both folders. No one else may write them, and the program
    // folder is not writable even by its owner.
    QFile::setPermissions(place.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(program,
                          QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    const QString shippedPath = QDir(program).filePath("Orvalen.ini");
    const QString userPath = QDir(user).filePath("Orvalen.ini");
    // Runs the check as another user and returns its exit status: 0 when the file shipped in the
    // program folder is read and the user's own file is written.
    const int status = test::RunUnprivileged([&] {
      const SettingsLocation location = FindSettingsLocation(program, user);
      return location.readPath == shippedPath && location.writePath == userPath ? 0 : 1;
    });
    // Without such a user the check cannot run. Owner write permission is restored before skipping
    // so the temporary folder can be deleted.
    if (status == test::kNoUnprivilegedUser) {
      QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      QSKIP("cannot drop privileges here");
    }
    // Once the user's own file exists, it is the one read.
    QVERIFY(QDir().mkpath(user));
    // Creates the user's file, empty.
    QVERIFY(QFile(userPath).open(QIODevice::WriteOnly));
    const int later = test::RunUnprivileged([&] {
      const SettingsLocation location = FindSettingsLocation(program, user);
      return location.readPath == userPath && location.writePath == userPath ? 0 : 1;
    });
    // Restored before the QCOMPAREs, because a failing QCOMPARE returns at once and would leave a
    // folder the test could not delete.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(status, 0);
    QCOMPARE(later, 0);
    // A writable program folder holds the file itself.
    const SettingsLocation writable = FindSettingsLocation(program, user);
    QCOMPARE(writable.readPath, shippedPath);
    QCOMPARE(writable.writePath, shippedPath);
  }

  void installedProgramKeepsItsSettingsPerUserEvenWhereItCouldWrite() {
    QTemporaryDir prefix;
    const QString bin = prefix.filePath("bin");
    QVERIFY(QDir().mkpath(bin));
    const QString userPath = prefix.filePath("user/Orvalen.ini");
    const QString binPath = QDir(bin).filePath("Orvalen.ini");
    // Not installed yet: the writable program folder holds the file.
    SettingsLocation location = FindSettingsLocation(bin, prefix.filePath("user"));
    QCOMPARE(location.writePath, binPath);
    // The help file in the installed data folder is what marks the program as installed.
    QVERIFY(QDir().mkpath(InstalledDataFolder(bin)));
    QFile manual(QDir(InstalledDataFolder(bin)).filePath("Orvalen.html"));
    QVERIFY(manual.open(QIODevice::WriteOnly));
    manual.close();
    // Created after the first check, so it cannot affect the not-installed case.
    QFile stray(binPath);  // a file there is neither read nor written once installed
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.close();
    location = FindSettingsLocation(bin, prefix.filePath("user"));
    QCOMPARE(location.readPath, userPath);
    QCOMPARE(location.writePath, userPath);
  }

  // --- Folder chooser ---

  void folderCommandSetsTheBoxTextOnly() {
    OpenWindow();
    QTemporaryDir start;
    QComboBox* folders = Box("PathNameComboBox");
    folders->addItems({"/old/one", "/old/two"});
    folders->setEditText(start.path());
    std::vector<std::pair<QString, QString>> shown;  // title, start folder
    std::optional<QString> answer = QStringLiteral("/chosen/folder");
    // Stands in for the folder dialog: it records the title and start folder, then returns answer,
    // or nothing when cancelled.
    SetFolderDialogAnswerer([&](const QString& title, const QString& startFolder) {
      shown.emplace_back(title, startFolder);
      return answer;
    });
    Button("SelDirButton")->click();
    QCOMPARE(shown.size(), std::size_t{1});
    QCOMPARE(shown[0].first, U("选择一个起始目录"));
    QCOMPARE(shown[0].second, start.path());  // opens where the box points
    QCOMPARE(folders->currentText(), QStringLiteral("/chosen/folder"));
    // The chosen folder only replaces the edit text and is not added to the history.
    QCOMPARE(Items(folders), QStringList({"/old/one", "/old/two"}));

    answer = std::nullopt;  // cancelled
    Button("BtnSelectDirectory")->click();
    // "/chosen/folder" does not exist, so no start folder is passed.
    QCOMPARE(shown[1].second, QString());  // no such folder: the dialog's own start
    QCOMPARE(folders->currentText(), QStringLiteral("/chosen/folder"));

    answer = QStringLiteral("/");
    // The third way of opening the chooser, a menu item.
    Item("SelectFolder1")->trigger();
    QCOMPARE(shown.size(), std::size_t{3});
    QCOMPARE(folders->currentText(), QStringLiteral("/"));
    QCOMPARE(Items(folders), QStringList({"/old/one", "/old/two"}));
  }

  // Qt's own dialogs and buttons speak the window's language.
  void qtsOwnTextsAreChinese() {
    OpenWindow();
    // Without an answerer, the real QMessageBox is shown, so its button texts can be read.
    SetMessageBoxAnswerer({});
    struct Seen {
      QString title, lookIn, folder, choose, cancel;
    } seen;
    // The dialog's modal loop is running when the timer fires. The labels and button box are found
    // by the object names Qt's own widget file dialog gives them.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      seen.title = dialog->windowTitle();
      seen.lookIn = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"))->text();
      seen.folder = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text();
      auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
      seen.choose = buttons->button(QDialogButtonBox::Open)->text();
      seen.cancel = buttons->button(QDialogButtonBox::Cancel)->text();
      dialog->reject();
    });
    Button("SelDirButton")->click();
    QCOMPARE(seen.title, U("选择一个起始目录"));
    QCOMPARE(seen.lookIn, U("查找范围："));
    QCOMPARE(seen.folder, U("目录："));
    QCOMPARE(seen.choose, U("选择(&C)"));
    QCOMPARE(seen.cancel, U("取消"));

    QStringList answers;
    // Reads the warning's title and buttons, then declines, so the histories stay as they were.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box != nullptr);
      answers << box->windowTitle() << box->button(QMessageBox::Yes)->text()
              << box->button(QMessageBox::No)->text();
      box->button(QMessageBox::No)->click();
    });
    Button("BtnClean")->click();
    QCOMPARE(answers, QStringList({U("警告"), U("是(&Y)"), U("否(&N)")}));
  }

  void failureReasonsAreChinese_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("shown");
    // FailureKind values are stored as ints, the type of these QTest columns.
    const auto row = [](const char* name, FailureKind kind, int error, FailureKind cause,
                        const QString& shown) {
      QTest::newRow(name) << static_cast<int>(kind) << error << static_cast<int>(cause) << shown;
    };
    const FailureKind none = FailureKind::kNone;
    row("permission", FailureKind::kSystem, EACCES, none, U("权限被拒绝"));
    row("missing", FailureKind::kSystem, ENOENT, none, U("没有那个文件或目录"));
    row("device", FailureKind::kSystem, EIO, none, U("输入/输出错误"));
    row("not a file", FailureKind::kNotRegularFile, 0, none, U("不是普通文件"));
    row("encrypted", FailureKind::kEncryptedHeaders, 0, none, U("文件头已加密"));
    row("encrypted catalogue", FailureKind::kEncryptedCatalogue, 0, none, U("目录已加密"));
    row("damaged", FailureKind::kDamaged, 0, none, U("文档已损坏"));
    row("catalogue too large", FailureKind::kCatalogueTooLarge, 0, none, U("目录过大"));
    row("inner too large", FailureKind::kInnerTooLarge, 0, none, U("超过嵌套压缩文档的大小上限"));
    row("inner bomb", FailureKind::kInnerBomb, 0, none,
        U("解包后远大于包含它的压缩文档（压缩炸弹？）"));
    row("inner not found", FailureKind::kInnerNotFound, 0, none, U("解包时找不到"));
    // A failed unpack gives its own text, followed after a colon by the text of the failure that
    // caused it.
    row("outer can't be gone through", FailureKind::kInnerUnpackFailed, 0, FailureKind::kDamaged,
        U("无法解包其中的压缩文档：文档已损坏"));
  }

  void failureReasonsAreChinese() {
    QFETCH(int, kind);
    QFETCH(int, error);
    QFETCH(int, cause);
    QFETCH(QString, shown);
    // Only kind, error and cause are set, which are the fields the reason text is expected to
    // depend on.
    Failure failure(static_cast<FailureKind>(kind));
    failure.error = error;
    failure.cause = static_cast<FailureKind>(cause);
    QCOMPARE(FailureReasonText(failure), shown);
  }

  // The reasons of a nested search came in English before: they are the window's own now, and
  // follow a change of language.
  void nestedArchiveFailuresSpeakTheWindowsLanguage() {
    OpenWindow();
    QTemporaryDir tree;
    // An encrypted inner archive can't be read in place, and unpacking it needs its password.
    test::ZipEntry locked("locked.zip", 0x0001);
    // The inner zip is stored compressed, with 100 bytes as its size and 64 bytes of filler as its
    // data.
    locked.method = 8;
    locked.size = 100;
    locked.packed = std::string(64, '\x5A');
    const std::string outer = test::BuildZip({locked, test::StoredEntry("a.txt", "a")});
    QFile file(tree.filePath("outer.zip"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(outer.data(), static_cast<qint64>(outer.size()));
    file.close();
    Box("FileTypeComboBox")->setCurrentIndex(0);
    // trigger() toggles a checkable item, so it is triggered only when the item is not already
    // checked.
    if (!Item("SearchNested")->isChecked()) Item("SearchNested")->trigger();
    Search("*.txt", tree.path());
    // Waits until the failure is listed, in case it arrives after Search returns.
    QTRY_COMPARE(form_->FailedArchives().size(), std::size_t{1});
    // The inner archive is named by the outer archive's path and its own name, joined by two
    // backslashes.
    QVERIFY(form_->FailedArchives()[0].path.endsWith(QStringLiteral("outer.zip\\\\locked.zip")));
    QCOMPARE(form_->FailedArchives()[0].reason, U("已加密"));
    Item("LanguageEnglish1")->trigger();
    // The stored reason is re-rendered in the new language, not kept as the text first shown.
    QCOMPARE(form_->FailedArchives()[0].reason, QStringLiteral("Encrypted"));
    Item("LanguageChinese1")->trigger();
  }

  void failedArchiveListGivesChineseReasons() {
    OpenWindow();
    QTemporaryDir tree;
    test::rar::Rar4Builder locked;
    // A RAR 4 archive made only of a main header with flag 0x0080 and eight raw bytes.
    locked.Main(0x0080).Raw("8bytesal");
    QFile file(tree.filePath("locked.rar"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(locked.Str().data(), static_cast<qint64>(locked.Str().size()));
    file.close();
    // Item 1 is RAR, so the search looks at this file.
    Box("FileTypeComboBox")->setCurrentIndex(1);
    Search("*", tree.path());
    QCOMPARE(form_->FailedArchives().size(), std::size_t{1});
    QCOMPARE(form_->FailedArchives()[0].reason, U("文件头已加密"));
  }

  // --- Help, links, About ---

  void helpWebAndMailHandTheirAddressesToTheDesktop() {
    OpenWindow();
    // The help file beside the test program, as a file address.
    const QUrl help = QUrl::fromLocalFile(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Orvalen.html")));
    Button("HelpButton")->click();
    Item("Contents1")->trigger();
    // F1 in the pattern box is handled only once the window is active, so the test waits for that
    // before pressing it.
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QTest::keyClick(Box("FileNameComboBox"), Qt::Key_F1);
    QCOMPARE(opened_, QList<QUrl>({help, help, help}));
    opened_.clear();

    Button("WebButton")->click();
    Item("OrvalenHomepage1")->trigger();
    Item("SendaEmail1")->trigger();
    // The button and the homepage item hand over the same web address. The mail item hands over a
    // mail address with a subject.
    QCOMPARE(opened_.size(), 3);
    QCOMPARE(opened_[0], QUrl(QStringLiteral("https://orvalen.example.org")));
    QCOMPARE(opened_[1], opened_[0]);
    QCOMPARE(opened_[2].scheme(), QStringLiteral("mailto"));
    QCOMPARE(opened_[2].path(), QStringLiteral("support@orvalen.example.org"));
    QCOMPARE(QUrlQuery(opened_[2]).queryItemValue("subject", QUrl::FullyDecoded),
             QStringLiteral("Orvalen"));
  }

  void helpIsFoundBesideTheProgramOrInItsInstalledDataFolder() {
    QTemporaryDir prefix;
    const QString bin = prefix.filePath("bin");
    const QString data = InstalledDataFolder(bin);
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(QDir().mkpath(data));
    // The two paths must be distinct, so that the cases tell "beside" and "installed" apart.
    QVERIFY(!data.startsWith(bin + "/"));  // the data folder lies beside bin, not in it
    const QString beside = QDir(bin).filePath("Orvalen.html");
    const QString installed = QDir(data).filePath("Orvalen.html");
    const struct {
      const char* name;
      bool besideExists;
      bool installedExists;
      QString expected;
      bool isInstalled;
    } cases[] = {
        {"only beside", true, false, beside, false},
        {"only installed", false, true, installed, true},
        {"both: beside wins", true, true, beside, true},
        {"neither: beside, for the desktop to fail on", false, false, beside, false},
    };
    // Both files are removed and then created as the case says, so no case sees a file left by the
    // one before.
    for (const auto& c : cases) {
      QFile::remove(beside);
      QFile::remove(installed);
      // A QFile that is never opened creates nothing, so only the files the case wants exist.
      for (const auto& [path, exists] :
           {std::pair{beside, c.besideExists}, std::pair{installed, c.installedExists}}) {
        QFile file(path);
        if (exists) QVERIFY(file.open(QIODevice::WriteOnly));
      }
      // HelpFilePath prefers the file beside the program and falls back to it when neither exists.
      // IsInstalledProgram depends only on the installed file.
      QVERIFY2(HelpFilePath(bin) == c.expected, c.name);
      QVERIFY2(IsInstalledProgram(bin) == c.isInstalled, c.name);
    }
  }

  void aboutBoxShowsItsTextsAndLinks() {
    OpenWindow();
    struct Text {
      const char* name;
      const char* parent;
      QString text;
      QPoint at;
    };
    // The version text joins the Chinese label with ORVALEN_VERSION from version.h.
    const QString version = QString::fromUtf8("版本：") + QLatin1String(ORVALEN_VERSION);
    const std::vector<Text> texts = {
        {"NameLabel", "ProductInfo", "Orvalen", {87, 27}},
        {"RzLabel5", "ProductInfo", version, {37, 55}},
        {"RzLabel6", "ContactInfo", U("软件主页："), {31, 32}},
        {"RzURLLabel1", "ContactInfo", "https://orvalen.example.org", {97, 28}},
        {"RzLabel7", "ContactInfo", U("电子邮件："), {30, 60}},
        {"RzURLLabel2", "ContactInfo", "support@orvalen.example.org", {98, 60}},
    };
    // Two rounds: a second opening must show the same box, with the same texts and positions.
    for (int round = 0; round < 2; ++round) {  // the same each time it opens
      WithAboutBox(
          [&] { Button("AboutButton")->click(); },
          [&](TAboutForm* about) {
            QCOMPARE(about->windowTitle(), U("关于 Orvalen"));
            QCOMPARE(about->size(), QSize(439, 283));
            // Equal minimum and maximum sizes keep the box at its fixed size.
            QCOMPARE(about->minimumSize(), about->maximumSize());
            QCOMPARE(about->findChild<QGroupBox*>("ProductInfo")->geometry(),
                     QRect(192, 8, 241, 121));
            QCOMPARE(about->findChild<QGroupBox*>("ContactInfo")->geometry(),
                     QRect(192, 139, 241, 94));
            QCOMPARE(about->findChild<QWidget*>("Bevel1")->geometry(), QRect(5, 8, 176, 260));
            auto* picture = about->findChild<QLabel*>("Image1");
            QCOMPARE(picture->geometry(), QRect(5, 9, 176, 259));
            QVERIFY(!picture->pixmap().isNull());
            for (const Text& t : texts) {
              auto* label = about->findChild<QLabel*>(QString::fromLatin1(t.name));
              QVERIFY2(label != nullptr, t.name);
              QCOMPARE(label->parent()->objectName(), QString::fromLatin1(t.parent));
              QCOMPARE(label->text(), t.text);
              QCOMPARE(label->pos(), t.at);
            }
            QVERIFY(about->findChild<QLabel*>("RzLabel4")->text().endsWith(U("日")));
            QVERIFY(about->findChild<QLabel*>("AuthorLabel")->text().startsWith(U("作者： ")));
            QCOMPARE(about->findChild<QLabel*>("NameLabel")->font().pixelSize(), 14);
            QVERIFY(about->findChild<QLabel*>("RzURLLabel1")->font().underline());
            auto* ok = about->findChild<QPushButton*>("OKButton");
            QCOMPARE(ok->text(), U("确定"));
            QCOMPARE(ok->geometry(), QRect(344, 244, 75, 25));
            // Enter and Esc leave it open.
            QTest::keyClick(about, Qt::Key_Escape);
            QTest::keyClick(about, Qt::Key_Return);
            QVERIFY(about->isVisible());
          });
    }

    WithAboutBox([&] { Item("About1")->trigger(); },
                 [&](TAboutForm* about) {
                   // Clicking a link label hands its address to the desktop while the box stays
                   // open.
                   QTest::mouseClick(about->findChild<QLabel*>("RzURLLabel1"), Qt::LeftButton);
                   QTest::mouseClick(about->findChild<QLabel*>("RzURLLabel2"), Qt::LeftButton);
                 });
    QCOMPARE(opened_.size(), 2);
    QCOMPARE(opened_[0], QUrl(QStringLiteral("https://orvalen.example.org")));
    QCOMPARE(opened_[1].path(), QStringLiteral("support@orvalen.example.org"));
    // The About box's mail link uses its own subject, not the one from the Help menu.
    QCOMPARE(QUrlQuery(opened_[1]).queryItemValue("subject", QUrl::FullyDecoded),
             U("关于《Orvalen》"));
  }

  // --- Exit ---

  void exitWhileIdleClosesWithoutAQuestion() {
    OpenWindow();
    // With no run going, exit hides the window straight away.
    Button("ExitButton")->click();
    QVERIFY(form_->isHidden());
    QVERIFY(asked_.empty());
  }

  void exitDuringARunAsks_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("No: the run goes on") << false;
    QTest::newRow("Yes: the run stops, the window closes") << true;
  }

  void exitDuringARunAsks() {
    QFETCH(bool, yes);
    OpenWindow();
    QTemporaryDir tree;
    // 6 archives of 30 entries give 180 rows when the run completes.
    MakeArchives(tree.filePath("many"), 6, 30);
    // Without a Yes, the recorder answers No and the run goes on.
    if (yes) answers_ = {QMessageBox::Yes};
    OnFirstRows([&] { Item("Exit1")->trigger(); });
    Search("*", tree.path());
    QCOMPARE(asked_.size(), std::size_t{1});
    QCOMPARE(asked_[0].text, QStringLiteral("Are you sure to exit from Orvalen?"));
    QCOMPARE(asked_[0].caption, QStringLiteral("Warning"));
    QCOMPARE(asked_[0].buttons, QMessageBox::Yes | QMessageBox::No);
    // Either way the run is over by the time Search returns.
    QVERIFY(!form_->IsSearchRunning());
    QCOMPARE(form_->isHidden(), yes);
    if (yes) {
      // Yes stopped the run before all 180 rows arrived.
      QVERIFY(Rows().rowCount() < 180);
    } else {
      QCOMPARE(Rows().rowCount(), 180);
      // A second exit, after the run has ended, asks nothing and closes the window.
      Button("ExitButton")->click();  // the run is over: no question
      QCOMPARE(asked_.size(), std::size_t{1});
      QVERIFY(form_->isHidden());
    }
  }

  void closeDuringARunEndsTheProgramAfterTheRunUnwinds() {
    OpenWindow();
    QTemporaryDir tree;
    MakeArchives(tree.filePath("many"), 6, 30);
    // Here the window's closing must end the event loop, which is how the program ends.
    QApplication::setQuitOnLastWindowClosed(true);
    bool runReturned = false;
    bool gaveUp = false;
    OnFirstRows([&] { form_->close(); });
    // The search starts from inside exec(), so the close, the end of the run and the quit all
    // happen in the loop that exec() runs.
    QTimer::singleShot(0, [&] {
      Search("*", tree.path());
      runReturned = true;
    });
    // Quits after 30 seconds, so a close that never ends the program fails instead of hanging.
    QTimer watchdog;  // only against a test that would never end
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [&] {
      gaveUp = true;
      QCoreApplication::quit();
    });
    watchdog.start(30s);
    QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(!gaveUp);
    // Search came back before exec() returned, so the program ended only after the run had
    // unwound.
    QVERIFY(runReturned);
    QVERIFY(asked_.empty());
    QVERIFY(Rows().rowCount() < 180);
    CloseWindow();
    // Saving on destruction stores the run's pattern "*" as the newest history entry.
    QVERIFY(ReadIni().contains("\nLastFile0=*\n"));  // the run's end steps came before the save
  }
};

}  // namespace orvalen

// Generates main, which creates the application object and runs the private slots in the order
// they are declared.
QTEST_MAIN(orvalen::CommandsTest)

#include "commands_test.moc"
