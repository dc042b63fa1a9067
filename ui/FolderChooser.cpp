// The folder command: picking the start folder in the desktop's folder dialog.
#include "ui/MainUnit.h"

namespace orvalen {

void TMainForm::SelDirButtonClick() {
  // The folder dialog is not built yet.
}

}  // namespace orvalen
