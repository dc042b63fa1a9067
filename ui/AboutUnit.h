// TAboutForm: the About box, with the product picture, the version and where to find us.
#pragma once

#include <QDialog>

namespace orvalen {

class TAboutForm final : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutForm(QWidget* parent);

  void OKButtonClick();

 protected:
  // Its one button has no default or cancel role: Enter and Esc leave the box open.
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace orvalen
