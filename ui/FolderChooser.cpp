// The folder command: picking the start folder in the desktop's folder dialog.
#include "ui/FolderChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <utility>

#include "ui/MainUnit.h"
#include "ui/PathComboBox.h"

namespace orvalen {

namespace {

FolderDialogAnswerer& Answerer() {
  static FolderDialogAnswerer answerer;
  return answerer;
}

}  // namespace

std::optional<QString> BrowseForFolder(QWidget* owner, const QString& title,
                                       const QString& startFolder) {
  if (const FolderDialogAnswerer& answer = Answerer()) return answer(title, startFolder);
  const QString chosen =
      QFileDialog::getExistingDirectory(owner, title, startFolder, QFileDialog::ShowDirsOnly);
  if (chosen.isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(chosen);
}

void SetFolderDialogAnswerer(FolderDialogAnswerer answerer) {
  Answerer() = std::move(answerer);
}

void TMainForm::SelDirButtonClick() {
  // The dialog opens at the folder in the box when there is one.
  const QString typed = PathNameComboBox->currentText();
  const QString start = !typed.isEmpty() && QFileInfo(typed).isDir() ? typed : QString();
  const std::optional<QString> chosen = BrowseForFolder(this, tr("选择一个起始目录"), start);
  // Only the box's text changes; the folder joins the history when a search runs.
  if (chosen) PathNameComboBox->setEditText(*chosen);
}

}  // namespace orvalen
