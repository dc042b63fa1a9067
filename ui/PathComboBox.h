// TPathComboBox: an editable box of folder paths that completes folder names while typing.
#pragma once

#include <QComboBox>

namespace orvalen {

class TPathComboBox final : public QComboBox {
  Q_OBJECT

 public:
  explicit TPathComboBox(QWidget* parent);

  // The text completed to the first existing folder (by name order) in the typed text's parent
  // folder whose name begins with the typed last component; empty when there is none.
  static QString CompletedFolder(const QString& typed);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Complete(const QString& text);

  bool deleting_ = false;  // the edit comes from Backspace or Delete: complete nothing
};

}  // namespace orvalen
