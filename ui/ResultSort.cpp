// Sorting the result list. Each row's key is read once per sort, and an index of keys is sorted
// instead of comparing texts per comparison: a million rows sort in a fraction of a second. The
// rows of one archive share its Archive, Modified and Size texts, so those columns rank the
// archives first and sort the rows by rank.
#include <algorithm>
#include <numeric>

#include "search/text.h"
#include "ui/ResultModel.h"
#include "ui/ResultSort.h"

namespace orvalen {

namespace {

unsigned char MappedByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - ('a' - 'A')) : byte;
}

// The first eight mapped bytes as one number, zeros past the end: two texts whose numbers
// differ compare as their numbers do, so only equal numbers need the texts themselves.
std::uint64_t PrefixKey(std::string_view text) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    key = (key << 8) | (i < text.size() ? MappedByte(text[i]) : 0U);
  }
  return key;
}

struct TextKey {
  std::uint64_t prefix;
  const char* text;
  std::uint32_t length;
  std::uint32_t row;
};

struct RankKey {
  std::uint32_t rank;
  std::uint32_t row;
};

// Rows that compare equal keep their order, in either direction.
template <typename Element, typename Less>
void SortKeys(std::vector<Element>& keys, bool descending, Less less) {
  if (descending) {
    std::stable_sort(keys.begin(), keys.end(),
                     [&less](const Element& a, const Element& b) { return less(b, a); });
  } else {
    std::stable_sort(keys.begin(), keys.end(), less);
  }
}

}  // namespace

int CompareListTexts(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = MappedByte(a[i]);
    const unsigned char y = MappedByte(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void ResultListModel::Sort(int column, bool descending) {
  FlushPendingRows();
  if (shown_ < 2 || column < 0 || column >= kColumnCount) return;
  Reorder(SortedOrder(column, descending));
}

std::vector<std::uint32_t> ResultListModel::SortedOrder(int column, bool descending) const {
  const auto count = static_cast<std::uint32_t>(rows_.size());
  std::vector<std::uint32_t> order(count);
  if (column == kName || column == kPathInArchive) {
    std::vector<TextKey> keys(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::string_view entry(rows_[i].entry, rows_[i].entryLength);
      // Every PathInArchive text starts with the same "\", so the folder parts decide.
      const std::string_view text = column == kName ? LastComponent(entry) : FolderPart(entry);
      keys[i] = {PrefixKey(text), text.data(), static_cast<std::uint32_t>(text.size()), i};
    }
    SortKeys(keys, descending, [](const TextKey& a, const TextKey& b) {
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      return CompareListTexts({a.text, a.length}, {b.text, b.length}) < 0;
    });
    for (std::uint32_t i = 0; i < count; ++i) order[i] = keys[i].row;
    return order;
  }
  const std::vector<std::uint32_t> ranks = ArchiveRanks(column);
  std::vector<RankKey> keys(count);
  for (std::uint32_t i = 0; i < count; ++i) keys[i] = {ranks[rows_[i].archive], i};
  SortKeys(keys, descending, [](const RankKey& a, const RankKey& b) { return a.rank < b.rank; });
  for (std::uint32_t i = 0; i < count; ++i) order[i] = keys[i].row;
  return order;
}

// Each archive's place among all archives by the column's text; equal texts share a place.
std::vector<std::uint32_t> ResultListModel::ArchiveRanks(int column) const {
  std::vector<std::uint32_t> byValue(archives_.size());
  std::iota(byValue.begin(), byValue.end(), 0U);
  const auto compare = [this, column](std::uint32_t x, std::uint32_t y) {
    const ArchiveColumns& a = archives_[x];
    const ArchiveColumns& b = archives_[y];
    switch (column) {
      case kModified:
        return (a.modifiedKey > b.modifiedKey) - (a.modifiedKey < b.modifiedKey);
      case kSize:
        return (a.sizeKey > b.sizeKey) - (a.sizeKey < b.sizeKey);
      default:
        return CompareListTexts(a.record->path, b.record->path);
    }
  };
  std::sort(byValue.begin(), byValue.end(),
            [&compare](std::uint32_t x, std::uint32_t y) { return compare(x, y) < 0; });
  std::vector<std::uint32_t> ranks(archives_.size());
  std::uint32_t rank = 0;
  for (std::size_t i = 0; i < byValue.size(); ++i) {
    if (i > 0 && compare(byValue[i - 1], byValue[i]) != 0) ++rank;
    ranks[byValue[i]] = rank;
  }
  return ranks;
}

void ResultListModel::Reorder(const std::vector<std::uint32_t>& order) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  RowStore sorted;
  sorted.reserve(order.size());
  for (const std::uint32_t old : order) sorted.push_back(rows_[old]);
  rows_ = std::move(sorted);
  // The view's selection and current row follow their rows.
  const QModelIndexList before = persistentIndexList();
  if (!before.isEmpty()) {
    std::vector<int> newPosition(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) newPosition[order[i]] = static_cast<int>(i);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
      after.append(index.isValid() ? this->index(newPosition[static_cast<std::size_t>(index.row())],
                                                 index.column())
                                   : QModelIndex());
    }
    changePersistentIndexList(before, after);
  }
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace orvalen
