/*
 * FolderSet stores folders as nodes in blocks that double in size and finds them through an
 * open-addressed table of 64-bit slots. Each slot holds a hash's top 32 bits and a folder number;
 * numbers start at 1, so 0 marks an empty slot. Find folds the name into key_, grows the table
 * before it passes three quarters full, and probes linearly from the slot the hash's top bits
 * choose. AddInside adds a chain of new folders in two passes, hashing and prefetching every home
 * slot before writing any. AddNode appends the node, copies the name through KeepName and fills
 * the slot.
 */
#include "readers/folder_set.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <random>
#include <stdexcept>

#include "core/unicode.h"

namespace orvalen {

namespace {

constexpr std::size_t kFirstSlots = 256;

// Spreads every input bit over the whole word, so the top bits that choose a slot depend on all of
// parent and name.
std::uint64_t Mixed(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// Chosen afresh for each run, so no archive can be made whose folders all fall together.
std::uint64_t RunSeed() {
  // Built once per run and shared by every FolderSet; two 32-bit draws make 64 bits.
  static const std::uint64_t seed = [] {
    std::random_device device;
    return std::uint64_t{device()} << 32 | device();
  }();
  return seed;
}

}  // namespace

FolderSet::FolderSet() : seed_(RunSeed()) {}

std::uint64_t FolderSet::Hash(std::uint32_t parent, std::string_view folded) const {
  // Starting from the parent makes the same name hash differently in different folders.
  std::uint64_t h = Mixed(seed_ ^ parent);
  std::size_t at = 0;
  for (; at + 8 <= folded.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, folded.data() + at, sizeof word);
    h = (h ^ word) * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 32;
  }
  std::uint64_t tail = 0;
  // Copies the last 0 to 7 bytes into a zeroed word; the length in the top byte keeps "a" and
  // "a\0" apart.
  std::memcpy(&tail, folded.data() + at, folded.size() - at);
  return Mixed(h ^ tail ^ (std::uint64_t{folded.size()} << 56));
}

const char* FolderSet::KeepName(std::string_view folded) {
  if (names_.empty() || folded.size() > nameSize_ - nameUsed_) {
    // A name longer than a block gets a block of its own.
    nameSize_ =
        std::max(std::clamp(2 * nameSize_, kFirstNameBlock, kLargestNameBlock), folded.size());
    names_.push_back(std::make_unique_for_overwrite<char[]>(nameSize_));
    nameUsed_ = 0;
  }
  char* at = names_.back().get() + nameUsed_;
  std::memcpy(at, folded.data(), folded.size());
  nameUsed_ += folded.size();
  return at;
}

void FolderSet::Grow() {
  // Capacity is a power of two: 256 slots give shift 56, so Home takes the hash's top 8 bits.
  const std::size_t capacity = slotCount_ == 0 ? kFirstSlots : 2 * slotCount_;
  auto* fresh = static_cast<std::uint64_t*>(std::calloc(capacity, sizeof(std::uint64_t)));
  if (fresh == nullptr) throw std::bad_alloc();
  // A slot's place comes from the top bits of its hash, which it keeps: the old table, read in
  // order, fills the new one in order too, with no hash computed again.
  const int shift = 64 - std::countr_zero(capacity);
  for (std::size_t old = 0; old < slotCount_; ++old) {
    const std::uint64_t slot = slots_[old];
    if (slot == 0) continue;
    // The stored tag is the hash's top 32 bits, so its top bits are Home(hash) for the new size.
    std::size_t i = slot >> shift;
    while (fresh[i] != 0) i = (i + 1) & (capacity - 1);
    fresh[i] = slot;
  }
  slots_.reset(fresh);
  slotCount_ = capacity;
}

std::uint32_t FolderSet::AddNode(std::size_t slot, std::uint64_t tag, std::string_view folded,
                                 std::uint32_t parent) {
  // Keeps every number within 32 bits while 0 stays free for empty slots.
  if (count_ >= UINT32_MAX - 1) throw std::length_error("too many folders");
  const std::size_t block = BlockOf(count_);
  // Block b starts after 64 * (2^b - 1) nodes: count_ 200 gives block 2, place 200 - 192 = 8, and
  // count_ 64 opens block 1 of 128 nodes.
  const std::size_t place = count_ - kFirstNodes * ((std::size_t{1} << block) - 1);
  if (place == 0) nodes_.push_back(std::make_unique_for_overwrite<Node[]>(kFirstNodes << block));
  nodes_.back()[place] = {KeepName(folded), static_cast<std::uint32_t>(folded.size()), parent};
  const auto id = static_cast<std::uint32_t>(++count_);
  slots_[slot] = tag << 32 | id;
  return id;
}

std::uint32_t FolderSet::Find(std::uint32_t parent, std::string_view name, bool& added) {
  key_.clear();
  AppendCaseFolded(key_, name);
  // At most three slots in four are taken, so probes stay short.
  if (4 * (count_ + 1) > 3 * slotCount_) Grow();
  const std::uint64_t h = Hash(parent, key_);
  const std::uint64_t tag = h >> 32;
  const std::size_t mask = slotCount_ - 1;
  for (std::size_t i = Home(h);; i = (i + 1) & mask) {
    const std::uint64_t slot = slots_[i];
    if (slot == 0) {
      added = true;
      return AddNode(i, tag, key_, parent);
    }
    // A different tag rules the slot out without touching node memory.
    if (slot >> 32 != tag) continue;
    const auto id = static_cast<std::uint32_t>(slot);
    const Node& node = NodeAt(id);
    // Equal tags can still belong to different folders, so parent and bytes decide.
    if (node.parent == parent && std::string_view(node.folded, node.length) == key_) {
      added = false;
      return id;
    }
  }
}

void FolderSet::AddInside(std::uint32_t parent, const std::vector<std::string_view>& names) {
  while (4 * (count_ + names.size()) > 3 * slotCount_) Grow();
  key_.clear();
  hashes_.clear();
  ends_.clear();
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::size_t start = key_.size();
    AppendCaseFolded(key_, names[k]);
    ends_.push_back(key_.size());
    // Folder k's parent is the one added just before it.
    const auto inside = k == 0 ? parent : static_cast<std::uint32_t>(count_ + k);
    const std::uint64_t h = Hash(inside, std::string_view(key_).substr(start));
    hashes_.push_back(h);
    __builtin_prefetch(&slots_[Home(h)], 1);
  }
  const std::size_t mask = slotCount_ - 1;
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::size_t i = Home(hashes_[k]);
    while (slots_[i] != 0) i = (i + 1) & mask;
    const std::size_t start = k == 0 ? 0 : ends_[k - 1];
    const std::string_view folded = std::string_view(key_).substr(start, ends_[k] - start);
    // Here count_ is the number just given to folder k - 1, the parent its hash was made with.
    AddNode(i, hashes_[k] >> 32, folded, k == 0 ? parent : static_cast<std::uint32_t>(count_));
  }
}

}  // namespace orvalen
