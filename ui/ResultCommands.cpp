// The commands on the result list and on the input histories.
#include <QStatusBar>

#include "ui/MainUnit.h"
#include "ui/ResultListView.h"
#include "ui/ResultModel.h"

namespace orvalen {

void TMainForm::ResultListViewColumnClick(int /*column*/) {
  // Sorting by a column is not built yet.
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
  // Opening the selected row's archive is not built yet.
}

void TMainForm::ClearAllClick() {
  // Rows waiting to be shown belong to the list already.
  if (resultRows_->rowCount() + resultRows_->PendingRows() == 0) return;
  StatusBar->clearMessage();
  resultRows_->Clear();
}

void TMainForm::BtnCleanClick() {
  // Clearing the input histories is not built yet.
}

}  // namespace orvalen
