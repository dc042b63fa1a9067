// The archives a run could not read, and the dialog that lists them with the reasons.
#pragma once

#include <QDialog>
#include <QString>

#include <vector>

namespace orvalen {

struct FailedArchive {
  QString path;
  QString reason;
};

class FailedArchivesDialog final : public QDialog {
  Q_OBJECT

 public:
  FailedArchivesDialog(const std::vector<FailedArchive>& archives, QWidget* parent);
};

}  // namespace orvalen
