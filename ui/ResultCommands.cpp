// The commands on the result list and on the input histories.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScopeGuard>
#include <QStatusBar>

#include "ui/MainUnit.h"
#include "ui/MessageBox.h"
#include "ui/PathComboBox.h"
#include "ui/ResultListView.h"
#include "ui/ResultModel.h"
#include "ui/ShellCommands.h"

namespace orvalen {

namespace {

constexpr int kPleaseWaitPointSize = 11;

}  // namespace

void TMainForm::ResultListViewColumnClick(int column) {
  if (column < 0 || column >= ResultListModel::kColumnCount) return;
  SortColumn = column;
  {
    // Millions of rows take a moment: the pointer says so, shown before the work starts.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QGuiApplication::sync();
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    resultRows_->Sort(SortColumn, SortDescending);
  }
  ResultListView->ShowSortOrder(SortColumn, SortDescending);
  // Each sort command runs the other way from the one before, whichever column it names.
  SortDescending = !SortDescending;
}

void TMainForm::ByName1Click() {
  ResultListViewColumnClick(ResultListModel::kName);
}
void TMainForm::ByLocation1Click() {
  ResultListViewColumnClick(ResultListModel::kArchive);
}
void TMainForm::ByModified1Click() {
  ResultListViewColumnClick(ResultListModel::kModified);
}
void TMainForm::BySize1Click() {
  ResultListViewColumnClick(ResultListModel::kSize);
}
void TMainForm::ByPathinArchive1Click() {
  ResultListViewColumnClick(ResultListModel::kPathInArchive);
}

void TMainForm::ResultListViewDblClick() {
  const int row = OpenRow();
  if (row < 0) return;
  ShellOpen(LocalFileUrl(resultRows_->Archive(row).path));
}

void TMainForm::ClearAllClick() {
  // Rows waiting to be shown belong to the list already.
  if (resultRows_->rowCount() + resultRows_->PendingRows() == 0) return;
  StatusBar->clearMessage();
  const QRect listArea = ResultListView->geometry();
  ResultListView->hide();
  // The only sign of life while the rows go: a text centred where the list was.
  if (PleaseWaitLabel == nullptr) {
    PleaseWaitLabel = new QLabel(QString::fromUtf8("请稍候..."), this);
    PleaseWaitLabel->setObjectName(QStringLiteral("PleaseWaitLabel"));
    QFont waitFont = font();
    waitFont.setPointSize(kPleaseWaitPointSize);
    PleaseWaitLabel->setFont(waitFont);
    PleaseWaitLabel->setAlignment(Qt::AlignCenter);
    PleaseWaitLabel->setAutoFillBackground(true);
  }
  PleaseWaitLabel->setGeometry(listArea);
  PleaseWaitLabel->show();
  PleaseWaitLabel->raise();
  PleaseWaitLabel->repaint();
  resultRows_->Clear();
  PleaseWaitLabel->hide();
  ResultListView->show();
}

void TMainForm::BtnCleanClick() {
  const QMessageBox::StandardButton answer = ShowMessageBox(
      this, QString::fromUtf8("本操作会清空所有的历史记录\n要继续吗？"), QString::fromUtf8("警告"),
      QMessageBox::Yes | QMessageBox::No, QMessageBox::Question);
  if (answer != QMessageBox::Yes) return;
  for (QComboBox* box : {FileNameComboBox, static_cast<QComboBox*>(PathNameComboBox)}) {
    box->clearEditText();
    box->clear();
  }
}

}  // namespace orvalen
