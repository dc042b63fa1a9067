// The result list's added commands, driven by keys, clicks and the controls' names on the
// offscreen platform: the filter band, copying, exporting, dragging, the archive's folder and the
// keys that open the context menu.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#if ORVALEN_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#endif

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "search/rows.h"
#include "tests/support/window_controls.h"
#include "tests/zip_builder.h"
#include "ui/MainUnit.h"
#include "ui/MessageBox.h"
#include "ui/ResultExport.h"
#include "ui/ResultFilter.h"
#include "ui/ResultModel.h"

using namespace std::chrono_literals;

namespace orvalen {

#if ORVALEN_HAVE_DBUS
// Stands in for the desktop's file manager on a private session bus.
class FakeFileManager : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  // Each ShowItems call appends its list of URIs here, in the order the calls arrive.
  QList<QStringList> shown;
  bool failing = false;

 public slots:
  void ShowItems(const QStringList& uris, const QString& /*startupId*/) {
    shown.append(uris);
    // The call is recorded first, then answered with a D-Bus error, so a test can check that the
    // window still asked before it fell back.
    if (failing) sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show"));
  }
};
#endif

namespace {

// Builds a QString from a UTF-8 literal, so the Chinese texts in the expected values compare as
// characters rather than bytes.
QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// One result row: the archive's path and the entry's path inside it, with backslashes between the
// entry's folders.
struct Hit {
  const char* archive;
  const char* entry;
};

// Rows whose texts need care in every output: a comma, quotes, a tab, Chinese.
const Hit kHits[] = {
    {"/d/plain.zip", "readme.txt"},
    {"/d/with, comma.zip", "docs\\say \"hi\".txt"},
    {"/d/中文.zip", "文件夹\\名称,含\"引号\"\t和制表符.txt"},
    {"/d/plain.zip", "src\\Readme\\main.c"},
    {"/d/中文.zip", "说明.TXT"},
};

// Types text into a widget key by key, also characters that no key of a Latin keyboard gives.
void Type(QWidget* widget, const QString& text) {
  // Each character goes out as its own key event with Qt::Key_unknown and the character as the
  // event's text, so the line edit inserts it as typed text. No key code is needed for it.
  for (const QChar c : text) {
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// Calls seen with each child object added to a watched object, as it is added.
class ChildWatcher final : public QObject {
 public:
  // Installs itself as an event filter on the watched object; it is never removed while the
  // watcher lives.
  ChildWatcher(QObject* watched, std::function<void(QObject*)> seen) : seen_(std::move(seen)) {
    watched->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    // The child is reported at ChildAdded, while it may still be under construction, so the
    // callback should only store the pointer. Returning false lets the event go on to the watched
    // object.
    if (event->type() == QEvent::ChildAdded) seen_(static_cast<QChildEvent*>(event)->child());
    return false;
  }

 private:
  std::function<void(QObject*)> seen_;
};

}  // namespace

// Drives the main window through the object names that test::WindowControls finds under Root().
// URLs the window opens land in opened_, and message box texts land in asked_, so nothing reaches
// the desktop.
class ResultListTest : public QObject, public test::WindowControls {
  Q_OBJECT

 public slots:
  // Registered as the URL handler for file, https and mailto in init, so QDesktopServices hands
  // every such URL here.
  void OpenUrl(const QUrl& url) { opened_.append(url); }

 private:
  // Holds the settings the window reads and writes, and the private bus's config file, for the
  // whole test case.
  QTemporaryDir settingsDir_;
  std::unique_ptr<TMainForm> form_;
  // Check the signals of the full row model and of the model the list shows, and report any
  // inconsistency as a QtTest failure.
  std::unique_ptr<QAbstractItemModelTester> rowsTester_;
  std::unique_ptr<QAbstractItemModelTester> shownTester_;
  QList<QUrl> opened_;
  QStringList asked_;
  // Null when dbus-daemon isn't found, which the file manager test takes as the sign to skip.
  std::unique_ptr<QProcess> bus_;
#if ORVALEN_HAVE_DBUS
  FakeFileManager fileManager_;
#endif

  // The window of the current test; Find, Item, Box and Button all search under it.
  QWidget* Root() const override {
    return form_.get();
  }
  QTreeView* List() const {
    return Find<QTreeView>("ResultListView");
  }
  QAbstractItemModel* Shown() const {
    return List()->model();
  }
  // All rows, whatever the filter hides; Shown() is what the list displays in its order.
  ResultListModel& Rows() {
    return form_->ResultRows();
  }
  QLineEdit* FilterEdit() const {
    return Find<QLineEdit>("FilterEdit");
  }

  void OpenWindow() {
    // A fresh window for every test, so rows, sort order, column layout and filter don't carry
    // over from one test to the next.
    form_ = std::make_unique<TMainForm>();
    form_->SetPumpInterval(0ms);
    // The testers watch models the form owns, so cleanup must drop them before the form.
    rowsTester_ = std::make_unique<QAbstractItemModelTester>(
        &form_->ResultRows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    shownTester_ = std::make_unique<QAbstractItemModelTester>(
        &form_->ShownRows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    form_->show();
    // Key clicks and focus checks need a window that is exposed and active; the test fails here if
    // it never becomes so.
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }

  // Adds the five kHits rows, one shared ArchiveRecord per distinct archive path.
  void AddHits() {
    std::map<std::string, std::shared_ptr<ArchiveRecord>> archives;
    std::int64_t modified = 1027000000;
    for (const Hit& hit : kHits) {
      // operator[] inserts the path before the record is made, so archives.size() already counts
      // it. The size comes out as 1536 for plain.zip ("1.5 KB"), 3072 for the comma archive and
      // 4608 for 中文.zip ("4.5 KB").
      auto& archive = archives[hit.archive];
      if (!archive) {
        // Each new archive is dated 86400 seconds after the one before it.
        archive = std::make_shared<ArchiveRecord>(
            ArchiveRecord{hit.archive, modified += 86400, 0, 1536 * archives.size(), {}});
      }
      Rows().AddRow(archive, hit.entry, form_->TypeIcons().TypeIconIndex(".txt"));
    }
    // Rows are only counted and shown once flushed, so the checks that follow see all five.
    Rows().FlushPendingRows();
  }

  // The Name texts of the rows the list shows, top to bottom.
  QStringList ShownNames() const {
    QStringList names;
    for (int r = 0; r < Shown()->rowCount(); ++r) names << Shown()->index(r, 0).data().toString();
    return names;
  }
  int ShownRowNamed(const QString& name) const {
    // -1 when no shown row has that name.
    return static_cast<int>(ShownNames().indexOf(name));
  }

  // A click on a row as the pointer gives it, with keys held.
  void ClickRow(int row, Qt::KeyboardModifiers keys = {}) {
    // Aims at the centre of the row's first cell, in the viewport's coordinates, where a real
    // pointer would press.
    const QRect cell = List()->visualRect(Shown()->index(row, 0));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, keys, cell.center());
  }
  QList<int> SelectedPlaces() const {
    QList<int> places;
    for (const QModelIndex& index : List()->selectionModel()->selectedRows()) {
      places << index.row();
    }
    // selectedRows() comes back in no fixed order, so the places are sorted before they are
    // compared.
    std::sort(places.begin(), places.end());
    return places;
  }

  // The rows of a CSV file as Python's csv module reads them, or the objects of a JSON-lines
  // file as its json module reads them, handed back as JSON.
  static QJsonArray ReadBackWithPython(const QString& path, bool csv) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // An empty array is returned when python3 is missing, when the script exits with an error, or
    // when it runs past 30 seconds, so size checks on the result then fail.
    if (python.isEmpty()) return {};
    // utf-8-sig drops a leading BOM, and strict=True makes badly quoted CSV raise, which exits
    // non-zero. The JSON form reads one object per line.
    const char* script = csv ? "import csv, json, sys\n"
                               "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                               "    print(json.dumps(list(csv.reader(f, strict=True))))\n"
                             : "import json, sys\n"
                               "with open(sys.argv[1], encoding='utf-8') as f:\n"
                               "    print(json.dumps([json.loads(l) for l in f]))\n";
    QProcess process;
    process.start(python, {QStringLiteral("-c"), QString::fromLatin1(script), path});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
      qWarning("%s", process.readAllStandardError().constData());
      return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).array();
  }

  // Starts a message bus of our own, with no services of the desktop, as the session bus.
  void StartPrivateBus() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // Without the daemon the address set in initTestCase stays in force, and connections fail
    // instead of reaching a real session bus.
    if (daemon.isEmpty()) return;
    const QString config = settingsDir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A session-type bus on a socket under /tmp that lets any client own any name and send to
    // anyone, so the fake file manager can register freely.
    file.write(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
        "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
        "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
        "</busconfig>\n");
    file.close();
    bus_ = std::make_unique<QProcess>();
    bus_->start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                         QStringLiteral("--print-address")});
    QVERIFY(bus_->waitForStarted());
    QByteArray address;
    // --print-address writes the address as one line; output is gathered until a newline arrives
    // or 10 seconds pass with nothing read.
    while (!address.contains('\n') && bus_->waitForReadyRead(10000)) {
      address += bus_->readAllStandardOutput();
    }
    // Set before any test connects, so the window and the fake file manager find this bus as the
    // session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.trimmed());
  }

 private slots:
  void initTestCase() {
    // Each test destroys its window; without this, closing the last window could quit the
    // application in the middle of the run.
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(settingsDir_.isValid());
    qputenv("ORVALEN_SETTINGS_DIR", QFile::encodeName(settingsDir_.path()));
    // Never the desktop's own session bus: a private one, or none at all.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvalen-test-bus");
    // Setting ORVALEN_TEST_NO_SESSION_BUS keeps the unreachable address, so no bus is started at
    // all.
    if (qEnvironmentVariableIsEmpty("ORVALEN_TEST_NO_SESSION_BUS")) StartPrivateBus();
  }

  void cleanupTestCase() {
    if (bus_) {
      // The daemon runs with --nofork, so killing the child process ends the bus.
      bus_->kill();
      bus_->waitForFinished();
    }
  }

  void init() {
    opened_.clear();
    asked_.clear();
    for (const char* scheme : {"file", "https", "mailto"}) {
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "OpenUrl");
    }
    // Every message box is answered Ok at once, and its text is kept so a test can check what it
    // said.
    SetMessageBoxAnswerer(
        [this](const QString& text, const QString&, QMessageBox::StandardButtons) {
          asked_ << text;
          return QMessageBox::Ok;
        });
    OpenWindow();
  }

  void cleanup() {
    // The testers go first because they point at models the form owns. The answerers and URL
    // handlers are reset so nothing from this test reaches the next one.
    shownTester_.reset();
    rowsTester_.reset();
    form_.reset();
    SetMessageBoxAnswerer({});
    SetExportDialogAnswerer({});
    for (const char* scheme : {"file", "https", "mailto"}) {
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
  }

  // --- The filter ---

  // What the filter lets through, against the rule written plainly: the text, ASCII letters in
  // either case, inside the Name text or inside the PathInArchive text.
  void filterTextMatchesNameOrPathInArchiveOnly() {
    // Each case gives a filter text, an entry path and whether the row with that entry should be
    // shown.
    const struct {
      const char* text;
      const char* entry;
      bool shown;
    } cases[] = {
        {"", "a.txt", true},
        {"zulu", "docs\\Zulu\\中文.txt", true},
        {"中文", "docs\\Zulu\\中文.txt", true},
        {"TXT", "docs\\Zulu\\中文.txt", true},
        {"zulu\\中", "docs\\Zulu\\中文.txt", false},  // across folder and name: in neither
        {"docs\\zulu\\", "docs\\Zulu\\中文.txt", true},
        {"\\DOCS", "docs\\Zulu\\中文.txt", true},  // PathInArchive starts with "\"
        {"\\中文", "docs\\Zulu\\中文.txt", false},
        {"\\", "readme.txt", true},
        {"\\readme", "readme.txt", false},
        {"z", "readme.txt", false},
        {"readme.txt!", "readme.txt", false},
        {"\xc3\xa4", "\xc3\x84.txt", false},  // only A-Z fold
        {"c", "a:b\\c", true},
    };
    for (const auto& c : cases) {
      // Shows is called on the entry path alone, so the archive's path plays no part in these
      // cases.
      QVERIFY2(RowFilterText(c.text).Shows(c.entry) == c.shown, c.text);
    }
    // Many random texts and entries over a small alphabet, against the plain rule.
    std::mt19937 random(7);
    const std::string alphabet = "aAbB\\:.";
    // A text of 0 to most characters drawn from the alphabet.
    const auto make = [&](std::size_t most) {
      std::string s;
      for (std::size_t n = random() % (most + 1); n > 0; --n)
        s += alphabet[random() % alphabet.size()];
      return s;
    };
    const auto lowered = [](std::string s) {
      // Adds 32 to A to Z only, leaving every other byte as it is, which is the plain rule's fold.
      for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      return s;
    };
    for (int i = 0; i < 20000; ++i) {
      const std::string text = make(3);
      const std::string entry = make(8);
      // find_last_of gives npos when there is no separator, and npos + 1 wraps to 0. For "a:b\c",
      // split is 4, the name is "c" and the path is "\a:b\".
      const std::size_t split = entry.find_last_of("\\:") + 1;  // 0 when there is none
      const std::string name = lowered(entry.substr(split));
      // The leading "\" is why a text like "\DOCS" matches "docs\Zulu\中文.txt", while "\readme"
      // finds nothing in "readme.txt", whose path is just "\".
      const std::string path = "\\" + lowered(entry.substr(0, split));
      const bool expected = name.find(lowered(text)) != std::string::npos ||
                            path.find(lowered(text)) != std::string::npos;
      QVERIFY2(RowFilterText(text).Shows(entry) == expected, (text + " in " + entry).c_str());
    }
  }

  void filterShowsTheRightRowsAndClears() {
    AddHits();
    // The bar stays hidden until the filter is asked for.
    QVERIFY(Find<QToolBar>("FilterBar")->isHidden());  // the described window until asked
    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(Find<QToolBar>("FilterBar")->isVisible());
    QCOMPARE(QApplication::focusWidget(), FilterEdit());

    QTest::keyClicks(FilterEdit(), QStringLiteral("READ"));
    // "READ" matches readme.txt by its name, and main.c through its folder "\src\Readme\".
    QCOMPARE(ShownNames(), QStringList({"readme.txt", "main.c"}));  // by name, by folder
    QCOMPARE(Find<QLabel>("FilterCountLabel")->text(), U("显示 2 / 5 个结果"));
    QVERIFY(Find<QLabel>("FilterCountLabel")->isVisible());
    FilterEdit()->clear();
    // Only the archive path contains these characters, so no row is shown and the label counts 0
    // of 5.
    Type(FilterEdit(), U("中文"));  // the archive's name is not looked at
    QCOMPARE(ShownNames(), QStringList());
    QCOMPARE(Find<QLabel>("FilterCountLabel")->text(), U("显示 0 / 5 个结果"));
    FilterEdit()->clear();
    Type(FilterEdit(), U("\"引"));
    QCOMPARE(ShownNames(), QStringList({U("名称,含\"引号\"\t和制表符.txt")}));
    // One backspace leaves only the quote, which both names holding a quote contain.
    QTest::keyClick(FilterEdit(), Qt::Key_Backspace);
    QCOMPARE(ShownNames(), QStringList({"say \"hi\".txt", U("名称,含\"引号\"\t和制表符.txt")}));

    // The rows themselves are untouched.
    QCOMPARE(Rows().rowCount(), 5);
    QCOMPARE(Rows().Text(2, ResultListModel::kName), U("名称,含\"引号\"\t和制表符.txt"));

    // The first Escape only empties the box, and the count label hides once nothing is filtered.
    QTest::keyClick(FilterEdit(), Qt::Key_Escape);  // empties the box
    QCOMPARE(FilterEdit()->text(), QString());
    QCOMPARE(Shown()->rowCount(), 5);
    QVERIFY(Find<QLabel>("FilterCountLabel")->isHidden());
    QVERIFY(Find<QToolBar>("FilterBar")->isVisible());
    // The second Escape closes the bar and gives focus back to the list.
    QTest::keyClick(FilterEdit(), Qt::Key_Escape);  // then closes it
    QVERIFY(Find<QToolBar>("FilterBar")->isHidden());
    QCOMPARE(QApplication::focusWidget(), List());

    // Closing the band drops its text.
    Item("FilterResults1")->trigger();
    QTest::keyClicks(FilterEdit(), QStringLiteral("main"));
    QCOMPARE(Shown()->rowCount(), 1);
    // Closing the bar through its button also drops the text, so all five rows come back.
    Find<QToolButton>("FilterCloseButton")->click();
    QCOMPARE(Shown()->rowCount(), 5);
    QVERIFY(Find<QToolBar>("FilterBar")->isHidden());
  }

  void sortWithTheFilterOnOrdersTheShownRowsAndKeepsTheSelection() {
    AddHits();
    Item("FilterResults1")->trigger();
    // "t" leaves main.c out, because neither its name nor "\src\Readme\" contains a t.
    QTest::keyClicks(FilterEdit(), QStringLiteral("t"));
    const QStringList shown = {"readme.txt", "say \"hi\".txt", U("名称,含\"引号\"\t和制表符.txt"),
                               U("说明.TXT")};
    QCOMPARE(ShownNames(), shown);
    // The selected row is followed by identity through both sorts: shown place 1 here, 2 after the
    // descending sort, 1 after the ascending one.
    ClickRow(ShownRowNamed("say \"hi\".txt"));
    Item("ByName1")->trigger();  // the first sort runs from large to small
    QCOMPARE(ShownNames(), QStringList({U("说明.TXT"), U("名称,含\"引号\"\t和制表符.txt"),
                                        "say \"hi\".txt", "readme.txt"}));
    QCOMPARE(SelectedPlaces(), QList<int>({2}));
    Item("ByName1")->trigger();
    QCOMPARE(ShownNames(), QStringList({"readme.txt", "say \"hi\".txt",
                                        U("名称,含\"引号\"\t和制表符.txt"), U("说明.TXT")}));
    QCOMPARE(SelectedPlaces(), QList<int>({1}));
    // All rows were sorted, the hidden ones too.
    QCOMPARE(Rows().Text(0, ResultListModel::kName), QStringLiteral("main.c"));

    // Narrowing and widening keep a selected row that stays shown; one filtered out goes.
    QTest::keyClicks(FilterEdit(), QStringLiteral("xt"));
    QCOMPARE(SelectedPlaces(), QList<int>({1}));
    QTest::keyClick(FilterEdit(), Qt::Key_Backspace);
    QTest::keyClick(FilterEdit(), Qt::Key_Backspace);
    // Three backspaces empty the box, main.c comes back first, and the selection moves with its
    // row to place 2.
    QTest::keyClick(FilterEdit(), Qt::Key_Backspace);
    QCOMPARE(ShownNames(), QStringList({"main.c", "readme.txt", "say \"hi\".txt",
                                        U("名称,含\"引号\"\t和制表符.txt"), U("说明.TXT")}));
    QCOMPARE(SelectedPlaces(), QList<int>({2}));
    QTest::keyClicks(FilterEdit(), QStringLiteral("main"));
    // Filtering the selected row out clears the selection, so opening an archive afterwards opens
    // nothing.
    QCOMPARE(SelectedPlaces(), QList<int>());
    Item("OpenArchive1")->trigger();
    QVERIFY(opened_.isEmpty());
  }

  void filterTakesRowsThatArriveDuringARun() {
    QTemporaryDir tree;
    std::vector<test::ZipEntry> entries;
    // Five copies of a zip with entries part0.txt to part29.txt, 150 rows in all.
    for (int i = 0; i < 30; ++i) entries.emplace_back("part" + std::to_string(i) + ".txt");
    const std::string bytes = test::BuildZip(entries);
    for (int a = 0; a < 5; ++a) {
      QFile file(tree.filePath(QStringLiteral("a%1.zip").arg(a)));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    Item("FilterResults1")->trigger();
    // The filter is typed before the search starts, so it must apply to rows as they arrive.
    QTest::keyClicks(FilterEdit(), QStringLiteral("PART2"));
    Box("FileNameComboBox")->setEditText(QStringLiteral("*"));
    Box("PathNameComboBox")->setEditText(tree.path());
    Button("SearchButton")->click();
    // The counts are checked right after click() returns.
    QCOMPARE(Rows().rowCount(), 150);
    // In each archive the folded text matches part2 and part20 to part29: 11 × 5 = 55.
    QCOMPARE(Shown()->rowCount(), 5 * 11);  // part2, part20 to part29
    for (const QString& name : ShownNames()) QVERIFY(name.startsWith(QStringLiteral("part2")));
    QCOMPARE(Find<QLabel>("FilterCountLabel")->text(), U("显示 55 / 150 个结果"));
    // A new run clears the rows; the filter stays and takes the new ones.
    Button("SearchButton")->click();
    QCOMPARE(Shown()->rowCount(), 55);
    QCOMPARE(FilterEdit()->text(), QStringLiteral("PART2"));
  }

  // --- Selection and copying ---

  void copyPutsTheSelectedRowsAsTabSeparatedText() {
    AddHits();
    // Shown, the entry's columns add their texts; these rows have none.
    List()->header()->setSectionHidden(ResultListModel::kEntrySize, true);
    List()->header()->setSectionHidden(ResultListModel::kEntryModified, true);
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_C, Qt::ControlModifier);  // nothing selected: nothing copied
    QCOMPARE(clipboard->text(), QStringLiteral("before"));
    ClickRow(0);
    ClickRow(2, Qt::ControlModifier);
    QCOMPARE(SelectedPlaces(), QList<int>({0, 2}));
    // Copying an archive path needs exactly one selected row, so it is off with two.
    QVERIFY(!Item("CopyArchivePath1")->isEnabled());  // one row only
    QTest::keyClick(List(), Qt::Key_C, Qt::ControlModifier);
    const QString modified0 = Rows().Text(0, ResultListModel::kModified);
    const QString modified2 = Rows().Text(2, ResultListModel::kModified);
    // The name's tab is written as the four characters \x09 so that each row stays one line with
    // five tab-separated cells. PathInArchive is "\" for readme.txt and "\文件夹\" for the other row.
    QCOMPARE(clipboard->text(), "readme.txt\t/d/plain.zip\t" + modified0 + "\t1.5 KB\t\\\n" +
                                    U("名称,含\"引号\"\\x09和制表符.txt\t/d/中文.zip\t") +
                                    modified2 + U("\t4.5 KB\t\\文件夹\\"));

    // Shift extends from the anchor; the copy follows the list's order, not the clicks'.
    ClickRow(3);
    ClickRow(1, Qt::ShiftModifier);
    QCOMPARE(SelectedPlaces(), QList<int>({1, 2, 3}));
    Item("CopyRows1")->trigger();
    QCOMPARE(clipboard->text().split('\n').size(), 3);
    QVERIFY(clipboard->text().startsWith(QStringLiteral("say \"hi\".txt\t/d/with, comma.zip\t")));
    QVERIFY(clipboard->text().endsWith(QStringLiteral("\t\\src\\Readme\\")));

    // One row: its archive's path and its entry's path, as they are.
    ClickRow(2);
    QVERIFY(Item("CopyArchivePath1")->isEnabled());
    // Ctrl+Shift+C copies the archive path, and Ctrl+Alt+C copies the entry path with its real
    // tab.
    QTest::keyClick(List(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(clipboard->text(), U("/d/中文.zip"));
    QTest::keyClick(List(), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(clipboard->text(), U("文件夹\\名称,含\"引号\"\t和制表符.txt"));
    Item("CopyArchivePath1")->trigger();
    QCOMPARE(clipboard->text(), U("/d/中文.zip"));
  }

  void copyTakesTheColumnsAsTheListShowsThem() {
    AddHits();
    QHeaderView* header = List()->header();
    header->setSectionHidden(ResultListModel::kEntrySize, true);
    header->setSectionHidden(ResultListModel::kEntryModified, true);
    header->setSectionHidden(ResultListModel::kModified, true);
    // Copy follows the header's visual order and leaves hidden columns out, so Size moved to the
    // front comes first.
    header->moveSection(header->visualIndex(ResultListModel::kSize), 0);
    ClickRow(0);
    Item("CopyRows1")->trigger();
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("1.5 KB\treadme.txt\t/d/plain.zip\t\\"));
  }

  void openUsesTheCurrentRowOfASelection() {
    AddHits();
    ClickRow(1);
    ClickRow(4, Qt::ControlModifier);
    // The last Ctrl-click makes row 4 the current row, so its archive, 中文.zip, is opened rather
    // than row 1's.
    Item("OpenArchive1")->trigger();
    QCOMPARE(opened_, QList<QUrl>({QUrl::fromLocalFile(U("/d/中文.zip"))}));
  }

  // --- Export ---

  void exportWritesFilesThatCsvAndJsonReadBack_data() {
    QTest::addColumn<bool>("csv");
    QTest::addColumn<bool>("selectedOnly");
    QTest::newRow("CSV, all rows") << true << false;
    QTest::newRow("CSV, selected rows") << true << true;
    QTest::newRow("JSON lines, all rows") << false << false;
    QTest::newRow("JSON lines, selected rows") << false << true;
  }

  void exportWritesFilesThatCsvAndJsonReadBack() {
    QFETCH(bool, csv);
    QFETCH(bool, selectedOnly);
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) {
      QSKIP("python3 is not installed (scripts/deps.sh test installs it)");
    }
    AddHits();
    Item("ByLocation1")->trigger();  // the list's order is the file's order
    QTemporaryDir folder;
    const QString path = folder.filePath(csv ? "rows.csv" : "rows.jsonl");
    QStringList titles;
    // The answerer records each dialog title and chooses the file and form without a dialog
    // appearing; path is captured by reference.
    SetExportDialogAnswerer([&](const QString& title) {
      titles << title;
      return ExportTarget{path, csv ? ExportForm::kCsv : ExportForm::kJsonLines};
    });
    // Model rows expected in the file, in the list's order once it is sorted by location.
    QList<int> rows = {0, 1, 2, 3, 4};
    if (selectedOnly) {
      rows = {1, 2, 4};
      ClickRow(1);
      ClickRow(2, Qt::ControlModifier);
      ClickRow(4, Qt::ControlModifier);
      // Ctrl+Shift+S exports the selected rows only, and Ctrl+S exports every row.
      QTest::keyClick(List(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    } else {
      ClickRow(0);  // a selection doesn't matter for all rows
      QTest::keyClick(List(), Qt::Key_S, Qt::ControlModifier);
    }
    QCOMPARE(titles, QStringList({U("导出结果")}));
    QVERIFY(asked_.isEmpty());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Only the CSV form starts with a UTF-8 BOM.
    QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), csv);
    const QJsonArray read = ReadBackWithPython(path, csv);
    // The CSV has one more record for the header line.
    QCOMPARE(read.size(), rows.size() + (csv ? 1 : 0));
    if (csv) {
      QVERIFY(bytes.contains("\r\n"));
      QCOMPARE(read[0].toVariant().toStringList(),
               QStringList({U("名称"), U("所在压缩文档"), U("修改时间"), U("大小"),
                            U("在压缩文档中的位置"), U("条目大小"), U("条目修改时间")}));
      for (qsizetype i = 0; i < rows.size(); ++i) {
        QStringList expected;
        // Every column's text is exported, including the entry columns the list shows by default.
        for (int c = 0; c < ResultListModel::kColumnCount; ++c) expected << Rows().Text(rows[i], c);
        QCOMPARE(read[i + 1].toVariant().toStringList(), expected);
      }
    } else {
      for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject hit = read[i].toObject();
        const int row = rows[i];
        const std::string_view entry = Rows().Entry(row);
        QCOMPARE(hit.value("name").toString(), Rows().Text(row, ResultListModel::kName));
        QCOMPARE(hit.value("archive").toString(), Rows().Text(row, ResultListModel::kArchive));
        const ArchiveRecord& archive = Rows().Archive(row);
        // modified is the archive's time as FormatIsoTime writes it from seconds and nanoseconds.
        QCOMPARE(hit.value("modified").toString(),
                 QString::fromStdString(FormatIsoTime(
                     archive.modified, static_cast<std::uint32_t>(archive.modifiedNanos))));
        QCOMPARE(hit.value("size").toInteger(), static_cast<qint64>(Rows().Archive(row).size));
        QCOMPARE(hit.value("path_in_archive").toString(),
                 Rows().Text(row, ResultListModel::kPathInArchive));
        QCOMPARE(hit.value("entry").toString(),
                 QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size())));
        // The rows were added without details: each of the entry's own is null.
        for (const char* key :
             {"entry_size", "entry_packed", "entry_modified", "encrypted", "method"}) {
          QVERIFY2(hit.value(QLatin1String(key)).isNull(), key);
        }
        // Twelve keys per object, with none left out even when their value is null.
        QCOMPARE(hit.keys().size(), 12);
      }
    }
  }

  void exportReplacesAFileWholeAndReportsAFailureNamingTheFile() {
    AddHits();
    QTemporaryDir folder;
    QString path = folder.filePath("old.csv");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // A long old file, so that any bytes of it left after the new rows would show.
    old.write(QByteArray(100000, 'x'));
    old.close();
    SetExportDialogAnswerer([&](const QString&) { return ExportTarget{path, ExportForm::kCsv}; });
    Item("ExportResults1")->trigger();
    QVERIFY(asked_.isEmpty());
    QVERIFY(old.open(QIODevice::ReadOnly));
    QVERIFY(old.readAll().startsWith("\xEF\xBB\xBF"));
    // After the export the folder holds only the replaced file, with no other file left beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList({"old.csv"}));

    // The answerer reads path by reference, so the next export targets a folder that doesn't
    // exist.
    path = folder.filePath("missing/rows.csv");
    Item("ExportResults1")->trigger();
    QCOMPARE(asked_.size(), 1);
    // The failure is reported in a single message box whose text names the file, and nothing is
    // created.
    QVERIFY2(asked_[0].contains(path), qPrintable(asked_[0]));
    QVERIFY(!QFile::exists(path));

    // A cancelled dialog writes nothing and asks nothing, so the message count stays at 1.
    SetExportDialogAnswerer([](const QString&) { return std::nullopt; });  // cancelled
    Item("ExportResults1")->trigger();
    QCOMPARE(asked_.size(), 1);
  }

  void exportFormsFollowTheRfcAndOrvalenFind() {
    AddHits();
    const std::vector<int> rows = {1, 2};
    // Cells with a comma or a quote are quoted with their quotes doubled, a tab inside a quoted
    // cell stays raw, and the plain 中文.zip path is left unquoted. Lines end in CRLF after the BOM.
    const QByteArray csv = ExportedRows(
        Rows(), rows, {ResultListModel::kName, ResultListModel::kArchive}, ExportForm::kCsv);
    QCOMPARE(csv, "\xEF\xBB\xBF" + U("名称,所在压缩文档\r\n"
                                     "\"say \"\"hi\"\".txt\",\"/d/with, comma.zip\"\r\n"
                                     "\"名称,含\"\"引号\"\"\t和制表符.txt\",/d/中文.zip\r\n")
                                       .toUtf8());
    const QByteArray json = ExportedRows(Rows(), {2}, {}, ExportForm::kJsonLines);
    QCOMPARE(json,
             U("{\"name\":\"名称,含\\\"引号\\\"\\u0009和制表符.txt\",\"archive\":\"/d/中文.zip\","
               "\"modified\":\"2002-07-21T13:46:40Z\",\"size\":4608,"
               "\"path_in_archive\":\"\\\\文件夹\\\\\",\"archives\":[\"/d/中文.zip\"],"
               "\"entry\":\"文件夹\\\\名称,含\\\"引号\\\"\\u0009和制表符.txt\","
               "\"entry_size\":null,\"entry_packed\":null,\"entry_modified\":null,"
               "\"encrypted\":null,\"method\":null}\n"));
  }

  // --- Dragging ---

  void dragGivesTheArchivesAsUriList() {
    AddHits();
    ClickRow(0);
    ClickRow(1, Qt::ControlModifier);
    // Row 3 shares plain.zip with row 0, so the list names each archive only once.
    ClickRow(3, Qt::ControlModifier);  // same archive as row 0: given once
    // The view makes its QDrag as its own child (still being made when it is added); the drag
    // lives on until the event loop next runs.
    QList<QPointer<QObject>> children;
    // QPointer turns a child that has since been destroyed into null, which qobject_cast passes
    // through as null.
    const ChildWatcher watch(List(), [&](QObject* child) { children.append(child); });
    const QPoint from = List()->visualRect(Shown()->index(3, 0)).center();
    QTest::mousePress(List()->viewport(), Qt::LeftButton, {}, from);
    // Moving further than startDragDistance from the press is what turns the move into a drag.
    const QPoint to = from + QPoint(QApplication::startDragDistance() + 20, 5);
    // The first move makes the press a drag, the next one starts it.
    for (const QPoint at : {from + QPoint(1, 0), to}) {
      // The left button is held during both moves, as in a real drag.
      QMouseEvent move(QEvent::MouseMove, at, List()->viewport()->mapToGlobal(at), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(List()->viewport(), &move);
    }
    QDrag* drag = nullptr;
    for (QObject* child : children) {
      // The last QDrag among the view's new children is the one checked.
      if (auto* made = qobject_cast<QDrag*>(child)) drag = made;
    }
    QVERIFY(drag != nullptr);
    QVERIFY(drag->mimeData() != nullptr);
    QCOMPARE(drag->mimeData()->data(QStringLiteral("text/uri-list")),
             QByteArray("file:///d/plain.zip\r\nfile:///d/with,%20comma.zip\r\n"));
    QCOMPARE(drag->supportedActions(), Qt::CopyAction);
    QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, to);
  }

  // --- The archive's folder ---

  void openFolderWithoutAFileManagerOpensTheFolder() {
    AddHits();
    // With no row selected, the command is off.
    QVERIFY(!Item("OpenFolder1")->isEnabled());
    ClickRow(2);
    List()->setFocus();
    // No service owns the file manager name on this bus, so Ctrl+Shift+O opens the archive's
    // folder as a URL.
    QTest::keyClick(List(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(opened_, QList<QUrl>({QUrl::fromLocalFile(QStringLiteral("/d"))}));
  }

  void openFolderAsksTheFileManagerToShowTheArchive() {
#if ORVALEN_HAVE_DBUS
    if (!bus_) QSKIP("dbus-daemon is not installed (scripts/deps.sh test installs it)");
    // A second connection of its own plays the file manager, so the window's call crosses the bus
    // like any other.
    QDBusConnection fake = QDBusConnection::connectToBus(
        qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("fake-file-manager"));
    QVERIFY(fake.isConnected());
    QVERIFY(fake.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager_,
                                QDBusConnection::ExportAllSlots));
    QVERIFY(fake.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    AddHits();
    ClickRow(2);
    Item("OpenFolder1")->trigger();
    // The D-Bus call is asynchronous, so the test polls until the call arrives.
    QTRY_COMPARE(fileManager_.shown.size(), 1);
    QCOMPARE(fileManager_.shown[0],
             QStringList({QString::fromLatin1(QUrl::fromLocalFile(U("/d/中文.zip")).toEncoded())}));
    // A short wait that would catch a folder opened on top of a call that worked.
    QTest::qWait(50);
    QVERIFY(opened_.isEmpty());

    // A file manager that fails: the folder opens instead.
    fileManager_.failing = true;
    Item("OpenFolder1")->trigger();
    // The error reply makes the window open the folder instead.
    QTRY_COMPARE(opened_, QList<QUrl>({QUrl::fromLocalFile(QStringLiteral("/d"))}));
    // The name and object are released so that a later test on this bus finds no file manager.
    fake.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    fake.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
#else
    QSKIP("built without Qt D-Bus");
#endif
  }

  // --- Keys for the context menu ---

  void contextMenuOpensWithTheMenuKeyAndShiftF10() {
    AddHits();
    // Both keys must open this menu at the current row's bottom-left corner, in global
    // coordinates.
    auto* menu = Find<QMenu>("PopupMenu3");
    ClickRow(1);
    List()->setFocus();
    const QRect row = List()->visualRect(Shown()->index(1, 0));
    const QPoint expected = List()->viewport()->mapToGlobal(row.bottomLeft());
    for (const auto& [key, keys] :
         {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers{}},
          std::pair{Qt::Key_F10, Qt::KeyboardModifiers{Qt::ShiftModifier}}}) {
      QTest::keyClick(List(), key, keys);
      QTRY_VERIFY(menu->isVisible());
      QCOMPARE(menu->pos(), expected);
      menu->hide();
    }
    // The platform's own keyboard request is not a second way in.
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(1, 1),
                              List()->mapToGlobal(QPoint(1, 1)));
    // A keyboard context menu event sent straight to the list must not open the menu, so only the
    // two keys do.
    QApplication::sendEvent(List(), &request);
    QTest::qWait(20);
    QVERIFY(!menu->isVisible());
    QTest::keyClick(List(), Qt::Key_F10);  // F10 alone is not one of them
    QTest::qWait(20);
    QVERIFY(!menu->isVisible());
  }
};

}  // namespace orvalen

// Creates the QApplication and runs the private slots, with init and cleanup around each test.
QTEST_MAIN(orvalen::ResultListTest)

#include "result_list_test.moc"
