// The view options and input histories the window starts with and keeps at its end.
#include <QAction>
#include <QComboBox>
#include <QStatusBar>
#include <QToolBar>

#include "ui/MainUnit.h"
#include "ui/PathComboBox.h"
#include "ui/ResultListView.h"

namespace orvalen {

// Until a settings file is read, every option takes its first-start value.
void TMainForm::RestoreSettings() {
  PathNameComboBox->setEditText(PathNameComboBox->count() > 0 ? PathNameComboBox->itemText(0)
                                                              : QString());
  ResultListView->SetGridLines(false);
  SearchSub->setChecked(true);
  ShowTool1->setChecked(true);
  Toolbar->setVisible(true);
  RzToolbar3->setVisible(true);
  ShowStatusBar1->setChecked(true);
  StatusBar->setVisible(true);
  ShowGridLines1->setChecked(ResultListView->GridLines());
  GridLines1->setChecked(ResultListView->GridLines());
  FileTypeComboBox->setCurrentIndex(0);
  SearchTargetComboBox->setCurrentIndex(0);
}

void TMainForm::SaveSettings() {
  // Nothing is kept between runs yet.
}

}  // namespace orvalen
