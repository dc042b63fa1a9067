#include "ui/ResultModel.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "search/rows.h"
#include "ui/TypeIcons.h"

namespace orvalen {

namespace {

constexpr std::size_t kNameBlockSize = std::size_t{1} << 20;

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const char* const kCaptions[ResultListModel::kColumnCount] = {"名称", "所在压缩文档", "修改时间",
                                                              "大小", "在压缩文档中的位置"};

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
      break;
    case Qt::TextAlignmentRole:
      if (index.column() == kSize) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      break;
    default:
      break;
  }
  return {};
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
  if (role == Qt::DisplayRole) return QString::fromUtf8(kCaptions[section]);
  if (role == Qt::TextAlignmentRole && section == kSize) {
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

void ResultListModel::AddRow(const std::shared_ptr<const ArchiveRecord>& archive,
                             std::string_view entry, int iconIndex) {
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
  rows_.push_back({StoreEntry(entry), static_cast<std::uint32_t>(entry.size()),
                   static_cast<std::uint32_t>(archives_.size() - 1), iconIndex});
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
    default:
      return {};
  }
}

}  // namespace orvalen
