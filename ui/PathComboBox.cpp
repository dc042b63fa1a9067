#include "ui/PathComboBox.h"

#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>

namespace orvalen {

TPathComboBox::TPathComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setCompleter(nullptr);  // the completion below replaces the list-based one
  lineEdit()->installEventFilter(this);
  connect(lineEdit(), &QLineEdit::textEdited, this, &TPathComboBox::Complete);
}

bool TPathComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    deleting_ = key == Qt::Key_Backspace || key == Qt::Key_Delete;
  }
  return QComboBox::eventFilter(watched, event);
}

QString TPathComboBox::CompletedFolder(const QString& typed) {
  const qsizetype slash = typed.lastIndexOf(QLatin1Char('/'));
  const QString prefix = typed.mid(slash + 1);
  if (prefix.isEmpty()) return {};
  const QString parent = slash < 0 ? QStringLiteral(".") : typed.left(slash + 1);
  QDir::Filters filters = QDir::Dirs | QDir::NoDotAndDotDot;
  if (prefix.startsWith(QLatin1Char('.'))) filters |= QDir::Hidden;
  // File names here are case-sensitive, so the typed part always matches the stored one.
  const QStringList names = QDir(parent).entryList(filters, QDir::Name);
  for (const QString& name : names) {
    if (name.startsWith(prefix, Qt::CaseSensitive) && name.size() > prefix.size()) {
      return typed.left(slash + 1) + name;
    }
  }
  return {};
}

void TPathComboBox::Complete(const QString& text) {
  QLineEdit* edit = lineEdit();
  const bool deleting = deleting_;
  deleting_ = false;
  if (deleting || text.isEmpty() || edit->cursorPosition() != text.size()) return;
  if (text.endsWith(QLatin1Char('.'))) return;
  const QString completed = CompletedFolder(text);
  if (completed.isEmpty()) return;
  edit->setText(completed);
  // The completed part is selected, so that typing on replaces it.
  edit->setSelection(static_cast<int>(completed.size()),
                     -static_cast<int>(completed.size() - text.size()));
}

}  // namespace orvalen
