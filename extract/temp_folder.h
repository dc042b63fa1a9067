// Folders that extraction writes into: a private temporary one for entries opened from an
// archive, and fresh ones that never merge with what is there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvalen {

// A folder only its owner can enter (mode 0700), under $XDG_RUNTIME_DIR when that is a private
// folder of this user, else under /tmp. It is removed, with everything in it, by Remove() or
// when the object goes.
class PrivateTempFolder {
 public:
  PrivateTempFolder() = default;
  PrivateTempFolder(const PrivateTempFolder&) = delete;
  PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;
  ~PrivateTempFolder() { Remove(); }

  // Makes the folder unless it is there already; false with *error telling why.
  bool Create(std::string* error);
  bool Exists() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  // A new empty folder inside it ("1", "2"...), so entries of the same name opened one after
  // another don't meet; made with the folder itself when needed.
  std::optional<std::string> NewSubfolder(std::string* error);
  // Removes the folder and everything in it, never following a link; true when it is gone.
  bool Remove(std::string* error = nullptr);

 private:
  std::string path_;
  unsigned next_ = 1;
};

// Makes a new folder in parent named base, or "base (2)", "base (3)"... when that is taken, and
// returns the name it made; nullopt with *error telling why.
std::optional<std::string> MakeFreshFolder(const std::string& parent, std::string_view base,
                                           std::string* error);

}  // namespace orvalen
