#include "ui/TypeIcons.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QPixmap>

#include "core/text.h"

namespace orvalen {

namespace {

constexpr int kSmallIcon = 16;
constexpr std::string_view kFolderKey = ".";

}  // namespace

std::string TypeIconCache::Folded(std::string_view key) {
  for (char c : key) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()))
          .toCaseFolded()
          .toStdString();
    }
  }
  return AsciiLowered(key);
}

QIcon TypeIconCache::FetchIcon(std::string_view key) {
  QIcon icon;
  if (key == kFolderKey) {
    icon = QIcon::fromTheme(QStringLiteral("folder"));
    if (icon.isNull()) icon = QIcon(QStringLiteral(":/icons/folder.svg"));
  } else {
    // The type is told by the name alone: nothing is written or read on disk.
    static const QMimeDatabase mimeDatabase;
    const QString name =
        QStringLiteral("x") + QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    const QMimeType mime = mimeDatabase.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull()) icon = QIcon(QStringLiteral(":/icons/file.svg"));
  }
  // One fixed small picture per key: painting a row then never asks the theme again.
  return QIcon(icon.pixmap(kSmallIcon, kSmallIcon));
}

int TypeIconCache::TypeIconIndex(std::string_view key) {
  if (lastIndex_ >= 0 && key == lastKey_) return lastIndex_;
  std::string folded = Folded(key);
  int index = 0;
  if (const auto it = positions_.find(folded); it != positions_.end()) {
    index = it->second;
  } else {
    index = Count();
    images_.push_back(FetchIcon(key));
    keys_.push_back(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    positions_.emplace(std::move(folded), index);
  }
  lastKey_.assign(key);
  lastIndex_ = index;
  return index;
}

const QIcon& TypeIconCache::Icon(int index) const {
  static const QIcon kNone;
  if (index < 0 || index >= Count()) return kNone;
  return images_[static_cast<std::size_t>(index)];
}

}  // namespace orvalen
