// The commands on a hit's entry, on the offscreen platform: the entry's columns (shown, hidden
// from the header's menu, kept in Orvalen.ini), 打开条目 handing the desktop the entry's bytes,
// 解压到… writing the selected entries with their folders, and the password of an encrypted
// ZIP entry.
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <memory>
#include <string>

#include "tests/support/test_support.h"
#include "tests/support/window_controls.h"
#include "tests/zip_builder.h"
#include "ui/Application.h"
#include "ui/EntryCommands.h"
#include "ui/FolderChooser.h"
#include "ui/MainUnit.h"
#include "ui/MessageBox.h"
#include "ui/ResultModel.h"

using namespace std::chrono_literals;

namespace orvalen {

class EntryCommandsTest : public QObject, public test::WindowControls {
  Q_OBJECT

 public slots:
  void OpenUrl(const QUrl& url) {
    opened_ << url;
    // The file goes with the window: its bytes are read while it is there.
    QFile file(url.toLocalFile());
    openedBytes_ << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
  }

 protected:
  QWidget* Root() const override { return form_.get(); }

 private:
  QTreeView* List() const { return Find<QTreeView>("ResultListView"); }
  QString Zip(const char* name, const std::string& bytes) {
    const QString path = work_.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
  }
  void OpenWindow() {
    form_ = std::make_unique<TMainForm>();
    form_->SetPumpInterval(0ms);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }
  // Searches the folder (the work folder unless named) for ZIPs holding pattern.
  void Search(const QString& pattern, const QString& folder = {}) {
    Box("FileNameComboBox")->setEditText(pattern);
    Box("PathNameComboBox")->setEditText(folder.isEmpty() ? work_.path() : folder);
    Button("SearchButton")->click();
    QTRY_VERIFY(!form_->IsSearchRunning());
    form_->ResultRows().FlushPendingRows();
  }
  // Opens the one row of the list by Enter; the desktop gets the file name with data in it.
  void OpenOnlyRowByEnter(const QString& name, const std::string& data) {
    QCOMPARE(List()->model()->rowCount(), 1);
    SelectRow(0);
    QTest::keyClick(List(), Qt::Key_Return);
    QTRY_COMPARE(opened_.size(), 1);
    QVERIFY2(asked_.isEmpty(), qPrintable(asked_.join('\n')));
    QCOMPARE(QFileInfo(opened_[0].toLocalFile()).fileName(), name);
    QCOMPARE(openedBytes_[0], QByteArray::fromStdString(data));
  }
  static bool WriteFile(const QString& path, const std::string& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
  }
  // Searches folder for a.txt, expects the one hit entry, opens it by Enter and by the menu,
  // and extracts it with 解压到…
  void CheckInnerEntry(const QString& folder, std::string_view entry, const std::string& data) {
    opened_.clear();
    openedBytes_.clear();
    Search(QStringLiteral("a.txt"), folder);
    QCOMPARE(List()->model()->rowCount(), 1);
    QCOMPARE(form_->ResultRows().Entry(0), entry);
    OpenOnlyRowByEnter(QStringLiteral("a.txt"), data);
    if (QTest::currentTestFailed()) return;

    SelectRow(0);
    Item("OpenEntry1")->trigger();
    QTRY_COMPARE(opened_.size(), 2);
    QVERIFY2(asked_.isEmpty(), qPrintable(asked_.join('\n')));
    QCOMPARE(openedBytes_[1], QByteArray::fromStdString(data));

    QTemporaryDir target;
    ExtractAllTo(target.path());
    QVERIFY2(asked_.isEmpty(), qPrintable(asked_.join('\n')));
    QFile written(target.filePath("docs/a.txt"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray::fromStdString(data));
    QVERIFY(!QFileInfo::exists(target.filePath("docs/b.bin")));
  }
  // 解压到… on every row, into the folder given to the folder dialog.
  void ExtractAllTo(const QString& folder) {
    List()->selectAll();
    SetFolderDialogAnswerer([folder](const QString&, const QString&) { return folder; });
    Item("ExtractTo1")->trigger();
  }
  void SelectRow(int row) {
    List()->setFocus();
    List()->setCurrentIndex(List()->model()->index(row, 0));
    List()->selectionModel()->select(
        List()->model()->index(row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

 private slots:
  void initTestCase() {
    SetUpApplication();
    QApplication::setQuitOnLastWindowClosed(false);
    qputenv("ORVALEN_SETTINGS_DIR", QFile::encodeName(settings_.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings_.filePath("config")));
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "OpenUrl");
  }
  void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

  void init() {
    opened_.clear();
    openedBytes_.clear();
    asked_.clear();
    SetMessageBoxAnswerer(
        [this](const QString& text, const QString&, QMessageBox::StandardButtons) {
          asked_ << text;
          return QMessageBox::Ok;
        });
  }
  void cleanup() {
    form_.reset();
    SetMessageBoxAnswerer({});
    SetFolderDialogAnswerer({});
    SetPasswordAnswerer({});
    QFile::remove(settings_.filePath("Orvalen.ini"));
  }

  void entryColumnsShowHideAndComeBackAfterRestart() {
    test::ZipEntry e = test::StoredEntry("a\\size.txt", std::string(2048, 'z'));
    e.dosDateTime = (22U << 25) | (7U << 21) | (18U << 16) | (9U << 11) | (5U << 5);
    Zip("cols.zip", test::BuildZip({e}));
    OpenWindow();
    QHeaderView* header = List()->header();
    QCOMPARE(header->count(), 7);
    QVERIFY(!header->isSectionHidden(ResultListModel::kEntrySize));
    QVERIFY(!header->isSectionHidden(ResultListModel::kEntryModified));
    QCOMPARE(header->model()->headerData(5, Qt::Horizontal).toString(),
             QString::fromUtf8("条目大小"));
    QCOMPARE(header->model()->headerData(6, Qt::Horizontal).toString(),
             QString::fromUtf8("条目修改时间"));
    Search(QStringLiteral("size.txt"));
    QCOMPARE(List()->model()->rowCount(), 1);
    QCOMPARE(List()->model()->index(0, 5).data().toString(), QStringLiteral("2 KB"));
    QCOMPARE(List()->model()->index(0, 6).data().toString(),
             QStringLiteral("2002-07-18  09:05:00"));

    // The header's own menu hides the size column.
    auto* menu = Find<QMenu>("ColumnsMenu");
    QVERIFY(menu != nullptr);
    emit header->customContextMenuRequested(QPoint(5, 5));
    QTRY_VERIFY(menu->isVisible());
    menu->hide();
    Item("ShowEntrySize1")->trigger();
    QVERIFY(header->isSectionHidden(ResultListModel::kEntrySize));
    QVERIFY(!header->isSectionHidden(ResultListModel::kEntryModified));
    form_.reset();  // saves the settings

    QFile ini(settings_.filePath("Orvalen.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    QVERIFY2(text.contains("ShowEntrySize=0"), text.constData());
    QVERIFY2(text.contains("ShowEntryModified=1"), text.constData());
    OpenWindow();
    QVERIFY(List()->header()->isSectionHidden(ResultListModel::kEntrySize));
    QVERIFY(!Item("ShowEntrySize1")->isChecked());
    Item("ShowEntrySize1")->trigger();
    QVERIFY(!List()->header()->isSectionHidden(ResultListModel::kEntrySize));
  }

  // At the window's default size all seven columns start in sight; in a window wide enough for
  // their widths, the five first columns have their own widths again.
  // The five first columns keep their widths in the default window; the entry columns follow
  // them, in reach of the list's scroll bar.
  void defaultLayoutKeepsTheFirstColumnsAndReachesTheEntryColumns() {
    OpenWindow();
    QHeaderView* header = List()->header();
    QCOMPARE(header->sectionSize(0), 95);
    QCOMPARE(header->sectionSize(2), 135);
    QCOMPARE(header->sectionSize(3), 55);
    QCOMPARE(header->sectionSize(4), 120);
    QScrollBar* bar = List()->horizontalScrollBar();
    bar->setValue(bar->maximum());
    for (const int column : {5, 6}) {
      QVERIFY(!header->isSectionHidden(column));
      const int left = header->sectionViewportPosition(column);
      QVERIFY2(left >= 0 && left + header->sectionSize(column) <= List()->viewport()->width(),
               qPrintable(QStringLiteral("column %1 at %2+%3 in %4")
                              .arg(column)
                              .arg(left)
                              .arg(header->sectionSize(column))
                              .arg(List()->viewport()->width())));
    }
  }

  void openEntryHandsTheDesktopTheEntrysBytes() {
    const std::string data = "the entry's own bytes\n";
    Zip("open.zip", test::BuildZip({test::StoredEntry("docs\\note.txt", data),
                                    test::StoredEntry("other.txt", "other")}));
    OpenWindow();
    Search(QStringLiteral("note.txt"));
    OpenOnlyRowByEnter(QStringLiteral("note.txt"), data);
    if (QTest::currentTestFailed()) return;
    // The folder it lies in is the program's own and goes with the window.
    const QString folder = QFileInfo(opened_[0].toLocalFile()).absolutePath();
    QCOMPARE(QFileInfo(QFileInfo(folder).absolutePath()).permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());

    // Shift with a double click opens the entry too; a plain one the archive.
    const QRect cell = List()->visualRect(List()->model()->index(0, 0));
    // A double click's second press follows a first click on the same row.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::ShiftModifier, cell.center());
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, Qt::ShiftModifier, cell.center());
    QTRY_COMPARE(opened_.size(), 2);
    QCOMPARE(openedBytes_[1], QByteArray::fromStdString(data));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTRY_COMPARE(opened_.size(), 3);
    QCOMPARE(opened_[2].toLocalFile(), work_.filePath(QStringLiteral("open.zip")));
    form_.reset();
    QVERIFY(!QFileInfo::exists(folder));
  }

  // A nested search's hit names its entry through the inner archive (lib\inner.zip\\docs\a.txt):
  // 打开条目 (by the real Enter key and by the menu) and 解压到… reach into the inner archive.
  // Two holders: a stored inner ZIP, which the search reads in place, and a deflated one at the
  // top, which it unpacks.
  void openEntryAndExtractToReachEntriesOfInnerArchives() {
    const std::string data = "inside the inner archive\n";
    const std::string inner = test::BuildZip(
        {test::StoredEntry("docs\\a.txt", data), test::StoredEntry("docs\\b.bin", "bb")});
    QTemporaryDir stored;
    QVERIFY(WriteFile(stored.filePath("outer.zip"),
                      test::BuildZip({test::StoredEntry("lib\\inner.zip", inner),
                                      test::StoredEntry("top.txt", "t")})));
    OpenWindow();
    Item("SearchNested")->setChecked(true);
    CheckInnerEntry(stored.path(), "lib\\inner.zip\\\\docs\\a.txt", data);
    if (QStandardPaths::findExecutable(QStringLiteral("zip")).isEmpty()) {
      QSKIP("zip is not installed");
    }
    QTemporaryDir deflated;
    QVERIFY(WriteFile(deflated.filePath("inner.zip"), inner));
    QProcess zip;
    zip.setWorkingDirectory(deflated.path());
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-m"),
                                      QStringLiteral("outer.zip"), QStringLiteral("inner.zip")});
    QVERIFY(zip.waitForFinished() && zip.exitCode() == 0);
    CheckInnerEntry(deflated.path(), "inner.zip\\\\docs\\a.txt", data);
  }

  void extractToWritesTheSelectedEntriesWithTheirFolders() {
    Zip("many.zip", test::BuildZip({test::StoredEntry("x\\one.dat", "1"),
                                    test::StoredEntry("x\\y\\two.dat", "22"),
                                    test::StoredEntry("three.txt", "333")}));
    OpenWindow();
    Search(QStringLiteral("*.dat"));
    QCOMPARE(List()->model()->rowCount(), 2);
    QTemporaryDir target;
    ExtractAllTo(target.path());
    QVERIFY2(asked_.isEmpty(), qPrintable(asked_.join('\n')));
    QFile one(target.filePath("x/one.dat"));
    QFile two(target.filePath("x/y/two.dat"));
    QVERIFY(one.open(QIODevice::ReadOnly) && two.open(QIODevice::ReadOnly));
    QCOMPARE(one.readAll(), QByteArray("1"));
    QCOMPARE(two.readAll(), QByteArray("22"));
    QVERIFY(!QFileInfo::exists(target.filePath("three.txt")));

    // Again: the files there are kept unless the user says otherwise, and the message names
    // archive, entry and reason.
    SetMessageBoxAnswerer(
        [this](const QString& text, const QString&, QMessageBox::StandardButtons) {
          asked_ << text;
          return QMessageBox::No;
        });
    Item("ExtractTo1")->trigger();
    QCOMPARE(asked_.size(), 3);  // two questions, then what was not extracted
    QVERIFY(asked_[2].contains(work_.filePath(QStringLiteral("many.zip"))));
    QVERIFY(asked_[2].contains(QStringLiteral("x\\y\\two.dat")));
    QVERIFY(asked_[2].contains(QString::fromUtf8("已保留")));
  }

  // Why an entry was not extracted comes as one text in the window's language, with what it
  // is about: Chinese with no English in it, and English after switching.
  void extractionFailureIsWordedInTheWindowsLanguage() {
    Zip("evil.zip", test::BuildZip({test::StoredEntry("../escaped.txt", "evil")}));
    OpenWindow();
    Search(QStringLiteral("escaped.txt"));
    QCOMPARE(List()->model()->rowCount(), 1);
    QTemporaryDir target;
    const auto reasonOfFailure = [&] {
      asked_.clear();
      ExtractAllTo(target.path());
      return asked_.size() == 1 ? asked_[0].split('\n').last() : asked_.join('\n');
    };
    const QString chinese = reasonOfFailure();
    QCOMPARE(chinese, QString::fromUtf8("原因：路径中的“..”会离开文件夹，未写入"));
    Item("LanguageEnglish1")->trigger();
    QCOMPARE(
        reasonOfFailure(),
        QStringLiteral("Reason: A path with \"..\" that leads out of the folder; not written"));
    QVERIFY(!QFileInfo::exists(target.filePath("../escaped.txt")));
  }

  // Names stored in Shift_JIS (no UTF-8 flag): the written files carry the names the list shows,
  // and each entry is found again by its stored bytes read in the archive's detected page, even
  // where a trail byte is 0x5C ("表").
  void legacyNamesAreWrittenUnderTheirDecodedNames() {
    const std::string report = "売上の数字\n";
    Zip("jp.zip",
        test::BuildZip({test::StoredEntry(test::EncodedIn("表計算/売上報告.xls", "CP932"), report),
                        test::StoredEntry(test::EncodedIn("日本語のファイル名.txt", "CP932"), "n"),
                        test::StoredEntry(test::EncodedIn("テスト.txt", "CP932"), "t")}));
    OpenWindow();
    Search(QString::fromUtf8("売上報告.xls"));
    QCOMPARE(List()->model()->rowCount(), 1);
    SelectRow(0);
    QTest::keyClick(List(), Qt::Key_Return);
    QTRY_COMPARE(opened_.size(), 1);
    QVERIFY2(asked_.isEmpty(), qPrintable(asked_.join('\n')));
    QCOMPARE(QFileInfo(opened_[0].toLocalFile()).fileName(), QString::fromUtf8("売上報告.xls"));
    QCOMPARE(openedBytes_[0], QByteArray::fromStdString(report));

    // The folder's last byte is 0x5C too: it is no separator, and the folder is written whole.
    Search(QStringLiteral("*.xls"));
    QCOMPARE(List()->model()->rowCount(), 1);
    QTemporaryDir target;
    ExtractAllTo(target.path());
    QVERIFY2(asked_.isEmpty(), qPrintable(asked_.join('\n')));
    QFile xls(target.filePath(QString::fromUtf8("表計算/売上報告.xls")));
    QVERIFY(xls.open(QIODevice::ReadOnly));
    QCOMPARE(xls.readAll(), QByteArray::fromStdString(report));
    QCOMPARE(QDir(target.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QString::fromUtf8("表計算")});
  }

  void encryptedZipEntryAsksForThePassword() {
    if (QStandardPaths::findExecutable(QStringLiteral("zip")).isEmpty()) {
      QSKIP("zip is not installed");
    }
    QTemporaryDir source;
    QFile plain(source.filePath(QStringLiteral("secret.txt")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("behind a password\n");
    plain.close();
    QProcess zip;
    zip.setWorkingDirectory(source.path());
    zip.start(QStringLiteral("zip"),
              {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("right"),
               work_.filePath("locked.zip"), QStringLiteral("secret.txt")});
    QVERIFY(zip.waitForFinished() && zip.exitCode() == 0);
    OpenWindow();
    Search(QStringLiteral("secret.txt"));
    QCOMPARE(List()->model()->rowCount(), 1);
    QVERIFY(!List()->model()->index(0, 5).data(Qt::DecorationRole).value<QIcon>().isNull());

    QStringList answers = {QStringLiteral("wrong")};
    QStringList prompts;
    SetPasswordAnswerer([&](const QString& prompt) -> std::optional<QString> {
      prompts << prompt;
      if (answers.isEmpty()) return std::nullopt;
      return answers.takeFirst();
    });
    SelectRow(0);
    Item("OpenEntry1")->trigger();
    QVERIFY(opened_.isEmpty());
    QCOMPARE(prompts.size(), 2);  // a wrong one is asked again; the second time, given up
    QCOMPARE(asked_.size(), 1);
    QVERIFY(asked_[0].contains(QStringLiteral("secret.txt")));
    QVERIFY(asked_[0].contains(work_.filePath("locked.zip")));

    answers = {QStringLiteral("right")};
    Item("OpenEntry1")->trigger();
    QTRY_COMPARE(opened_.size(), 1);
    QCOMPARE(openedBytes_[0], QByteArray("behind a password\n"));
  }

 private:
  QTemporaryDir settings_;
  QTemporaryDir work_;
  std::unique_ptr<TMainForm> form_;
  QList<QUrl> opened_;
  QList<QByteArray> openedBytes_;
  QStringList asked_;
};

}  // namespace orvalen

QTEST_MAIN(orvalen::EntryCommandsTest)
#include "entry_commands_test.moc"
