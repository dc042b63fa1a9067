#include "ui/FailedArchives.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orvalen {

FailedArchivesDialog::FailedArchivesDialog(const std::vector<FailedArchive>& archives,
                                           QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("FailedArchivesDialog"));
  setWindowTitle(tr("无法读取的压缩文档"));
  auto* layout = new QVBoxLayout(this);
  auto* note =
      new QLabel(tr("以下 %1 个压缩文档无法读取，搜索跳过了它们：").arg(archives.size()), this);
  layout->addWidget(note);

  auto* list = new QTreeWidget(this);
  list->setObjectName(QStringLiteral("FailedArchivesList"));
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setHeaderLabels({tr("压缩文档"), tr("原因")});
  for (const FailedArchive& archive : archives) {
    auto* item = new QTreeWidgetItem(list, {archive.path, archive.reason});
    item->setToolTip(0, archive.path);
  }
  list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  list->header()->setStretchLastSection(false);
  layout->addWidget(list);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(tr("关闭"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(520, 260);
}

}  // namespace orvalen
