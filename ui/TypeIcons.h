// The small type icons of the result list: one image per icon key, fetched once per key.
#pragma once

#include <QIcon>
#include <QString>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvalen {

// TypeIconCache: icon keys (an extension with its dot, "" for no extension, "." for folders)
// whose positions are indexes into the image list beside them. Keys that differ only in case
// share one entry; entries are never removed while the window lives.
class TypeIconCache {
 public:
  // The image index of the key, fetching the desktop's icon for a key met for the first time.
  int TypeIconIndex(std::string_view key);
  const QIcon& Icon(int index) const;
  int Count() const { return static_cast<int>(images_.size()); }
  const QString& Key(int index) const { return keys_.at(static_cast<std::size_t>(index)); }

 private:
  static std::string Folded(std::string_view key);
  static QIcon FetchIcon(std::string_view key);

  std::vector<QString> keys_;                       // as first met
  std::vector<QIcon> images_;                       // ImageList1: images_[i] belongs to keys_[i]
  std::unordered_map<std::string, int> positions_;  // folded key -> index
  std::string lastKey_;                             // rows of one kind usually come together
  int lastIndex_ = -1;
};

}  // namespace orvalen
