// The archives a run could not read, and the dialog that lists them with the reasons.
#pragma once

#include <QDialog>
#include <QString>

#include <vector>

#include "core/failure.h"

namespace orvalen {

struct FailedArchive {
  QString path;
  QString reason;   // as the window words it in its language
  Failure failure;  // as the engine gave it, to word it again in another language
};

class FailedArchivesDialog final : public QDialog {
  Q_OBJECT

 public:
  FailedArchivesDialog(const std::vector<FailedArchive>& archives, QWidget* parent);
};

}  // namespace orvalen
