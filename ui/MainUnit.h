// TMainForm: the main window. Controls carry their designer names as object names.
#pragma once

#include <QIcon>
#include <QLabel>
#include <QMainWindow>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "readers/names.h"
#include "search/walk.h"
#include "ui/FailedArchives.h"
#include "ui/Language.h"
#include "ui/TypeIcons.h"

class QAction;
class QActionGroup;
class QComboBox;
class QLineEdit;
class QMenu;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace orvalen {

class CatalogueIndex;
struct IndexProblem;
struct ExtractCallbacks;
class PrivateTempFolder;
class ResultFilter;
class ResultListModel;
class TResultListView;
class TPathComboBox;
class TSettingsFile;

// The translation context of the main window's texts: lupdate's name for TMainForm.
inline constexpr char kFormContext[] = "orvalen::TMainForm";
// Sets a selector's items in the current language and widens it to show the longest whole.
void TranslateSelector(QComboBox* box);

// A picture holder the user never sees: keeps one of the search button's two glyphs.
class GlyphHolder final : public QLabel {
 public:
  explicit GlyphHolder(QWidget* parent) : QLabel(parent) { hide(); }
  const QIcon& Glyph() const { return glyph_; }
  void SetGlyph(const QIcon& glyph);

 private:
  QIcon glyph_;
};

class TMainForm final : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  // The search run.
  void SearchButtonClick();
  void SearchSubClick();
  void FormKeyDown(int key, Qt::KeyboardModifiers shift);
  void SearchTargetComboBoxKeyDown(int key, Qt::KeyboardModifiers shift);
  void SetSearchControlsEnabled(bool enabled);
  static void PushHistory(QComboBox* box);
  // The one test of whether a run is in progress: started and not aborted.
  bool IsSearchRunning() const { return SearchButtonTag == 1 && !SearchAborted; }
  bool IsSearchAborted() const { return SearchAborted; }
  std::uint64_t ArchivesScanned() const { return RunCounters.archivesScanned; }
  // The archives the latest run could not read, with the reasons.
  const std::vector<FailedArchive>& FailedArchives() const { return failedArchives_; }
  void ShowFailedArchives();
  // How often the run lets the window work at most. Zero: at every pumping point, showing every
  // row and text at once (for tests).
  void SetPumpInterval(std::chrono::milliseconds interval) { pumpInterval_ = interval; }
  std::chrono::milliseconds PumpInterval() const { return pumpInterval_; }

  // The view toggles.
  void GridLinesClick();
  void ShowTool1Click();
  void ShowStatusBar1Click();
  // 查看 → 语言 / Language: the window's language, applied at once and kept in Orvalen.ini.
  void LanguageClick(UiLanguage language);
  // The 文件名编码 submenu (NameEncodingMenu.cpp): "auto" or the chosen code page's iconv name.
  QString NameEncodingChoice() const;
  void SetNameEncodingChoice(const QString& page);
  NameEncoding ChosenNameEncoding() const;

  // The result list commands.
  void ResultListViewDblClick();
  void ResultListViewColumnClick(int column);
  void ByName1Click();
  void ByLocation1Click();
  void ByModified1Click();
  void BySize1Click();
  void ByPathinArchive1Click();
  void ClearAllClick();
  void BtnCleanClick();

  // The commands added to the result list: copy, the archive's folder, export and the filter.
  void CopyRows1Click();
  void CopyArchivePath1Click();
  void CopyEntryPath1Click();
  void OpenFolder1Click();
  void ExportResults1Click();
  void ExportSelected1Click();
  void FilterResults1Click();
  void CloseFilter();

  // The commands on the entry itself (EntryCommands.cpp): open it with the desktop's program,
  // extract the selected entries, show or hide the entry's columns.
  void OpenEntry1Click();
  void ExtractTo1Click();
  void ShowEntryColumn(int column, bool shown);

  // The folder chooser, help, links, About box and exit.
  void SelDirButtonClick();
  void HelpButtonClick();
  void OrvalenHomepage1Click();
  void SendaEmail1Click();
  void AboutButtonClick();
  void ExitButtonClick();

  ResultListModel& ResultRows() { return *resultRows_; }
  // The rows the list shows, in its order: all of them or those the filter lets through.
  ResultFilter& ShownRows() { return *shownRows_; }
  TypeIconCache& TypeIcons() { return typeIconCache_; }

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // The toolbars are switched from the View menu only: no toolbar context menu.
  QMenu* createPopupMenu() override { return nullptr; }

 private:
  friend class WindowSearchHooks;

  // Building the window (MainUnitLayout.cpp).
  void BuildMenus();
  void BuildCommandToolbar();
  void BuildInputRows();
  void BuildSideToolbar();
  void BuildResultList();
  void BuildStatusBar();
  void BindCommands();
  void SetTabOrder();
  void BuildLanguageMenu();
  // Menu items for what only the mouse reached: the search options, the failed archives' list.
  void BuildKeyboardCommands();
  // Every text of the window again, in the language now installed.
  void Retranslate();
  // Accessible names and descriptions of the controls that show no text of their own.
  void DescribeControls();
  QAction* AddSeparator(QMenu* menu, const char* name);
  void BuildNameEncodingMenu();
  // source: the item's text, marked for translation; nullptr shows the page's own name.
  QAction* AddNameEncodingItem(const QString& page, const char* source, const QString& name);
  // The added result list commands and the filter band (ResultActions.cpp).
  void BuildResultCommands();
  void BuildFilterBar();
  void UpdateResultCommands();
  void UpdateFilterCount();
  void BuildEntryCommands();
  void UpdateEntryCommands(int selected);
  ExtractCallbacks EntryExtractCallbacks();
  // Rows of ResultRows() that are selected, in the list's order; the row the open commands use
  // (the current row when selected, else the first selected one), -1 when none is.
  std::vector<int> SelectedResultRows() const;
  std::vector<int> ShownResultRows() const;
  int OpenRow() const;
  // The list's columns as it shows them, left to right.
  std::vector<int> ShownColumns() const;
  void ExportRows(const std::vector<int>& rows);

  void FormCreate();
  void FormDestroy();
  void RestoreSettings();
  void SaveSettings();

  void ShowSearchLook();
  void AttachSearchMenu(bool attached);
  void ShowRunSummary();
  // The summary of the latest run in the language now installed.
  QString SummaryText() const;
  // Shows the text make gives in the language now installed, and makes it again when the
  // language changes while the status bar still shows it.
  void ShowStatusText(std::function<QString()> make);
  void UpdateFailedArchivesButton();
  // Tells a problem with the catalogue index (of the file at indexPath), once per session: later
  // searches that meet the same problem go on without it, unasked. text is what to show.
  std::unique_ptr<CatalogueIndex> OpenRunIndex(const std::string& startFolder);
  void WarnAboutIndex(const std::string& indexPath, const IndexProblem& problem,
                      const QString& text);

  // Run state.
  bool SearchAborted = false;
  int SearchButtonTag = 0;  // 1 from the start of a run, 0 after an abort press
  bool FolderTarget = false;
  SearchCounters RunCounters;  // ArchivesScanned and the unreadable ones; shared by nested runs
  std::vector<FailedArchive> failedArchives_;
  int summaryFileType_ = 0;               // the kind selector's item the latest run searched
  std::function<QString()> statusMaker_;  // what the status bar shows, to show it translated
  QString shownStatus_;
  std::set<std::string> indexProblemsTold_;  // index file and problem of each one told
  std::chrono::milliseconds pumpInterval_{5};

  TypeIconCache typeIconCache_;
  ResultListModel* resultRows_ = nullptr;
  ResultFilter* shownRows_ = nullptr;
  std::unique_ptr<TSettingsFile> settings_;  // from FormCreate to FormDestroy

  // Sort state: the column of the latest sort command and the direction of the next one.
  int SortColumn = 0;
  bool SortDescending = true;

  // Menus.
  QMenu* File1 = nullptr;
  QAction* Search1 = nullptr;
  QAction* SelectFolder1 = nullptr;
  QAction* Exit1 = nullptr;
  QMenu* Edit1 = nullptr;
  QAction* OpenArchive1 = nullptr;
  QAction* ClearAll1 = nullptr;
  QAction* CleanHistory1 = nullptr;
  QMenu* View1 = nullptr;
  QAction* ShowGridLines1 = nullptr;
  QAction* ShowTool1 = nullptr;
  QAction* ShowStatusBar1 = nullptr;
  QMenu* SearchOptions1 = nullptr;
  QAction* ShowFailedArchives1 = nullptr;
  QMenu* Language1 = nullptr;
  QAction* LanguageChinese1 = nullptr;
  QAction* LanguageEnglish1 = nullptr;
  QMenu* NameEncoding1 = nullptr;
  QActionGroup* NameEncodingGroup = nullptr;
  QMenu* Help1 = nullptr;
  QAction* Contents1 = nullptr;
  QAction* SendaEmail1 = nullptr;
  QAction* OrvalenHomepage1 = nullptr;
  QAction* About1 = nullptr;
  QMenu* PopupMenu2 = nullptr;
  QAction* SearchNow1 = nullptr;
  QAction* SearchSub = nullptr;
  QAction* SearchRegex = nullptr;     // the name pattern is a regular expression
  QAction* SearchFullPath = nullptr;  // it matches the whole path inside the archive
  QAction* SearchNested = nullptr;    // archives inside archives are searched too
  // How many levels of inner archives, and how many MiB they may unpack to (Orvalen.ini).
  int NestedDepth = 1;
  int NestedLimitMB = 256;
  QAction* SearchIndex = nullptr;  // unchanged archives are answered from the catalogue index
  QMenu* PopupMenu3 = nullptr;
  QAction* Open1 = nullptr;
  QAction* Clear1 = nullptr;
  QMenu* Sort1 = nullptr;
  QAction* ByName1 = nullptr;
  QAction* ByLocation1 = nullptr;
  QAction* ByModified1 = nullptr;
  QAction* BySize1 = nullptr;
  QAction* ByPathinArchive1 = nullptr;
  QAction* GridLines1 = nullptr;
  // Added result list commands, in the Edit menu and the list's context menu alike.
  QAction* CopyRows1 = nullptr;
  QAction* CopyArchivePath1 = nullptr;
  QAction* CopyEntryPath1 = nullptr;
  QAction* OpenFolder1 = nullptr;
  QAction* ExportResults1 = nullptr;
  QAction* ExportSelected1 = nullptr;
  QAction* FilterResults1 = nullptr;
  QAction* OpenEntry1 = nullptr;
  QAction* ExtractTo1 = nullptr;
  QMenu* ColumnsMenu = nullptr;  // the header's context menu
  QAction* ShowEntrySize1 = nullptr;
  QAction* ShowEntryModified1 = nullptr;
  // Entries opened from archives, removed with everything in it when the window goes.
  std::unique_ptr<PrivateTempFolder> openedEntries_;
  QString lastExtractFolder_;

  // Bands and their controls.
  QToolBar* Toolbar = nullptr;
  QToolButton* SearchButton = nullptr;
  QToolButton* SelDirButton = nullptr;
  QToolButton* AboutButton = nullptr;
  QToolButton* HelpButton = nullptr;
  QToolButton* WebButton = nullptr;
  QToolButton* ExitButton = nullptr;
  QToolBar* RzToolbar1 = nullptr;
  QLabel* FileNameLabel = nullptr;
  QComboBox* FileTypeComboBox = nullptr;
  QLabel* RzLabel2 = nullptr;
  QComboBox* FileNameComboBox = nullptr;
  QLabel* RzLabel1 = nullptr;
  QComboBox* SearchTargetComboBox = nullptr;
  QToolBar* RzToolbar2 = nullptr;
  QLabel* RzLabel3 = nullptr;
  TPathComboBox* PathNameComboBox = nullptr;
  QToolButton* BtnSelectDirectory = nullptr;
  QToolButton* BtnClean = nullptr;
  QToolBar* RzToolbar3 = nullptr;
  QToolButton* BtnOpen = nullptr;
  QToolButton* ClearAll = nullptr;
  QToolButton* GridLines = nullptr;
  TResultListView* ResultListView = nullptr;
  QStatusBar* StatusBar = nullptr;
  QToolButton* FailedArchivesButton = nullptr;
  GlyphHolder* Image1 = nullptr;
  GlyphHolder* Image2 = nullptr;
  QLabel* PleaseWaitLabel = nullptr;  // made by the first ClearAllClick
  QToolBar* FilterBar = nullptr;      // the filter band above the list, shown by FilterResults1
  QLineEdit* FilterEdit = nullptr;
  QLabel* FilterCountLabel = nullptr;  // in the status bar while the filter is on
};

}  // namespace orvalen
