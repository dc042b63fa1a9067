/*
 * Maps each archive kind's name to the kind selector's item through a fixed table, and maps a
 * selector index back to the kind's word for the summary of a run. The selector lists the kinds in
 * ArchiveKinds() order, then one item for all kinds; SummaryWordOfSelectorItem depends on that
 * layout.
 */
#include "ui/KindWords.h"

#include <QCoreApplication>

#include <span>

#include "search/kinds.h"
#include "ui/MainUnit.h"

namespace orvalen {

namespace {

struct KindItem {
  std::string_view name;
  const char* item;
};

// Format names stay as they are in every language; words go through the translation.
constexpr KindItem kKindItems[] = {
    {"zip", "ZIP"}, {"rar", "RAR"},
    {"ace", "ACE"}, {"cab", "CAB"},
    {"7z", "7Z"},   {"tar", "TAR"},
    {"iso", "ISO"}, {"zipdoc", QT_TRANSLATE_NOOP("orvalen::TMainForm", "ZIP类")},
    {"lzh", "LZH"}, {"cpio", "CPIO"},
    {"xar", "XAR"}, {"rpm", "RPM"},
    {"deb", "DEB"},
};

}  // namespace

QByteArray SelectorItemOfKind(std::string_view name) {
  for (const KindItem& kind : kKindItems) {
    if (kind.name == name) return QByteArray(kind.item);
  }
  // A name missing from the table comes back as its own bytes, as the item.
  return QByteArray(name.data(), static_cast<qsizetype>(name.size()));
}

QByteArray AllKindsSelectorItem() {
  return QByteArray(QT_TRANSLATE_NOOP("orvalen::TMainForm", "全部"));
}

std::optional<std::string> SummaryWordOfSelectorItem(int item) {
  const std::span<const ArchiveKindInfo> kinds = ArchiveKinds();
  // With n kinds, items 0 to n-1 are kinds and item n is all kinds (nullopt). Anything else, -1
  // included, gives an empty string.
  if (item < 0 || static_cast<std::size_t>(item) > kinds.size()) return std::string();
  if (static_cast<std::size_t>(item) == kinds.size()) return std::nullopt;
  const QByteArray source = SelectorItemOfKind(kinds[static_cast<std::size_t>(item)].name);
  // source must outlive this call, because translate reads its bytes through constData.
  return QCoreApplication::translate(kFormContext, source.constData()).toStdString();
}

}  // namespace orvalen
