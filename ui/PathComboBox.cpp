#include "ui/PathComboBox.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

#include "ui/FolderLister.h"

namespace orvalen {

TPathComboBox::TPathComboBox(QWidget* parent) : QComboBox(parent), lister_(new FolderLister(this)) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setCompleter(nullptr);  // the completion below replaces the list-based one
  // Keys reach the box, the focus proxy of its line edit, and the box hands them on without
  // the line edit's event filters seeing them; keys sent to the line edit itself skip the box.
  installEventFilter(this);
  lineEdit()->installEventFilter(this);
  connect(lineEdit(), &QLineEdit::textEdited, this, &TPathComboBox::Edited);
  connect(lister_, &FolderLister::Listed, this, &TPathComboBox::TryComplete);
}

bool TPathComboBox::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == this || watched == lineEdit()) && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    deleting_ = key == Qt::Key_Backspace || key == Qt::Key_Delete;
  }
  return QComboBox::eventFilter(watched, event);
}

bool TPathComboBox::ListingPending() const {
  return lister_->Pending();
}

QString TPathComboBox::ParentFolder(const QString& typed) {
  const qsizetype slash = typed.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QStringLiteral(".") : typed.left(slash + 1);
}

QString TPathComboBox::CompletedFolder(const QString& typed, const QStringList& names) {
  const qsizetype slash = typed.lastIndexOf(QLatin1Char('/'));
  const QString prefix = typed.mid(slash + 1);
  if (prefix.isEmpty()) return {};
  // File names here are case-sensitive, so the typed part always matches the stored one. The
  // names that begin with it follow each other in name order; hidden ones begin with ".".
  for (auto it = std::lower_bound(names.begin(), names.end(), prefix);
       it != names.end() && it->startsWith(prefix, Qt::CaseSensitive); ++it) {
    if (it->size() > prefix.size()) return typed.left(slash + 1) + *it;
  }
  return {};
}

void TPathComboBox::Edited(const QString& text) {
  const bool deleting = deleting_;
  deleting_ = false;
  typed_.clear();
  if (deleting || text.isEmpty() || lineEdit()->cursorPosition() != text.size()) return;
  if (text.endsWith(QLatin1Char('/'))) {
    lister_->Names(text);  // listed by the time the next letter comes
    return;
  }
  if (text.endsWith(QLatin1Char('.'))) return;
  typed_ = text;
  TryComplete();
}

void TPathComboBox::TryComplete() {
  QLineEdit* edit = lineEdit();
  // Only a text still as typed, with the cursor at its end, is completed.
  if (typed_.isEmpty() || edit->text() != typed_ || edit->hasSelectedText() ||
      edit->cursorPosition() != typed_.size()) {
    return;
  }
  const QStringList* names = lister_->Names(ParentFolder(typed_));
  if (names == nullptr) return;  // TryComplete runs again when the listing arrives
  const QString typed = std::exchange(typed_, QString());
  const QString completed = CompletedFolder(typed, *names);
  if (completed.isEmpty()) return;
  edit->setText(completed);
  // The completed part is selected, so that typing on replaces it.
  edit->setSelection(static_cast<int>(completed.size()),
                     -static_cast<int>(completed.size() - typed.size()));
}

}  // namespace orvalen
