// The small type icons of the result list. Rows hold an icon key's number, given as rows arrive
// and costing a few bytes; the picture is fetched when a row is painted, and only the pictures
// of the latest kinds painted are kept, so a catalogue of endless kinds costs neither time nor
// memory before its rows show.
#pragma once

#include <QIcon>
#include <QString>

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvalen {

// TypeIconCache: icon keys (an extension with its dot, "" for no extension, "." for folders)
// whose positions are the image indexes of the rows. Keys that differ only in case share one
// entry; entries are never removed while the window lives.
class TypeIconCache {
 public:
  // The key's image index; no picture is fetched for it yet.
  int TypeIconIndex(std::string_view key);
  // The picture of an image index, fetched from the desktop's theme when it is not kept.
  QIcon Icon(int index) const;
  int Count() const { return static_cast<int>(keys_.size()); }
  const QString& Key(int index) const { return keys_.at(static_cast<std::size_t>(index)); }

  // How many pictures are kept at most, how many are kept, how many were fetched so far.
  static constexpr int kMaxKeptIcons = 256;
  int KeptIcons() const { return static_cast<int>(kept_.size()); }
  std::uint64_t Fetches() const { return fetches_; }

 private:
  static std::string Folded(std::string_view key);
  static QIcon FetchIcon(const QString& key);

  std::vector<QString> keys_;                       // as first met
  std::unordered_map<std::string, int> positions_;  // folded key -> index
  std::string lastKey_;                             // rows of one kind usually come together
  int lastIndex_ = -1;

  // The pictures kept, the one painted latest first.
  mutable std::list<std::pair<int, QIcon>> kept_;
  mutable std::unordered_map<int, std::list<std::pair<int, QIcon>>::iterator> keptAt_;
  mutable std::uint64_t fetches_ = 0;
};

}  // namespace orvalen
