#include "ui/ResultModel.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "search/rows.h"
#include "ui/TypeIcons.h"

namespace orvalen {

namespace {

constexpr std::size_t kNameBlockSize = std::size_t{1} << 20;

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const char* const kCaptions[ResultListModel::kColumnCount] = {
    "名称", "所在压缩文档", "修改时间", "大小", "在压缩文档中的位置", "条目大小", "条目修改时间"};

// The lock shown beside the size of an encrypted entry: the theme's, else one drawn here.
QIcon LockIcon() {
  static const QIcon icon = [] {
    QIcon themed = QIcon::fromTheme(QStringLiteral("emblem-locked"));
    if (!themed.isNull()) return themed;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(90, 90, 90), 1.6));
    painter.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
    painter.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7.5));
    painter.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 150, 30));
    painter.drawRoundedRect(QRectF(2.5, 7, 11, 8), 1.5, 1.5);
    return QIcon(pixmap);
  }();
  return icon;
}

}  // namespace

ResultListModel::ResultListModel(const TypeIconCache& icons, QObject* parent)
    : QAbstractTableModel(parent), icons_(icons) {}

int ResultListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shown_;
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

// A flat list: telling the view so spares it a question per row each time it lays rows out.
bool ResultListModel::hasChildren(const QModelIndex& parent) const {
  return !parent.isValid() && shown_ > 0;
}

Qt::ItemFlags ResultListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  switch (role) {
    case Qt::DisplayRole:
      return Text(index.row(), index.column());
    case Qt::DecorationRole:
      if (index.column() == kName) return icons_.Icon(IconIndex(index.row()));
      if (index.column() == kEntrySize &&
          RowAt(index.row()).encryption == EntryDetails::Encryption::kEncrypted) {
        return LockIcon();
      }
      break;
    case Qt::ToolTipRole:
      if (index.column() == kEntrySize &&
          RowAt(index.row()).encryption == EntryDetails::Encryption::kEncrypted) {
        return QString::fromUtf8("已加密");
      }
      break;
    case Qt::TextAlignmentRole:
      if (index.column() == kSize || index.column() == kEntrySize) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      }
      break;
    default:
      break;
  }
  return {};
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
  if (role == Qt::DisplayRole) return QString::fromUtf8(kCaptions[section]);
  if (role == Qt::TextAlignmentRole && (section == kSize || section == kEntrySize)) {
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  }
  return {};
}

void ResultListModel::RowStore::push_back(const Row& row) {
  if (size_ == blocks_.size() * kBlockRows) {
    blocks_.push_back(std::make_unique_for_overwrite<Row[]>(kBlockRows));
  }
  (*this)[size_++] = row;
}

void ResultListModel::RowStore::reserve(std::size_t rows) {
  while (blocks_.size() * kBlockRows < rows) {
    blocks_.push_back(std::make_unique_for_overwrite<Row[]>(kBlockRows));
  }
}

void ResultListModel::RowStore::clear() {
  blocks_.clear();
  size_ = 0;
}

const char* ResultListModel::StoreEntry(std::string_view entry) {
  if (entry.size() > blockSize_ - blockUsed_) {
    blockSize_ = std::max(kNameBlockSize, entry.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize_));
    blockUsed_ = 0;
  }
  char* at = blocks_.back().get() + blockUsed_;
  if (!entry.empty()) std::memcpy(at, entry.data(), entry.size());
  blockUsed_ += entry.size();
  return at;
}

std::uint8_t ResultListModel::MethodIndex(const char* method) {
  if (method == nullptr) return 0;
  for (std::size_t i = 0; i < methods_.size(); ++i) {
    if (methods_[i] == method) return static_cast<std::uint8_t>(i + 1);
  }
  if (methods_.size() >= std::numeric_limits<std::uint8_t>::max()) return 0;
  methods_.push_back(method);
  return static_cast<std::uint8_t>(methods_.size());
}

void ResultListModel::AddRow(const std::shared_ptr<const ArchiveRecord>& archive,
                             std::string_view entry, const EntryDetails& details, int iconIndex) {
  // A list view counts its rows in int, and the row keeps the name's length in 32 bits.
  if (rows_.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      entry.size() > std::numeric_limits<std::uint32_t>::max()) {
    return;
  }
  if (archives_.empty() || archives_.back().record != archive) {
    const std::string modified = FormatFileTime(archive->modified);
    const std::string size = FormatFileSize(archive->size);
    archives_.push_back({archive, FromUtf8(archive->path), QString::fromStdString(modified),
                         QString::fromStdString(size), TimeTextKey(modified), SizeTextKey(size)});
  }
  rows_.push_back({StoreEntry(entry), details.size, details.packed, details.modified,
                   static_cast<std::uint32_t>(entry.size()),
                   static_cast<std::uint32_t>(archives_.size() - 1), iconIndex,
                   details.modifiedNanos, MethodIndex(details.method), details.encryption});
}

void ResultListModel::FlushPendingRows() {
  const int total = static_cast<int>(rows_.size());
  if (total == shown_) return;
  beginInsertRows(QModelIndex(), shown_, total - 1);
  shown_ = total;
  endInsertRows();
}

void ResultListModel::Clear() {
  beginResetModel();
  rows_.clear();
  archives_.clear();
  methods_.clear();
  blocks_.clear();
  blockUsed_ = 0;
  blockSize_ = 0;
  shown_ = 0;
  endResetModel();
}

void ResultListModel::Reserve(int rows) {
  if (rows > 0) rows_.reserve(static_cast<std::size_t>(rows));
}

const ResultListModel::Row& ResultListModel::RowAt(int row) const {
  Q_ASSERT(row >= 0 && static_cast<std::size_t>(row) < rows_.size());
  return rows_[static_cast<std::size_t>(row)];
}

std::string_view ResultListModel::Entry(int row) const {
  const Row& r = RowAt(row);
  return {r.entry, r.entryLength};
}

const ArchiveRecord& ResultListModel::Archive(int row) const {
  return *archives_[RowAt(row).archive].record;
}

EntryDetails ResultListModel::Details(int row) const {
  const Row& r = RowAt(row);
  EntryDetails details;
  details.size = r.size;
  details.packed = r.packed;
  details.modified = r.modified;
  details.modifiedNanos = r.modifiedNanos;
  details.encryption = r.encryption;
  details.method = r.method == 0 ? nullptr : methods_[r.method - 1U];
  return details;
}

int ResultListModel::IconIndex(int row) const {
  return RowAt(row).icon;
}

QString ResultListModel::Text(int row, int column) const {
  const Row& r = RowAt(row);
  const ArchiveColumns& archive = archives_[r.archive];
  const std::string_view entry(r.entry, r.entryLength);
  switch (column) {
    case kName:
      return FromUtf8(RowName(entry));
    case kArchive:
      return archive.path;
    case kModified:
      return archive.modified;
    case kSize:
      return archive.size;
    case kPathInArchive:
      return FromUtf8(RowPathInArchive(entry));
    case kEntrySize:
      return r.size == EntryDetails::kUnknownSize ? QString()
                                                  : QString::fromStdString(FormatFileSize(r.size));
    case kEntryModified:
      return r.modified == EntryDetails::kUnknownTime
                 ? QString()
                 : QString::fromStdString(FormatFileTime(r.modified));
    default:
      return {};
  }
}

}  // namespace orvalen
