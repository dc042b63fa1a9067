// Help, the web site, e-mail, the About box and the exit command.
#include "ui/MainUnit.h"

namespace orvalen {

void TMainForm::HelpButtonClick() {
  // The help manual is not built yet.
}

void TMainForm::OrvalenHomepage1Click() {
  // The web site command is not built yet.
}

void TMainForm::SendaEmail1Click() {
  // The e-mail command is not built yet.
}

void TMainForm::AboutButtonClick() {
  // The About box is not built yet.
}

void TMainForm::ExitButtonClick() {
  // The exit command is not built yet; the title bar's close button ends the program.
}

}  // namespace orvalen
