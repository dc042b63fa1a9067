// Orvalen: the window a user searches from.
#include <QApplication>

#include "ui/Application.h"
#include "ui/MainUnit.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  orvalen::SetUpApplication();
  orvalen::TMainForm mainForm;
  mainForm.show();
  return QApplication::exec();
}
