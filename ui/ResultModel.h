// The rows of the result list: one per hit, the rows of one archive sharing one archive record.
#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/hooks.h"

namespace orvalen {

class TypeIconCache;

class ResultListModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The five described columns, then the entry's own size and time.
  enum Column {
    kName,
    kArchive,
    kModified,
    kSize,
    kPathInArchive,
    kEntrySize,
    kEntryModified,
    kColumnCount
  };

  ResultListModel(const TypeIconCache& icons, QObject* parent);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // A row waits until the next FlushPendingRows, so the view takes rows in batches.
  void AddRow(const std::shared_ptr<const ArchiveRecord>& archive, std::string_view entry,
              const EntryDetails& details, int iconIndex);
  void AddRow(const std::shared_ptr<const ArchiveRecord>& archive, std::string_view entry,
              int iconIndex) {
    AddRow(archive, entry, EntryDetails{}, iconIndex);
  }
  void FlushPendingRows();
  int PendingRows() const { return static_cast<int>(rows_.size()) - shown_; }
  // Removes every row, shown or pending.
  void Clear();
  // Orders every row, pending ones first shown, by one column: Name, Archive and PathInArchive
  // by CompareListTexts, Modified and Size by their values. Rows that compare equal keep their
  // order. Selected rows stay selected.
  void Sort(int column, bool descending);
  // Room for this many rows without growing (the list's allocation hint).
  void Reserve(int rows);

  // The text of one cell and the icon index of a row, as shown.
  QString Text(int row, int column) const;
  int IconIndex(int row) const;
  std::string_view Entry(int row) const;
  const ArchiveRecord& Archive(int row) const;
  EntryDetails Details(int row) const;

 private:
  struct ArchiveColumns {
    std::shared_ptr<const ArchiveRecord> record;
    QString path;
    QString modified;
    QString size;
    // What the Modified and Size texts stand for, read from them once.
    std::int64_t modifiedKey;
    double sizeKey;
  };
  // 56 bytes a row; the entry's bytes live in the name store, its method's name is one of
  // methods_.
  struct Row {
    const char* entry;
    std::uint64_t size;
    std::uint64_t packed;
    std::int64_t modified;
    std::uint32_t entryLength;
    std::uint32_t archive;
    std::int32_t icon;
    std::uint32_t modifiedNanos;
    std::uint8_t method;  // 0: unknown, else methods_[method - 1]
    EntryDetails::Encryption encryption;
  };

  // Rows in fixed blocks: growing never moves the rows already there, so adding the millionth
  // row costs what the first one did.
  class RowStore {
   public:
    std::size_t size() const { return size_; }
    Row& operator[](std::size_t i) { return blocks_[i / kBlockRows][i % kBlockRows]; }
    const Row& operator[](std::size_t i) const { return blocks_[i / kBlockRows][i % kBlockRows]; }
    void push_back(const Row& row);
    void reserve(std::size_t rows);
    void clear();

   private:
    static constexpr std::size_t kBlockRows = 16384;
    std::vector<std::unique_ptr<Row[]>> blocks_;
    std::size_t size_ = 0;
  };

  const char* StoreEntry(std::string_view entry);
  const Row& RowAt(int row) const;
  // Sorting (ResultSort.cpp): the rows' old positions in their new order, then the move.
  std::vector<std::uint32_t> SortedOrder(int column, bool descending) const;
  std::vector<std::uint32_t> ArchiveRanks(int column) const;
  void Reorder(const std::vector<std::uint32_t>& order);

  std::uint8_t MethodIndex(const char* method);

  const TypeIconCache& icons_;
  std::vector<const char*> methods_;  // the few method names the readers give
  std::vector<ArchiveColumns> archives_;
  RowStore rows_;  // rows_[0, shown_) are in the view, the rest are pending
  int shown_ = 0;
  // Entry names in large blocks, so a million short names cost a few allocations.
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t blockUsed_ = 0;
  std::size_t blockSize_ = 0;
};

}  // namespace orvalen
