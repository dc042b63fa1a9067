// TPathComboBox: an editable box of folder paths that completes folder names while typing.
#pragma once

#include <QComboBox>

namespace orvalen {

class FolderLister;

class TPathComboBox final : public QComboBox {
  Q_OBJECT

 public:
  explicit TPathComboBox(QWidget* parent);

  // The completion of typed to the first folder (by name order) among names, the subfolders of
  // typed's parent folder, whose name begins with the typed last component; empty when there is
  // none.
  static QString CompletedFolder(const QString& typed, const QStringList& names);
  // The folder whose subfolders complete typed: the part up to its last "/", or "." for none.
  static QString ParentFolder(const QString& typed);
  // A folder listing asked for by typing has not arrived yet.
  bool ListingPending() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Edited(const QString& text);
  void TryComplete();

  FolderLister* lister_;
  bool deleting_ = false;  // the edit comes from Backspace or Delete: complete nothing
  QString typed_;          // the text as typed, waiting for its folder's listing; empty: nothing
};

}  // namespace orvalen
