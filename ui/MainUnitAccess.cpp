// What a screen reader says about the window's controls, and the order the keyboard visits them.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QToolButton>

#include "ui/Language.h"
#include "ui/MainUnit.h"
#include "ui/PathComboBox.h"
#include "ui/ResultListView.h"

namespace orvalen {

namespace {

struct Description {
  QWidget* control;
  const char* name;  // nullptr: the control's own text names it
  const char* description;
};

}  // namespace

void TMainForm::DescribeControls() {
  const Description descriptions[] = {
      {SearchButton, nullptr, QT_TR_NOOP("开始搜索；搜索进行时按下则中止搜索")},
      {SelDirButton, nullptr, QT_TR_NOOP("选择搜索的起始目录")},
      {AboutButton, nullptr, QT_TR_NOOP("显示本软件的版本和联系方式")},
      {HelpButton, nullptr, QT_TR_NOOP("打开使用手册")},
      {WebButton, nullptr, QT_TR_NOOP("在浏览器中打开支持网站")},
      {ExitButton, nullptr, QT_TR_NOOP("关闭窗口，退出本软件")},
      {FileTypeComboBox, QT_TR_NOOP("压缩文档类型"), QT_TR_NOOP("在哪一种压缩文档中搜索")},
      {FileNameComboBox, QT_TR_NOOP("名称"),
       QT_TR_NOOP("要找的条目名称；* 代表任意多个字符，? 代表一个字符")},
      {SearchTargetComboBox, QT_TR_NOOP("搜索对象"), QT_TR_NOOP("要找的是文件还是文件夹")},
      {PathNameComboBox, QT_TR_NOOP("搜索范围"), QT_TR_NOOP("从这个文件夹开始搜索")},
      {BtnSelectDirectory, QT_TR_NOOP("选择起始目录"), QT_TR_NOOP("浏览并选择搜索的起始目录")},
      {BtnClean, QT_TR_NOOP("清空历史记录"), QT_TR_NOOP("清空名称和搜索范围的历史记录")},
      {BtnOpen, QT_TR_NOOP("打开压缩文档"),
       QT_TR_NOOP("用桌面的默认程序打开选中结果所在的压缩文档")},
      {ClearAll, QT_TR_NOOP("清除所有结果"), QT_TR_NOOP("清除结果列表中的所有结果")},
      {GridLines, QT_TR_NOOP("显示/隐藏网格线"), QT_TR_NOOP("在结果列表中显示或隐藏网格线")},
      {ResultListView, QT_TR_NOOP("搜索结果"),
       QT_TR_NOOP("找到的条目，每行一个：名称、所在压缩文档、修改时间、大小、"
                  "在压缩文档中的位置、条目大小、条目修改时间")},
      {StatusBar, QT_TR_NOOP("状态栏"), QT_TR_NOOP("搜索的进度，搜索结束后是结果摘要")},
      {FailedArchivesButton, nullptr, QT_TR_NOOP("查看无法读取的压缩文档及原因")},
      {findChild<QToolButton*>(QStringLiteral("FilterCloseButton")), QT_TR_NOOP("关闭筛选"),
       QT_TR_NOOP("清空筛选文字并关闭筛选栏")},
      {FilterEdit, QT_TR_NOOP("筛选结果"),
       QT_TR_NOOP("只显示名称或在压缩文档中的位置含有这段文字的结果")},
  };
  for (const Description& d : descriptions) {
    if (d.name != nullptr) SetUiText(d.control, TextRole::kAccessibleName, kFormContext, d.name);
    SetUiText(d.control, TextRole::kAccessibleDescription, kFormContext, d.description);
  }
  // Each label of the input rows names the box after it.
  FileNameLabel->setBuddy(FileTypeComboBox);
  RzLabel2->setBuddy(FileNameComboBox);
  RzLabel1->setBuddy(SearchTargetComboBox);
  RzLabel3->setBuddy(PathNameComboBox);
}

void TMainForm::BuildKeyboardCommands() {
  // The search button's options, otherwise only under the mouse, also in the File menu.
  SearchOptions1 = new QMenu(File1);
  SearchOptions1->setObjectName(QStringLiteral("SearchOptions1"));
  SetUiText(SearchOptions1, TextRole::kText, kFormContext, QT_TR_NOOP("搜索选项(&O)"));
  SearchOptions1->setFont(font());
  for (QAction* option : PopupMenu2->actions()) {
    if (option->isCheckable()) SearchOptions1->addAction(option);
  }
  const QList<QAction*> items = File1->actions();
  File1->insertMenu(items.size() > 1 ? items[1] : nullptr, SearchOptions1);
  // The failed archives' button of the status bar takes no focus: the View menu opens the list.
  ShowFailedArchives1 = new QAction(this);
  ShowFailedArchives1->setObjectName(QStringLiteral("ShowFailedArchives1"));
  SetUiText(ShowFailedArchives1, TextRole::kText, kFormContext,
            QT_TR_NOOP("无法读取的压缩文档(&U)…"));
  AddSeparator(View1, "N31");
  View1->addAction(ShowFailedArchives1);
  connect(ShowFailedArchives1, &QAction::triggered, this, [this] { ShowFailedArchives(); });
}

void TMainForm::SetTabOrder() {
  // The two input rows, read as one sentence, then the results.
  for (QWidget* control :
       {static_cast<QWidget*>(FileTypeComboBox), static_cast<QWidget*>(SearchTargetComboBox),
        static_cast<QWidget*>(ResultListView)}) {
    control->setFocusPolicy(Qt::StrongFocus);
  }
  setTabOrder(FileTypeComboBox, FileNameComboBox);
  setTabOrder(FileNameComboBox, SearchTargetComboBox);
  setTabOrder(SearchTargetComboBox, PathNameComboBox);
  setTabOrder(PathNameComboBox, ResultListView);
}

}  // namespace orvalen
