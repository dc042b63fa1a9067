// The distinct folders of one catalogue, for telling a folder met again from a new one.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvalen {

// Each folder is known by its parent's number and its name with case folded (Unicode simple
// case folding), and gets a number of its own, so a path is looked up component by component
// and costs its length once, however deep it is. A folder costs its folded name and about 30
// bytes: no path is stored. Storage grows in blocks that never move, so growing copies nothing.
class FolderSet {
 public:
  static constexpr std::uint32_t kTop = 0;  // the parent of the top-level folders

  FolderSet();

  // The number of the folder called name inside parent; added tells whether it is new.
  std::uint32_t Find(std::uint32_t parent, std::string_view name, bool& added);
  // Adds folders that can't be there yet, each inside the one before and the first inside
  // parent, a folder that was just added: the rest of a path once one of its folders was new.
  // They get the numbers that follow parent's. Their places in the table are fetched all at
  // once, so a deep new path waits for memory once, not once per folder.
  void AddInside(std::uint32_t parent, const std::vector<std::string_view>& names);
  std::size_t Size() const { return count_; }

 private:
  struct Node {
    const char* folded;
    std::uint32_t length;
    std::uint32_t parent;
  };
  // Block b holds kFirstNodes << b nodes, so a catalogue of few folders allocates little and one
  // of millions allocates a few dozen times.
  static constexpr std::size_t kFirstNodes = 64;
  static constexpr std::size_t kFirstNameBlock = 1 << 10;
  static constexpr std::size_t kLargestNameBlock = 1 << 20;

  // Where the node of folder n, n - 1 = kFirstNodes * (2^b - 1) + k, lies: block b, place k.
  static std::size_t BlockOf(std::size_t index) {
    return static_cast<std::size_t>(std::bit_width(index / kFirstNodes + 1)) - 1;
  }
  const Node& NodeAt(std::uint32_t id) const {
    const std::size_t index = id - 1;
    const std::size_t block = BlockOf(index);
    return nodes_[block][index - kFirstNodes * ((std::size_t{1} << block) - 1)];
  }
  const char* KeepName(std::string_view folded);
  std::uint32_t AddNode(std::size_t slot, std::uint64_t tag, std::string_view folded,
                        std::uint32_t parent);
  std::size_t Home(std::uint64_t hash) const { return hash >> (64 - std::countr_zero(slotCount_)); }
  std::uint64_t Hash(std::uint32_t parent, std::string_view folded) const;
  void Grow();

  struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
  };
  std::vector<std::unique_ptr<Node[]>> nodes_;  // folder n is node n - 1
  std::size_t count_ = 0;
  std::vector<std::unique_ptr<char[]>> names_;  // folded names, one after another
  std::size_t nameUsed_ = 0;
  std::size_t nameSize_ = 0;
  // Open addressing: the hash's high half and the folder's number; 0 is an empty slot. From
  // calloc, as fresh pages are zero already.
  std::unique_ptr<std::uint64_t[], FreeDeleter> slots_;
  std::size_t slotCount_ = 0;
  std::string key_;  // the folded name being looked up
  // The folders AddInside adds: their hashes, and where each folded name ends in key_.
  std::vector<std::uint64_t> hashes_;
  std::vector<std::size_t> ends_;
  std::uint64_t seed_;
};

}  // namespace orvalen
