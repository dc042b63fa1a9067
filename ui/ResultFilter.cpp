#include "ui/ResultFilter.h"

#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <string>
#include <unordered_set>

#include "core/text.h"
#include "ui/ResultModel.h"
#include "ui/ShellCommands.h"

namespace orvalen {

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == ':';
}

// Where the folder part ends: after the last separator, 0 when there is none.
std::size_t FolderEnd(std::string_view entry) {
  std::size_t end = entry.size();
  while (end > 0 && !IsSeparator(entry[end - 1])) --end;
  return end;
}

// Whether lowered (ASCII letters lowered) stands in text at, ASCII letters in either case.
bool SameAt(std::string_view lowered, std::string_view text, std::size_t at) {
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    if (AsciiLower(text[at + i]) != lowered[i]) return false;
  }
  return true;
}

// The rows' names lie all over memory once the rows are sorted: a row's name is asked for this
// many rows before it is read, so that many reads are under way at once.
constexpr int kReadAhead = 24;

void ReadSoon(std::string_view text) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(text.data());
#else
  (void)text;
#endif
}

}  // namespace

RowFilterText::RowFilterText(std::string_view text) : needle_(AsciiLowered(text)) {
  if (needle_.empty()) return;
  // c | 0x20 is c lowered for ASCII letters and equals a lowered letter for no other byte.
  if (needle_[0] >= 'a' && needle_[0] <= 'z') firstMask_ = 0x20;
  // A separator before the text's last character can be the entry's last separator, with the
  // folder part on one side and the name on the other.
  mayStraddle_ = std::any_of(needle_.begin(), needle_.end() - 1, IsSeparator);
}

bool RowFilterText::ShowsAllOf(const RowFilterText& other) const {
  return other.needle_.find(needle_) != std::string::npos;
}

// Name and PathInArchive are the entry split after its last separator, with a "\" before the
// folder part. One scan of the entry finds the text in either; the split is looked for only when
// the text could span it, or starts with that "\".
bool RowFilterText::Shows(std::string_view entry) const {
  const std::size_t n = needle_.size();
  if (n == 0) return true;
  const std::string_view needle(needle_);
  if (needle[0] == '\\' && n - 1 <= entry.size() && SameAt(needle.substr(1), entry, 0) &&
      n - 1 <= FolderEnd(entry)) {
    return true;
  }
  if (n > entry.size()) return false;
  const std::string_view tail = needle.substr(1);
  for (std::size_t at = 0, last = entry.size() - n; at <= last; ++at) {
    if ((entry[at] | firstMask_) != needle[0] || !SameAt(tail, entry, at + 1)) continue;
    if (!mayStraddle_) return true;
    const std::size_t split = FolderEnd(entry);
    if (at + n <= split || at >= split) return true;
  }
  return false;
}

ResultFilter::ResultFilter(ResultListModel& rows, QObject* parent)
    : QAbstractProxyModel(parent), rows_(rows) {
  setSourceModel(&rows);
  connect(&rows, &QAbstractItemModel::rowsAboutToBeInserted, this,
          &ResultFilter::SourceRowsAboutToBeInserted);
  connect(&rows, &QAbstractItemModel::rowsInserted, this, &ResultFilter::SourceRowsInserted);
  // The rows go only all at once; any other removal is taken the same way.
  const auto beginReset = [this] { beginResetModel(); };
  const auto endReset = [this] {
    Refilter(false);
    endResetModel();
    emit RowCountsChanged();
  };
  connect(&rows, &QAbstractItemModel::modelAboutToBeReset, this, beginReset);
  connect(&rows, &QAbstractItemModel::modelReset, this, endReset);
  connect(&rows, &QAbstractItemModel::rowsAboutToBeRemoved, this, beginReset);
  connect(&rows, &QAbstractItemModel::rowsRemoved, this, endReset);
  connect(&rows, &QAbstractItemModel::layoutAboutToBeChanged, this,
          &ResultFilter::SourceLayoutAboutToBeChanged);
  connect(&rows, &QAbstractItemModel::layoutChanged, this, &ResultFilter::SourceLayoutChanged);
  connect(&rows, &QAbstractItemModel::dataChanged, this, &ResultFilter::SourceDataChanged);
  connect(&rows, &QAbstractItemModel::headerDataChanged, this,
          &QAbstractItemModel::headerDataChanged);
}

int ResultFilter::TotalRows() const {
  return rows_.rowCount();
}

void ResultFilter::SetFilterText(const QString& text) {
  if (text == text_) return;
  const QByteArray bytes = text.toUtf8();
  RowFilterText filter(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  const bool narrowing = IsFiltering() && filter_.ShowsAllOf(filter);
  emit layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<int> heldRows;
  heldRows.reserve(static_cast<std::size_t>(before.size()));
  for (const QModelIndex& place : before) {
    heldRows.push_back(place.isValid() ? SourceRow(place.row()) : -1);
  }
  text_ = text;
  filter_ = std::move(filter);
  Refilter(narrowing);
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i) {
    const int row = heldRows[static_cast<std::size_t>(i)] < 0
                        ? -1
                        : ProxyRow(heldRows[static_cast<std::size_t>(i)]);
    after.append(row < 0 ? QModelIndex() : index(row, before[i].column()));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
  emit RowCountsChanged();
}

std::vector<int> ResultFilter::ShownAmong(int from, int to) const {
  std::vector<int> shown;
  for (int row = from; row < to; ++row) {
    if (row + kReadAhead < to) ReadSoon(rows_.Entry(row + kReadAhead));
    if (filter_.Shows(rows_.Entry(row))) shown.push_back(row);
  }
  return shown;
}

void ResultFilter::Refilter(bool narrowing) {
  if (!IsFiltering()) {
    shown_ = {};
    return;
  }
  if (!narrowing) {
    shown_ = ShownAmong(0, rows_.rowCount());
    return;
  }
  // A longer text shows a part of what the shorter one showed: only those rows are looked at.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    if (i + kReadAhead < shown_.size()) ReadSoon(rows_.Entry(shown_[i + kReadAhead]));
    if (filter_.Shows(rows_.Entry(shown_[i]))) shown_[kept++] = shown_[i];
  }
  shown_.resize(kept);
}

int ResultFilter::ProxyRow(int sourceRow) const {
  if (!IsFiltering()) return sourceRow;
  const auto at = std::lower_bound(shown_.begin(), shown_.end(), sourceRow);
  if (at == shown_.end() || *at != sourceRow) return -1;
  return static_cast<int>(at - shown_.begin());
}

QModelIndex ResultFilter::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
    return {};
  }
  return createIndex(row, column);
}

QModelIndex ResultFilter::parent(const QModelIndex& /*child*/) const {
  return {};
}

QModelIndex ResultFilter::sibling(int row, int column, const QModelIndex& /*idx*/) const {
  return index(row, column);
}

int ResultFilter::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return IsFiltering() ? static_cast<int>(shown_.size()) : rows_.rowCount();
}

int ResultFilter::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_.columnCount();
}

bool ResultFilter::hasChildren(const QModelIndex& parent) const {
  return !parent.isValid() && rowCount() > 0;
}

QVariant ResultFilter::headerData(int section, Qt::Orientation orientation, int role) const {
  return rows_.headerData(section, orientation, role);
}

QModelIndex ResultFilter::mapToSource(const QModelIndex& proxyIndex) const {
  if (!proxyIndex.isValid() || proxyIndex.model() != this) return {};
  return rows_.index(SourceRow(proxyIndex.row()), proxyIndex.column());
}

QModelIndex ResultFilter::mapFromSource(const QModelIndex& sourceIndex) const {
  if (!sourceIndex.isValid()) return {};
  const int row = ProxyRow(sourceIndex.row());
  return row < 0 ? QModelIndex() : index(row, sourceIndex.column());
}

Qt::ItemFlags ResultFilter::flags(const QModelIndex& index) const {
  const Qt::ItemFlags flags = QAbstractProxyModel::flags(index);
  return index.isValid() ? flags | Qt::ItemIsDragEnabled : flags;
}

QStringList ResultFilter::mimeTypes() const {
  return {QStringLiteral("text/uri-list")};
}

QMimeData* ResultFilter::mimeData(const QModelIndexList& indexes) const {
  std::vector<int> rows;
  rows.reserve(static_cast<std::size_t>(indexes.size()));
  for (const QModelIndex& place : indexes) {
    if (place.isValid() && place.model() == this) rows.push_back(place.row());
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  QList<QUrl> urls;
  std::unordered_set<std::string> seen;
  for (const int row : rows) {
    // The path as the file system has it: the Archive column's text is not, when not UTF-8.
    const std::string& archive = rows_.Archive(SourceRow(row)).path;
    if (!seen.insert(archive).second) continue;
    urls.append(LocalFileUrl(archive));
  }
  if (urls.isEmpty()) return nullptr;
  auto* data = new QMimeData;
  data->setUrls(urls);
  return data;
}

void ResultFilter::SourceRowsAboutToBeInserted(const QModelIndex& parent, int first, int last) {
  if (!parent.isValid() && !IsFiltering()) beginInsertRows({}, first, last);
}

void ResultFilter::SourceRowsInserted(const QModelIndex& parent, int first, int last) {
  if (parent.isValid()) return;
  if (!IsFiltering()) {
    endInsertRows();
  } else if (last == rows_.rowCount() - 1) {
    // Rows come at the end: those shown follow the rows shown before.
    const std::vector<int> added = ShownAmong(first, last + 1);
    if (!added.empty()) {
      const int at = static_cast<int>(shown_.size());
      beginInsertRows({}, at, at + static_cast<int>(added.size()) - 1);
      shown_.insert(shown_.end(), added.begin(), added.end());
      endInsertRows();
    }
  } else {
    beginResetModel();
    Refilter(false);
    endResetModel();
  }
  emit RowCountsChanged();
}

void ResultFilter::SourceLayoutAboutToBeChanged() {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  heldPlaces_ = persistentIndexList();
  heldRows_.clear();
  heldRows_.reserve(static_cast<std::size_t>(heldPlaces_.size()));
  for (const QModelIndex& place : heldPlaces_) heldRows_.emplace_back(mapToSource(place));
}

void ResultFilter::SourceLayoutChanged() {
  Refilter(false);
  QModelIndexList after;
  after.reserve(heldPlaces_.size());
  for (qsizetype i = 0; i < heldPlaces_.size(); ++i) {
    const QPersistentModelIndex& row = heldRows_[static_cast<std::size_t>(i)];
    const int place = row.isValid() ? ProxyRow(row.row()) : -1;
    after.append(place < 0 ? QModelIndex() : index(place, heldPlaces_[i].column()));
  }
  changePersistentIndexList(heldPlaces_, after);
  heldPlaces_.clear();
  heldRows_.clear();
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ResultFilter::SourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                     const QList<int>& roles) {
  if (!topLeft.isValid() || !bottomRight.isValid()) return;
  int first = topLeft.row();
  int last = bottomRight.row();
  if (IsFiltering()) {
    first =
        static_cast<int>(std::lower_bound(shown_.begin(), shown_.end(), first) - shown_.begin());
    last =
        static_cast<int>(std::upper_bound(shown_.begin(), shown_.end(), last) - shown_.begin()) - 1;
    if (first > last) return;
  }
  emit dataChanged(index(first, topLeft.column()), index(last, bottomRight.column()), roles);
}

}  // namespace orvalen
