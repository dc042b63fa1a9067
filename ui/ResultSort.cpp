// Sorting the result list. Each row's key is read once per sort, and an index of keys is sorted
// instead of comparing texts per comparison: a million rows sort in a fraction of a second. The
// rows of one archive share its Archive, Modified and Size texts, so those columns rank the
// archives first and sort the rows by rank.
#include <algorithm>
#include <limits>
#include <numeric>

#include "core/text.h"
#include "search/rows.h"
#include "ui/ResultModel.h"
#include "ui/ResultSort.h"

namespace orvalen {

namespace {

unsigned char MappedByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - ('a' - 'A')) : byte;
}

// A text to sort, its first sixteen mapped bytes as two numbers (zeros past its end), and the
// position it came from, which settles ties: rows that compare equal keep their order. Most
// comparisons are decided by the numbers alone, without reading the text, which lies elsewhere.
struct TextKey {
  std::uint64_t high;
  std::uint64_t low;
  const char* text;
  std::uint32_t length;
  std::uint32_t position;
};

constexpr std::size_t kKeyBytes = 16;

std::uint64_t Number(std::string_view text, std::size_t from) {
  std::uint64_t number = 0;
  for (std::size_t i = from; i < from + 8; ++i) {
    number = (number << 8) | (i < text.size() ? MappedByte(text[i]) : 0U);
  }
  return number;
}

TextKey MakeKey(std::string_view text, std::uint32_t position) {
  return {Number(text, 0), Number(text, 8), text.data(), static_cast<std::uint32_t>(text.size()),
          position};
}

// CompareListTexts of the two keys' texts.
int CompareKeys(const TextKey& a, const TextKey& b) {
  if (a.high != b.high) return a.high < b.high ? -1 : 1;
  if (a.low != b.low) return a.low < b.low ? -1 : 1;
  // The first sixteen bytes agree, so a text no longer than that is the start of the other.
  if (a.length <= kKeyBytes || b.length <= kKeyBytes) {
    return (a.length > b.length) - (a.length < b.length);
  }
  return CompareListTexts({a.text + kKeyBytes, a.length - kKeyBytes},
                          {b.text + kKeyBytes, b.length - kKeyBytes});
}

// Texts sorted by CompareListTexts. Texts often share a long start (a user's folder, an
// archive's top folder); when all of them do, that part is skipped, so that the numbers hold
// bytes that tell the texts apart. Reading a row's text is the slow part (the texts lie all over
// memory), so each is read once, and again only when there is a shared start to skip.
template <typename TextAt>
std::vector<TextKey> SortedTexts(std::uint32_t count, bool descending, TextAt textAt) {
  std::vector<TextKey> keys(count);
  std::size_t shared = 0;
  std::string_view first;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string_view text = textAt(i);
    keys[i] = MakeKey(text, i);
    if (i == 0) {
      first = text;
      shared = text.size();
    } else if (shared > 0) {
      std::size_t same = 0;
      const std::size_t most = std::min(shared, text.size());
      while (same < most && MappedByte(first[same]) == MappedByte(text[same])) ++same;
      shared = same;
    }
  }
  if (shared > 0) {
    for (TextKey& key : keys) {
      key = MakeKey(std::string_view(key.text, key.length).substr(shared), key.position);
    }
  }
  std::sort(keys.begin(), keys.end(), [descending](const TextKey& a, const TextKey& b) {
    const int c = CompareKeys(a, b);
    if (c != 0) return descending ? c > 0 : c < 0;
    return a.position < b.position;
  });
  return keys;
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
    const std::vector<TextKey> keys = SortedTexts(count, descending, [&](std::uint32_t i) {
      const std::string_view entry(rows_[i].entry, rows_[i].entryLength);
      // Every PathInArchive text starts with the same "\", so the folder parts decide.
      return column == kName ? LastComponent(entry) : FolderPart(entry);
    });
    for (std::uint32_t i = 0; i < count; ++i) order[i] = keys[i].position;
    return order;
  }
  if (column == kEntrySize || column == kEntryModified) {
    // By the value the text shows, as the archive's Size and Modified; an unknown one is least.
    std::vector<std::pair<double, std::uint32_t>> keys(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const Row& row = rows_[i];
      double key = -std::numeric_limits<double>::infinity();
      if (column == kEntrySize && row.size != EntryDetails::kUnknownSize) {
        key = SizeTextKey(FormatFileSize(row.size));
      } else if (column == kEntryModified && row.modified != EntryDetails::kUnknownTime) {
        key = static_cast<double>(row.modified);
      }
      keys[i] = {key, i};
    }
    std::stable_sort(keys.begin(), keys.end(), [descending](const auto& a, const auto& b) {
      return descending ? a.first > b.first : a.first < b.first;
    });
    for (std::uint32_t i = 0; i < count; ++i) order[i] = keys[i].second;
    return order;
  }
  // The archive's rank orders its rows: a counting sort, which keeps equal rows in order.
  std::vector<std::uint32_t> ranks = ArchiveRanks(column);
  const std::uint32_t rankCount =
      ranks.empty() ? 0 : *std::max_element(ranks.begin(), ranks.end()) + 1;
  if (descending) {
    for (std::uint32_t& rank : ranks) rank = rankCount - 1 - rank;
  }
  std::vector<std::uint32_t> start(rankCount + 1, 0);
  for (std::uint32_t i = 0; i < count; ++i) ++start[ranks[rows_[i].archive] + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  for (std::uint32_t i = 0; i < count; ++i) order[start[ranks[rows_[i].archive]]++] = i;
  return order;
}

// Each archive's place among all archives by the column's text, ascending; equal texts share a
// place.
std::vector<std::uint32_t> ResultListModel::ArchiveRanks(int column) const {
  const auto count = static_cast<std::uint32_t>(archives_.size());
  std::vector<std::uint32_t> ranks(count);
  if (column == kArchive) {
    const std::vector<TextKey> keys = SortedTexts(
        count, false,
        [this](std::uint32_t i) -> std::string_view { return archives_[i].record->path; });
    std::uint32_t rank = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (i > 0 && CompareKeys(keys[i - 1], keys[i]) != 0) ++rank;
      ranks[keys[i].position] = rank;
    }
    return ranks;
  }
  const auto rankBy = [&](auto valueOf) {
    std::vector<std::pair<decltype(valueOf(0U)), std::uint32_t>> values(count);
    for (std::uint32_t i = 0; i < count; ++i) values[i] = {valueOf(i), i};
    std::sort(values.begin(), values.end());
    std::uint32_t rank = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (i > 0 && values[i - 1].first != values[i].first) ++rank;
      ranks[values[i].second] = rank;
    }
  };
  if (column == kModified) {
    rankBy([this](std::uint32_t i) { return archives_[i].modifiedKey; });
  } else {
    rankBy([this](std::uint32_t i) { return archives_[i].sizeKey; });
  }
  return ranks;
}

void ResultListModel::Reorder(const std::vector<std::uint32_t>& order) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // In place, cycle by cycle: a second store would be another 56 bytes a row to allocate and
  // touch for the first time.
  std::vector<bool> placed(order.size(), false);
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (placed[start]) continue;
    const Row first = rows_[start];
    std::size_t to = start;
    for (std::size_t from = order[to]; from != start; from = order[to]) {
      rows_[to] = rows_[from];
      placed[to] = true;
      to = from;
    }
    rows_[to] = first;
    placed[to] = true;
  }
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
