#include "ui/TypeIcons.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QPixmap>

#include "core/text.h"

namespace orvalen {

namespace {

constexpr int kSmallIcon = 16;
const QString kFolderKey = QStringLiteral(".");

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

QIcon TypeIconCache::FetchIcon(const QString& key) {
  QIcon icon;
  if (key == kFolderKey) {
    icon = QIcon::fromTheme(QStringLiteral("folder"));
    if (icon.isNull()) icon = QIcon(QStringLiteral(":/icons/folder.svg"));
  } else {
    // The type is told by the name alone: nothing is written or read on disk.
    static const QMimeDatabase mimeDatabase;
    const QMimeType mime =
        mimeDatabase.mimeTypeForFile(QStringLiteral("x") + key, QMimeDatabase::MatchExtension);
    icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull()) icon = QIcon(QStringLiteral(":/icons/file.svg"));
  }
  // One fixed small picture: painting the row again never asks the theme.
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
    keys_.push_back(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    positions_.emplace(std::move(folded), index);
  }
  lastKey_.assign(key);
  lastIndex_ = index;
  return index;
}

QIcon TypeIconCache::Icon(int index) const {
  if (index < 0 || index >= Count()) return {};
  if (const auto found = keptAt_.find(index); found != keptAt_.end()) {
    kept_.splice(kept_.begin(), kept_, found->second);
    return found->second->second;
  }
  ++fetches_;
  QIcon icon = FetchIcon(keys_[static_cast<std::size_t>(index)]);
  kept_.emplace_front(index, icon);
  keptAt_[index] = kept_.begin();
  if (kept_.size() > static_cast<std::size_t>(kMaxKeptIcons)) {
    keptAt_.erase(kept_.back().first);
    kept_.pop_back();
  }
  return icon;
}

}  // namespace orvalen
