// The window in Chinese and in English: every text it shows follows 查看 → 语言 / Language at
// once, the choice survives a restart, and a screen reader finds a name for every control.
#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

#include "print/summary.h"
#include "tests/rar_builder.h"
#include "tests/support/window_controls.h"
#include "tests/zip_builder.h"
#include "ui/AboutUnit.h"
#include "ui/Application.h"
#include "ui/EntryCommands.h"
#include "ui/FolderChooser.h"
#include "ui/Language.h"
#include "ui/MainUnit.h"
#include "ui/MessageBox.h"
#include "ui/ProgramFiles.h"
#include "ui/ResultExport.h"
#include "ui/ResultModel.h"

namespace orvalen {
namespace {

QString U(const char* utf8) {
  // Builds a QString from a UTF-8 literal, since the Chinese texts in this file are written as
  // UTF-8.
  return QString::fromUtf8(utf8);
}

// Han characters and the full-width punctuation that goes with them.
bool HasChinese(const QString& text) {
  for (const QChar c : text) {
    // Han characters, CJK symbols and punctuation (U+3000–U+303F) and halfwidth and fullwidth
    // forms (U+FF00–U+FFEF) count as Chinese.
    if (c.script() == QChar::Script_Han || (c.unicode() >= 0x3000 && c.unicode() <= 0x303F) ||
        (c.unicode() >= 0xFF00 && c.unicode() <= 0xFFEF)) {
      return true;
    }
  }
  return false;
}

// Every text a widget tree shows or tells a screen reader, each with where it was found. The
// histories are the user's own texts, and the language items name themselves in themselves.
QMap<QString, QString> TextsOf(QWidget* root) {
  QMap<QString, QString> texts;
  const auto note = [&texts](const QObject* object, const char* what, const QString& text) {
    // Keys are the object name, a dot and the kind of text, so the same control can be compared
    // between languages; empty texts are left out, so a text that disappears shows up as a missing
    // key.
    if (!text.isEmpty()) texts.insert(object->objectName() + QLatin1Char('.') + what, text);
  };
  note(root, "title", root->windowTitle());
  for (QAction* action : root->findChildren<QAction*>()) {
    // Every action whose name starts with Language is skipped, except one named exactly Language1.
    if (action->objectName().startsWith(QStringLiteral("Language")) &&
        action->objectName() != QStringLiteral("Language1")) {
      continue;
    }
    note(action, "text", action->text());
    note(action, "tip", action->toolTip());
  }
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    note(widget, "tip", widget->toolTip());
    note(widget, "accessibleName", widget->accessibleName());
    note(widget, "accessibleDescription", widget->accessibleDescription());
    if (auto* menu = qobject_cast<QMenu*>(widget)) note(menu, "title", menu->title());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) note(button, "text", button->text());
    if (auto* label = qobject_cast<QLabel*>(widget)) note(label, "text", label->text());
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      note(edit, "placeholder", edit->placeholderText());
    }
    // Items are read only from boxes that cannot be edited.
    if (auto* box = qobject_cast<QComboBox*>(widget); box != nullptr && !box->isEditable()) {
      for (int i = 0; i < box->count(); ++i)
        note(box, qPrintable(QString::number(i)), box->itemText(i));
    }
    // Column headers are noted for every tree view that has a model; cells are read only from
    // QTreeWidget views, never from the result model.
    if (auto* view = qobject_cast<QTreeView*>(widget); view != nullptr && view->model()) {
      for (int c = 0; c < view->model()->columnCount(); ++c) {
        note(view, qPrintable(QStringLiteral("column%1").arg(c)),
             view->model()->headerData(c, Qt::Horizontal).toString());
        for (int r = 0; qobject_cast<QTreeWidget*>(view) && r < view->model()->rowCount(); ++r) {
          note(view, qPrintable(QStringLiteral("cell%1.%2").arg(r).arg(c)),
               view->model()->index(r, c).data().toString());
        }
      }
    }
    // The status bar message is included, so the summaries are checked too.
    if (auto* bar = qobject_cast<QStatusBar*>(widget)) note(bar, "message", bar->currentMessage());
  }
  return texts;
}

QStringList ChineseTexts(const QMap<QString, QString>& texts) {
  QStringList found;
  for (auto it = texts.begin(); it != texts.end(); ++it) {
    // Each hit is listed as its key, ': ' and its text, so a failure names the control.
    if (HasChinese(it.value())) found << it.key() + QStringLiteral(": ") + it.value();
  }
  return found;
}

// Runs inspect on the modal dialog a click opens, then closes that dialog.
void OnModalDialog(std::function<void(QDialog*)> inspect) {
  // The zero-delay timer fires after the click's modal exec has started its own event loop, so
  // activeModalWidget is the dialog, and reject ends that loop and returns control to the click.
  QTimer::singleShot(0, [inspect = std::move(inspect)] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // QVERIFY here returns only from the lambda; the caller then finds no texts.
    QVERIFY(dialog != nullptr);
    inspect(dialog);
    dialog->reject();
  });
}

}  // namespace

// A new main window is opened before each test and destroyed after it, and its settings are kept
// in a private temporary folder.
class LanguageTest : public QObject, public test::WindowControls {
  Q_OBJECT

 public slots:
  // Receives the URLs that QDesktopServices would open for the file, https and mailto schemes
  // registered in initTestCase, so the help button's target can be checked without opening a
  // browser.
  void OpenUrl(const QUrl& url) { opened_.append(url); }

 private:
  std::unique_ptr<TMainForm> form_;
  QTemporaryDir settingsDir_;
  QList<QUrl> opened_;

  // The form owned here; after cleanup it is null until init opens a new one.
  QWidget* Root() const override { return form_.get(); }

  void OpenWindow() {
    form_ = std::make_unique<TMainForm>();
    form_->SetPumpInterval(std::chrono::milliseconds(0));
    form_->show();
    // Waits until the window is shown, so the geometry and focus checks are meaningful.
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  // The tests expect the language to change before trigger returns, with no event loop turn.
  void Choose(const char* language) { Item(language)->trigger(); }

  // A run over one archive whose headers are encrypted: a summary, and a failed archive.
  void SearchWithAFailure(const QTemporaryDir& tree) {
    test::rar::Rar4Builder locked;
    locked.Main(0x0080).Raw("8bytesal");
    // The builder's bytes are written as locked.rar into the given tree.
    QFile file(tree.filePath(QStringLiteral("locked.rar")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(locked.Str().data(), static_cast<qint64>(locked.Str().size()));
    file.close();
    // Selector item 1 is rar in table order, so only locked.rar is examined.
    Box("FileTypeComboBox")->setCurrentIndex(1);
    Box("FileNameComboBox")->setEditText(QStringLiteral("*"));
    Box("PathNameComboBox")->setEditText(tree.path());
    Button("SearchButton")->click();
    // The failure is already recorded when click returns.
    QCOMPARE(form_->FailedArchives().size(), std::size_t{1});
  }

  // Returns the Chinese texts of the dialog that the button opens: an empty list if there are
  // none, or 'no dialog' if nothing modal opened.
  QStringList DialogTexts(QToolButton* button) {
    QStringList chinese;
    QMap<QString, QString> texts;
    // This has to be set up before the click, because click blocks in the dialog's loop until
    // reject.
    OnModalDialog([&](QDialog* dialog) { texts = TextsOf(dialog); });
    button->click();
    if (texts.isEmpty()) return {QStringLiteral("no dialog")};
    return ChineseTexts(texts);
  }

 private slots:
  void initTestCase() {
    SetUpApplication();
    // Destroying the form between tests must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(settingsDir_.isValid());
    // Settings go to settingsDir_, where init and languageSurvivesARestart look for Orvalen.ini;
    // XDG_CONFIG_HOME is moved under it as well.
    qputenv("ORVALEN_SETTINGS_DIR", QFile::encodeName(settingsDir_.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsDir_.filePath(QStringLiteral("config"))));
    for (const char* scheme : {"file", "https", "mailto"}) {
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "OpenUrl");
    }
  }

  void init() {
    // Removing the settings file before each window opens makes every test start from defaults,
    // including Chinese.
    QFile::remove(QDir(settingsDir_.path()).filePath(QStringLiteral("Orvalen.ini")));
    opened_.clear();
    OpenWindow();
  }

  void cleanup() {
    // Clears any answerers a test installed, before the form is destroyed.
    SetMessageBoxAnswerer({});
    SetFolderDialogAnswerer({});
    SetExportDialogAnswerer({});
    SetPasswordAnswerer({});
    form_.reset();
  }

  void freshStartIsChinese() {
    // With no settings file, the window starts in Chinese with only the Chinese item checked.
    QVERIFY(Item("LanguageChinese1")->isChecked());
    QVERIFY(!Item("LanguageEnglish1")->isChecked());
    QCOMPARE(CurrentUiLanguage(), UiLanguage::kChinese);
    QCOMPARE(Find<QMenu>("File1")->title(), U("文件(&F)"));
    QCOMPARE(Find<QMenu>("Language1")->title(), U("语言 / Language(&L)"));
    QCOMPARE(Item("LanguageChinese1")->text(), U("中文"));
    QCOMPARE(Item("LanguageEnglish1")->text(), QStringLiteral("English"));
    QCOMPARE(Button("SearchButton")->text(), U("搜索"));
    QCOMPARE(Find<QLabel>("FileNameLabel")->text(), U("搜索一个被压缩在 "));
  }

  void switchingLanguageChangesEveryTextOfTheWindowAtOnce() {
    QTemporaryDir tree;
    // Starts with a status summary and a failed-archive count, both of which need translating.
    SearchWithAFailure(tree);
    // The Chinese summary comes from CompletionSummary: one RAR archive searched, no results, one
    // failure.
    QCOMPARE(Status(), QString::fromStdString(CompletionSummary(1, "RAR", 0, 1)));
    Choose("LanguageEnglish1");
    // No event loop turn: the texts changed at once.
    QCOMPARE(CurrentUiLanguage(), UiLanguage::kEnglish);
    QCOMPARE(Status(),
             QStringLiteral("Done! Searched 1 RAR archive; found 0 results (1 could not be read)"));
    QCOMPARE(Button("FailedArchivesButton")->text(), QStringLiteral("Unreadable archives: 1…"));
    // Failure reasons that are already stored are translated as well, not only the texts on
    // screen.
    QCOMPARE(form_->FailedArchives()[0].reason, QStringLiteral("Encrypted headers"));
    QCOMPARE(Find<QMenu>("File1")->title(), QStringLiteral("&File"));
    QVERIFY(Item("LanguageEnglish1")->isChecked());
    QVERIFY(!Item("LanguageChinese1")->isChecked());
    Choose("LanguageChinese1");
    QCOMPARE(Status(), QString::fromStdString(CompletionSummary(1, "RAR", 0, 1)));

    // Opening the filter band and typing into it makes its widgets and count visible, so they are
    // collected too.
    form_->FilterResults1Click();  // the filter band and its count show too
    Find<QLineEdit>("FilterEdit")->setText(QStringLiteral("x"));
    const QMap<QString, QString> chinese = TextsOf(form_.get());
    // More than 100 texts shows that the collection reached the whole window.
    QVERIFY(chinese.size() > 100);
    Choose("LanguageEnglish1");
    const QMap<QString, QString> english = TextsOf(form_.get());
    QCOMPARE(ChineseTexts(english), QStringList());
    // The same keys in both languages mean that no text became empty or appeared in only one
    // language.
    QCOMPARE(english.keys(), chinese.keys());

    // Qt's later LanguageChange changes nothing more, and back in Chinese every text is as it was.
    QCoreApplication::processEvents();
    QCOMPARE(TextsOf(form_.get()), english);
    Choose("LanguageChinese1");
    // Every Chinese text is restored exactly, including the status and the filter count.
    QCOMPARE(TextsOf(form_.get()), chinese);
  }

  // The summary names the kind as the selector shows it, in either language.
  void summaryNamesTheKindAsTheSelectorShowsIt() {
    QTemporaryDir tree;
    QComboBox* kinds = Box("FileTypeComboBox");
    // The item is found by its Chinese text, since a new window starts in Chinese.
    kinds->setCurrentIndex(kinds->findText(QString::fromUtf8("ZIP类")));
    Box("FileNameComboBox")->setEditText(QStringLiteral("*"));
    Box("PathNameComboBox")->setEditText(tree.path());
    Button("SearchButton")->click();
    // The empty tree holds no archive, so 0 are searched, and the kind is written as the selector
    // shows it.
    QCOMPARE(Status(), QString::fromUtf8("已完成! 已搜索过0个 ZIP类 压缩文档；共找到0个结果"));
    Choose("LanguageEnglish1");
    // The selected item keeps its place and shows its English name.
    QCOMPARE(kinds->currentText(), QStringLiteral("ZIP-based"));
    QCOMPARE(Status(), QStringLiteral("Done! Searched 0 ZIP-based archives; found 0 results"));
  }

  void dialogsAndMessagesFollowTheLanguage() {
    QTemporaryDir tree;
    SearchWithAFailure(tree);
    Choose("LanguageEnglish1");

    // The About dialog must show no Chinese once English is chosen.
    QCOMPARE(DialogTexts(Button("AboutButton")), QStringList());
    {
      // The longer English version label leaves room for the date after it.
      TAboutForm about(form_.get());
      auto* version = about.findChild<QLabel*>(QStringLiteral("RzLabel5"));
      auto* date = about.findChild<QLabel*>(QStringLiteral("RzLabel4"));
      // Both edges are checked: the two labels do not overlap, and the date is not clipped at the
      // parent's right side.
      QVERIFY(version->geometry().right() < date->geometry().left());
      QVERIFY(date->geometry().right() < date->parentWidget()->width());
    }
    // The failed-archives dialog, reasons included, must show no Chinese either.
    QCOMPARE(DialogTexts(Button("FailedArchivesButton")), QStringList());

    QStringList asked;
    // Answers No, so nothing is cleared, and records the caption and the text.
    SetMessageBoxAnswerer(
        [&asked](const QString& text, const QString& caption, QMessageBox::StandardButtons) {
          asked << caption << text;
          return QMessageBox::No;
        });
    Button("BtnClean")->click();
    QCOMPARE(asked, QStringList({QStringLiteral("Warning"),
                                 QStringLiteral("This clears every history entry.\nGo on?")}));
    // Returning no folder cancels the choice; only the dialog title is recorded.
    SetFolderDialogAnswerer([&asked](const QString& title, const QString&) {
      asked << title;
      return std::optional<QString>();
    });
    Button("SelDirButton")->click();
    QCOMPARE(asked.last(), QStringLiteral("Choose a start folder"));

    // A pattern that is no regular expression is named in the window's language.
    Item("SearchRegex")->trigger();
    // With regular expressions on, '(' opens a group that never closes.
    Box("FileNameComboBox")->setEditText(QStringLiteral("("));
    Button("SearchButton")->click();
    QVERIFY2(asked.last().startsWith(QStringLiteral("The regular expression is not valid")),
             qPrintable(asked.last()));
    // The message is wrapped in a one-entry map so that ChineseTexts can be reused.
    QCOMPARE(ChineseTexts({{QStringLiteral("message"), asked.last()}}), QStringList());

    // The manual in the window's language.
    const QString bin = QCoreApplication::applicationDirPath();
    // The first click is in English and the second in Chinese, so opened_ holds both URLs in that
    // order.
    Button("HelpButton")->click();
    Choose("LanguageChinese1");
    Button("HelpButton")->click();
    // HelpFilePath gives the English manual's path for true and the Chinese one for false.
    QCOMPARE(opened_, QList<QUrl>({QUrl::fromLocalFile(HelpFilePath(bin, true)),
                                   QUrl::fromLocalFile(HelpFilePath(bin, false))}));
  }

  // 解压到… and 打开条目 ask and tell in the window's language, and the status text they leave
  // changes language with the window.
  void entryCommandsSpeakTheWindowsLanguage() {
    QTemporaryDir tree;
    test::ZipEntry locked = test::StoredEntry("locked.txt", "not really encrypted");
    // Sets the zip encryption flag, bit 0, although the data is stored plainly, so extracting it
    // asks for a password.
    locked.flags = 0x0001;
    const std::string zip = test::BuildZip({test::StoredEntry("plain.txt", "p"), locked});
    QFile file(tree.filePath(QStringLiteral("e.zip")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(zip.data(), static_cast<qint64>(zip.size()));
    file.close();
    Choose("LanguageEnglish1");
    Box("FileNameComboBox")->setEditText(QStringLiteral("*.txt"));
    Box("PathNameComboBox")->setEditText(tree.path());
    Button("SearchButton")->click();
    // Flushing moves any queued rows into the model, so both results can be counted.
    form_->ResultRows().FlushPendingRows();
    QCOMPARE(form_->ResultRows().rowCount(), 2);

    QStringList told;
    SetMessageBoxAnswerer(
        [&told](const QString& text, const QString& caption, QMessageBox::StandardButtons) {
          told << caption << text;
          return QMessageBox::No;
        });
    // Declining the password leaves locked.txt unextracted, with a reason.
    SetPasswordAnswerer([&told](const QString& prompt) -> std::optional<QString> {
      told << prompt;
      return std::nullopt;
    });
    QTemporaryDir target;
    // Every folder choice returns target.
    SetFolderDialogAnswerer([&told, &target](const QString& title, const QString&) {
      told << title;
      return std::optional<QString>(target.path());
    });
    // Both rows are selected, so each extraction handles both entries.
    Find<QTreeView>("ResultListView")->selectAll();
    Item("ExtractTo1")->trigger();  // plain.txt is written; locked.txt wants a password
    const QString folder = QDir::toNativeSeparators(target.path());
    QCOMPARE(Status(), QStringLiteral("Entries extracted to %1: 1").arg(folder));
    Item("ExtractTo1")->trigger();  // now plain.txt is there: asked, and kept
    QCOMPARE(Status(), QStringLiteral("Entries extracted to %1: 0").arg(folder));
    form_->OpenEntry1Click();  // the first row's entry, in the list's order
    // Each question records its caption and text, or its title, so at least ten entries show that
    // every command asked and told.
    QVERIFY2(told.size() >= 10, qPrintable(told.join('|')));
    QCOMPARE(ChineseTexts({{QStringLiteral("told"), told.join('|')}}), QStringList());
    // Each English phrase must appear somewhere in the joined texts.
    for (const char* english :
         {"Extract To", "Replace it?",
          "Please enter the password:", "The entry is encrypted and no password was given",
          "A file of that name is already in the folder; it was kept", "Reason: "}) {
      QVERIFY2(told.join('|').contains(QLatin1String(english)), english);
    }

    // What the status bar still shows follows the language.
    Item("ExtractTo1")->trigger();
    Choose("LanguageChinese1");
    // The status text left by the last extraction is rebuilt in Chinese with the same folder and
    // count.
    QCOMPARE(Status(), U("已解压 0 个条目到 %1").arg(folder));
  }

  void helpFileOfTheLanguage_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("opened");
    const QStringList both{"bin/Orvalen.html", "bin/Orvalen.en.html"};
    const QStringList installed{"share/orvalen/Orvalen.html", "share/orvalen/Orvalen.en.html"};
    // Each row gives the files placed under a temporary prefix, the language asked for, and the
    // path expected.
    QTest::newRow("beside, Chinese") << both << false << "bin/Orvalen.html";
    QTest::newRow("beside, English") << both << true << "bin/Orvalen.en.html";
    QTest::newRow("installed, English") << installed << true << "share/orvalen/Orvalen.en.html";
    // With no English manual, an English window falls back to the Chinese one.
    QTest::newRow("no English manual")
        << QStringList{"bin/Orvalen.html"} << true << "bin/Orvalen.html";
  }

  void helpFileOfTheLanguage() {
    QFETCH(QStringList, files);
    QFETCH(bool, english);
    QFETCH(QString, opened);
    QTemporaryDir prefix;
    // bin exists in every row because the lookup starts from it.
    QDir(prefix.path()).mkpath(QStringLiteral("bin"));
    for (const QString& file : files) {
      QDir(prefix.path()).mkpath(QFileInfo(file).path());
      QFile manual(prefix.filePath(file));
      // The files are left empty, so only their existence matters.
      QVERIFY(manual.open(QIODevice::WriteOnly));
    }
    // Both sides are compared in cleanPath form.
    QCOMPARE(HelpFilePath(prefix.filePath(QStringLiteral("bin")), english),
             QDir::cleanPath(prefix.filePath(opened)));
  }

  void languageSurvivesARestart() {
    Choose("LanguageEnglish1");
    form_.reset();  // saves
    QFile ini(QDir(settingsDir_.path()).filePath(QStringLiteral("Orvalen.ini")));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // The language is stored as a number, with 1 for English.
    QVERIFY(ini.readAll().contains("Language=1"));
    ini.close();

    // Switching to Chinese in memory means only the saved file can bring English back.
    ApplyUiLanguage(UiLanguage::kChinese);  // as a new process starts
    OpenWindow();
    QCOMPARE(CurrentUiLanguage(), UiLanguage::kEnglish);
    QVERIFY(Item("LanguageEnglish1")->isChecked());
    // No Chinese text remains anywhere after English is restored.
    QCOMPARE(ChineseTexts(TextsOf(form_.get())), QStringList());

    Choose("LanguageChinese1");
    form_.reset();
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // 0 stands for Chinese.
    QVERIFY(ini.readAll().contains("Language=0"));
    ini.close();
    OpenWindow();
    QCOMPARE(CurrentUiLanguage(), UiLanguage::kChinese);
    QCOMPARE(Find<QMenu>("File1")->title(), U("文件(&F)"));
  }

  void controlsHaveAccessibleNamesAndRoles() {
    struct Expected {
      const char* name;
      QAccessible::Role role;
    };
    // SearchButton reports ButtonMenu, a button with a drop-down menu; every other button reports
    // a plain Button role.
    const Expected controls[] = {
        {"SearchButton", QAccessible::ButtonMenu},
        {"SelDirButton", QAccessible::Button},
        {"AboutButton", QAccessible::Button},
        {"HelpButton", QAccessible::Button},
        {"WebButton", QAccessible::Button},
        {"ExitButton", QAccessible::Button},
        {"FileTypeComboBox", QAccessible::ComboBox},
        {"FileNameComboBox", QAccessible::ComboBox},
        {"SearchTargetComboBox", QAccessible::ComboBox},
        {"PathNameComboBox", QAccessible::ComboBox},
        {"BtnSelectDirectory", QAccessible::Button},
        {"BtnClean", QAccessible::Button},
        {"BtnOpen", QAccessible::Button},
        {"ClearAll", QAccessible::Button},
        {"GridLines", QAccessible::Button},
        {"ResultListView", QAccessible::Tree},
        {"StatusBar", QAccessible::StatusBar},
    };
    for (const UiLanguage language : {UiLanguage::kChinese, UiLanguage::kEnglish}) {
      // The same checks run in both languages, which are switched by triggering their items.
      Item(language == UiLanguage::kChinese ? "LanguageChinese1" : "LanguageEnglish1")->trigger();
      for (const Expected& control : controls) {
        QAccessibleInterface* access =
            QAccessible::queryAccessibleInterface(Find<QWidget>(control.name));
        QVERIFY2(access != nullptr, control.name);
        QCOMPARE(access->role(), control.role);
        const QString name = access->text(QAccessible::Name);
        const QString description = access->text(QAccessible::Description);
        QVERIFY2(!name.isEmpty(), control.name);
        QVERIFY2(!description.isEmpty(), control.name);
        // The name and description together contain Chinese exactly when Chinese is chosen.
        QCOMPARE(HasChinese(name + description), language == UiLanguage::kChinese);
      }
      // On Linux a box is read out as its value, named by the label before it.
      for (const char* box :
           {"FileTypeComboBox", "FileNameComboBox", "SearchTargetComboBox", "PathNameComboBox"}) {
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(Find<QWidget>(box));
        const auto labels = access->relations(QAccessible::Label);
        // Each box must have exactly one label relation, and that label must be a static text with
        // a name.
        QVERIFY2(labels.size() == 1, box);
        QCOMPARE(labels[0].first->role(), QAccessible::StaticText);
        QVERIFY2(!labels[0].first->text(QAccessible::Name).isEmpty(), box);
      }
      QAccessibleInterface* close =
          QAccessible::queryAccessibleInterface(Find<QWidget>("FilterCloseButton"));
      // The filter band's close button has a name as well.
      QVERIFY(!close->text(QAccessible::Name).isEmpty());
      // The list's columns are named by their headers.
      QAccessibleInterface* list =
          QAccessible::queryAccessibleInterface(Find<QWidget>("ResultListView"));
      QAccessibleTableInterface* table = list->tableInterface();
      QVERIFY(table != nullptr);
      // The accessible table has as many columns as the model.
      QCOMPARE(table->columnCount(), ResultListModel::kColumnCount);
      QCOMPARE(table->columnDescription(0),
               language == UiLanguage::kChinese ? U("名称") : QStringLiteral("Name"));
      // A later column is checked through the model's own index constant.
      QCOMPARE(
          table->columnDescription(ResultListModel::kEntryModified),
          language == UiLanguage::kChinese ? U("条目修改时间") : QStringLiteral("Entry Modified"));
    }
  }

  void tabFollowsTheTwoInputRowsThenTheList() {
    // The window has to be active before it takes keyboard focus; the file name box holds the
    // focus first.
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QCOMPARE(QApplication::focusWidget(), Box("FileNameComboBox"));
    const char* order[] = {"SearchTargetComboBox", "PathNameComboBox", "ResultListView",
                           "FileTypeComboBox", "FileNameComboBox"};
    // Each Tab press goes to whichever widget has focus now; the cycle passes through the other
    // three boxes and the list and comes back to the start.
    for (const char* next : order) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
    }
    // What only the mouse reached has a menu item: the search options and the failed archives.
    auto* options = Find<QMenu>("SearchOptions1");
    QVERIFY(Find<QMenu>("File1")->actions().contains(options->menuAction()));
    QVERIFY(options->actions().contains(Item("SearchSub")));
    QVERIFY(options->actions().contains(Item("SearchRegex")));
    QVERIFY(options->actions().contains(Item("SearchFullPath")));
    QVERIFY(Find<QMenu>("View1")->actions().contains(Item("ShowFailedArchives1")));
    // Disabled in a new window, where no archive has failed yet.
    QVERIFY(!Item("ShowFailedArchives1")->isEnabled());
  }
};

}  // namespace orvalen

// QTEST_MAIN provides main, creating the QApplication and running the LanguageTest slots.
QTEST_MAIN(orvalen::LanguageTest)

#include "language_test.moc"
