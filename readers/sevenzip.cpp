// 7z catalogues, read without libarchive: the start header, the header it points to and, when
// that header is itself packed (7-Zip's default), its one LZMA or LZMA2 stream, decoded by
// liblzma. No file data is ever read. What this reader does not parse (a header packed another
// way, names kept outside the header, a later format version, a self-extractor) goes to
// libarchive, so every archive that libarchive lists still lists.
#include <lzma.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "readers/bytes.h"
#include "readers/crc32.h"
#include "readers/names.h"
#include "readers/readers.h"
#include "readers/signatures.h"
#include "readers/times.h"

namespace orvalen {

namespace {

constexpr std::string_view k7zSignature{"7z\xBC\xAF\x27\x1C", 6};
constexpr std::size_t kSignatureHeaderSize = 32;
constexpr std::size_t kArchiveVersionMajor = 6;
constexpr std::size_t kStartHeaderCRC = 8;
constexpr std::size_t kNextHeaderOffset = 12;
constexpr std::size_t kNextHeaderSize = 20;
constexpr std::size_t kNextHeaderCRC = 28;

// The property ids of the header, by 7-Zip's names.
namespace NID {
constexpr std::uint64_t kEnd = 0x00;
constexpr std::uint64_t kHeader = 0x01;
constexpr std::uint64_t kArchiveProperties = 0x02;
constexpr std::uint64_t kAdditionalStreamsInfo = 0x03;
constexpr std::uint64_t kMainStreamsInfo = 0x04;
constexpr std::uint64_t kFilesInfo = 0x05;
constexpr std::uint64_t kPackInfo = 0x06;
constexpr std::uint64_t kUnPackInfo = 0x07;
constexpr std::uint64_t kSubStreamsInfo = 0x08;
constexpr std::uint64_t kSize = 0x09;
constexpr std::uint64_t kCRC = 0x0A;
constexpr std::uint64_t kFolder = 0x0B;
constexpr std::uint64_t kCodersUnPackSize = 0x0C;
constexpr std::uint64_t kNumUnPackStream = 0x0D;
constexpr std::uint64_t kEmptyStream = 0x0E;
constexpr std::uint64_t kEmptyFile = 0x0F;
constexpr std::uint64_t kAnti = 0x10;
constexpr std::uint64_t kName = 0x11;
constexpr std::uint64_t kMTime = 0x14;
constexpr std::uint64_t kWinAttributes = 0x15;
constexpr std::uint64_t kEncodedHeader = 0x17;
}  // namespace NID

// A coder's flags byte: the length of its method id, and which fields follow.
constexpr unsigned kCoderIdSizeMask = 0x0F;
constexpr unsigned kCoderIsComplex = 0x10;
constexpr unsigned kCoderHasProperties = 0x20;
constexpr unsigned kCoderReservedBits = 0xC0;  // 0x80 announced alternative methods, never used
// 7-Zip's own limits on a folder; nothing it writes comes near them.
constexpr std::uint64_t kMaxCodersInFolder = 64;
constexpr std::uint64_t kMaxStreamsInFolder = 64;
constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;

// A packed header never unpacks to more than this: larger is refused, not allocated.
constexpr std::uint64_t kMaxHeaderSize = 256ULL << 20;
// A packed header may pack a packed header, but 7-Zip writes one level.
constexpr int kMaxHeaderLevels = 4;
// Output is decoded, and the abort flag polled, this much at a time.
constexpr std::size_t kDecodeChunk = 1 << 20;
constexpr std::uint32_t kDictionaryGranule = 4096;

struct Method {
  std::string_view id;
  const char* name;
  bool compresses;  // a compression method rather than a filter or a cipher
};
constexpr Method kMethods[] = {
    {{"\x00", 1}, "Copy", true},
    {"\x03\x01\x01", "LZMA", true},
    {"\x21", "LZMA2", true},
    {"\x03\x04\x01", "PPMD", true},
    {"\x04\x01\x08", "Deflate", true},
    {"\x04\x01\x09", "Deflate64", true},
    {"\x04\x02\x02", "BZip2", true},
    {"\x04\xF7\x11\x01", "ZSTD", true},
    {"\x03", "Delta", false},
    {"\x03\x03\x01\x03", "BCJ", false},
    {"\x03\x03\x01\x1B", "BCJ2", false},
    {"\x03\x03\x02\x05", "PPC", false},
    {"\x03\x03\x04\x01", "IA64", false},
    {"\x03\x03\x05\x01", "ARM", false},
    {"\x03\x03\x07\x01", "ARMT", false},
    {"\x03\x03\x08\x05", "SPARC", false},
    {"\x0A", "ARM64", false},
    {"\x0B", "RISCV", false},
    {"\x06\xF1\x07\x01", "7zAES", false},
};
constexpr std::string_view kMethodCopy{"\x00", 1};
constexpr std::string_view kMethodLzma{"\x03\x01\x01", 3};
constexpr std::string_view kMethodLzma2{"\x21", 1};
constexpr std::string_view kMethodBcj{"\x03\x03\x01\x03", 4};
constexpr std::string_view kMethodAes{"\x06\xF1\x07\x01", 4};

// How reading the catalogue ended when it did not end well.
enum class Stop { kDamaged, kEncrypted, kTooLarge, kUnsupported, kAborted };

// Thrown by the parsing below; caught at the reader's boundary.
struct Stopped {
  Stop why;
};

[[noreturn]] void Fail(Stop why) {
  throw Stopped{why};
}

// Reads the header's fields in order, each checked against what is left.
class Cursor {
 public:
  explicit Cursor(ByteView bytes) : bytes_(bytes) {}

  std::size_t Left() const { return bytes_.Size() - at_; }
  bool AtEnd() const { return at_ == bytes_.Size(); }

  std::uint8_t Byte() {
    if (Left() < 1) Fail(Stop::kDamaged);
    return bytes_.U8(at_++);
  }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Take(4).U32(0)); }
  // 7z's NUMBER: the leading one bits of the first byte count the bytes that follow, and the
  // first byte's remaining bits are the value's highest.
  std::uint64_t Number() {
    const unsigned first = Byte();
    std::uint64_t value = 0;
    for (unsigned i = 0, mask = 0x80; i < 8; ++i, mask >>= 1) {
      if ((first & mask) == 0) return value | (std::uint64_t{first & (mask - 1)} << (8 * i));
      value |= std::uint64_t{Byte()} << (8 * i);
    }
    return value;
  }
  // A count that can't be more than limit, which the caller takes from the bytes left.
  std::uint64_t Count(std::uint64_t limit) {
    const std::uint64_t n = Number();
    if (n > limit) Fail(Stop::kDamaged);
    return n;
  }
  ByteView Take(std::uint64_t n) {
    if (n > Left()) Fail(Stop::kDamaged);
    const ByteView part = bytes_.Sub(at_, static_cast<std::size_t>(n));
    at_ += static_cast<std::size_t>(n);
    return part;
  }
  // A property this reader does not use: its size, then its bytes.
  void SkipData() { Take(Number()); }
  void Expect(std::uint64_t id) {
    if (Number() != id) Fail(Stop::kDamaged);
  }

 private:
  ByteView bytes_;
  std::size_t at_ = 0;
};

// n bits, the first in the highest bit of the first byte.
class BitVector {
 public:
  BitVector() = default;
  BitVector(ByteView bytes, std::uint64_t bits) : bytes_(bytes), all_(false) {
    if ((bits + 7) / 8 > bytes.Size()) Fail(Stop::kDamaged);
  }
  static BitVector All() {
    BitVector all;
    all.all_ = true;
    return all;
  }
  // A vector that is absent reads as all clear.
  bool operator[](std::uint64_t i) const {
    if (all_) return true;
    return i / 8 < bytes_.Size() &&
           ((bytes_.U8(static_cast<std::size_t>(i / 8)) << (i % 8)) & 0x80) != 0;
  }
  std::uint64_t CountSet(std::uint64_t bits) const {
    std::uint64_t n = 0;
    for (std::uint64_t i = 0; i < bits; ++i) n += (*this)[i] ? 1U : 0U;
    return n;
  }

 private:
  ByteView bytes_;
  bool all_ = false;
};

// Either every item is defined, or a bit vector says which are.
BitVector ReadDefined(Cursor& in, std::uint64_t n) {
  if (in.Byte() != 0) return BitVector::All();
  return {in.Take((n + 7) / 8), n};
}

struct Coder {
  std::string_view id;
  ByteView properties;
  std::uint64_t inStreams = 1;
  std::uint64_t outStreams = 1;
};

struct Folder {
  std::size_t firstCoder = 0;
  std::size_t coders = 0;
  std::size_t firstPackStream = 0;  // in the archive's pack streams
  std::size_t packStreams = 0;
  std::size_t firstUnpackSize = 0;  // one per coder output
  std::size_t outStreams = 0;
  std::size_t mainOutStream = 0;  // the output no other coder reads: the folder's data
  std::uint64_t substreams = 1;
  bool hasCrc = false;
  std::uint32_t crc = 0;
  bool encrypted = false;
  const char* method = nullptr;
};

struct BindPair {
  std::uint64_t inIndex;
  std::uint64_t outIndex;
};

struct StreamsInfo {
  std::uint64_t packPos = 0;
  std::vector<std::uint64_t> packSizes;
  std::vector<Folder> folders;
  std::vector<Coder> coders;
  // Of the last folder read: only a packed header's one folder needs them.
  std::vector<BindPair> bindPairs;
  std::vector<std::uint64_t> unpackSizes;
  // The sizes of the files' streams, folder after folder.
  std::vector<std::uint64_t> substreamSizes;

  std::uint64_t FolderSize(const Folder& f) const {
    return unpackSizes[f.firstUnpackSize + f.mainOutStream];
  }
};

const Method* FindMethod(std::string_view id) {
  for (const Method& m : kMethods) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

// What the folder's files are said to be packed with: the first compression method met on the
// way from the folder's output back to its packed streams (past filters and the cipher).
void NameMethod(Folder& folder, const std::vector<Coder>& coders,
                const std::vector<BindPair>& bindPairs) {
  // The coder an output belongs to: the outputs are numbered coder after coder.
  const auto coderOf = [&](std::uint64_t output) {
    for (std::size_t i = 0; i < folder.coders; ++i) {
      const std::uint64_t n = coders[folder.firstCoder + i].outStreams;
      if (output < n) return i;
      output -= n;
    }
    return folder.coders;
  };
  const char* any = nullptr;
  std::size_t at = coderOf(folder.mainOutStream);
  for (std::size_t step = 0; step < folder.coders && at < folder.coders; ++step) {
    const Coder& coder = coders[folder.firstCoder + at];
    if (const Method* m = FindMethod(coder.id)) {
      if (m->compresses) {
        folder.method = m->name;
        return;
      }
      if (any == nullptr) any = m->name;
    }
    std::uint64_t firstIn = 0;
    for (std::size_t i = 0; i < at; ++i) firstIn += coders[folder.firstCoder + i].inStreams;
    const auto bound = std::find_if(bindPairs.begin(), bindPairs.end(),
                                    [&](const BindPair& p) { return p.inIndex == firstIn; });
    if (bound == bindPairs.end()) break;
    at = coderOf(bound->outIndex);
  }
  folder.method = any;
}

void ReadFolder(Cursor& in, StreamsInfo& info) {
  Folder folder;
  folder.firstCoder = info.coders.size();
  folder.coders = static_cast<std::size_t>(in.Number());
  if (folder.coders == 0 || folder.coders > kMaxCodersInFolder) Fail(Stop::kDamaged);
  std::uint64_t inTotal = 0;
  std::uint64_t outTotal = 0;
  for (std::size_t i = 0; i < folder.coders; ++i) {
    const unsigned flags = in.Byte();
    if ((flags & kCoderReservedBits) != 0) Fail(Stop::kUnsupported);
    Coder coder;
    coder.id = in.Take(flags & kCoderIdSizeMask).Text(0, flags & kCoderIdSizeMask);
    if ((flags & kCoderIsComplex) != 0) {
      coder.inStreams = in.Count(kMaxStreamsInFolder);
      coder.outStreams = in.Count(kMaxStreamsInFolder);
    }
    if ((flags & kCoderHasProperties) != 0) coder.properties = in.Take(in.Number());
    inTotal += coder.inStreams;
    outTotal += coder.outStreams;
    if (inTotal > kMaxStreamsInFolder || outTotal > kMaxStreamsInFolder) Fail(Stop::kDamaged);
    info.coders.push_back(coder);
  }
  if (inTotal == 0 || outTotal == 0) Fail(Stop::kDamaged);
  info.bindPairs.clear();
  std::uint64_t boundOut = 0;  // a bit per output some coder reads
  std::uint64_t boundIn = 0;
  for (std::uint64_t i = 0; i + 1 < outTotal; ++i) {
    const std::uint64_t inIndex = in.Count(inTotal - 1);
    const std::uint64_t outIndex = in.Count(outTotal - 1);
    boundIn |= std::uint64_t{1} << inIndex;
    boundOut |= std::uint64_t{1} << outIndex;
    info.bindPairs.push_back({inIndex, outIndex});
  }
  if (inTotal < outTotal) Fail(Stop::kDamaged);
  folder.packStreams = static_cast<std::size_t>(inTotal - (outTotal - 1));
  if (folder.packStreams == 1) {
    // The one input no coder feeds; nothing to read.
    if (std::popcount(boundIn) != static_cast<int>(outTotal - 1)) Fail(Stop::kDamaged);
  } else {
    for (std::size_t i = 0; i < folder.packStreams; ++i) in.Count(inTotal - 1);
  }
  folder.outStreams = static_cast<std::size_t>(outTotal);
  folder.mainOutStream = static_cast<std::size_t>(std::countr_one(boundOut));
  if (folder.mainOutStream >= outTotal) Fail(Stop::kDamaged);
  for (std::size_t i = 0; i < folder.coders; ++i) {
    if (info.coders[folder.firstCoder + i].id == kMethodAes) folder.encrypted = true;
  }
  NameMethod(folder, info.coders, info.bindPairs);
  info.folders.push_back(folder);
}

std::vector<std::uint32_t> ReadDigests(Cursor& in, std::uint64_t n, std::vector<bool>* defined) {
  const BitVector which = ReadDefined(in, n);
  std::vector<std::uint32_t> crcs;
  for (std::uint64_t i = 0; i < n; ++i) {
    const bool has = which[i];
    if (defined != nullptr) defined->push_back(has);
    crcs.push_back(has ? in.U32() : 0);
  }
  return crcs;
}

void SkipDigests(Cursor& in, std::uint64_t n) {
  const BitVector which = ReadDefined(in, n);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (which[i]) in.U32();
  }
}

void ReadPackInfo(Cursor& in, StreamsInfo& info) {
  info.packPos = in.Number();
  // Each stream takes at least a byte of sizes.
  const std::uint64_t n = in.Count(in.Left());
  std::uint64_t id = in.Number();
  if (id == NID::kSize) {
    info.packSizes.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) info.packSizes.push_back(in.Number());
    id = in.Number();
  }
  if (info.packSizes.size() != n) Fail(Stop::kDamaged);
  for (; id != NID::kEnd; id = in.Number()) {
    if (id == NID::kCRC) {
      SkipDigests(in, n);
    } else {
      in.SkipData();
    }
  }
}

void ReadUnpackInfo(Cursor& in, StreamsInfo& info) {
  in.Expect(NID::kFolder);
  // A folder takes at least three bytes: its coder count, a flags byte and a method id byte.
  const std::uint64_t n = in.Count(in.Left() / 3);
  if (in.Byte() != 0) Fail(Stop::kUnsupported);  // folders kept in another stream
  info.folders.reserve(static_cast<std::size_t>(n));
  std::size_t packStream = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    ReadFolder(in, info);
    info.folders.back().firstPackStream = packStream;
    packStream += info.folders.back().packStreams;
  }
  if (packStream > info.packSizes.size()) Fail(Stop::kDamaged);
  in.Expect(NID::kCodersUnPackSize);
  for (Folder& folder : info.folders) {
    folder.firstUnpackSize = info.unpackSizes.size();
    for (std::size_t i = 0; i < folder.outStreams; ++i) info.unpackSizes.push_back(in.Number());
  }
  for (std::uint64_t id = in.Number(); id != NID::kEnd; id = in.Number()) {
    if (id != NID::kCRC) {
      in.SkipData();
      continue;
    }
    std::vector<bool> defined;
    const std::vector<std::uint32_t> crcs = ReadDigests(in, n, &defined);
    for (std::size_t i = 0; i < n; ++i) {
      info.folders[i].hasCrc = defined[i];
      info.folders[i].crc = crcs[i];
    }
  }
}

void ReadSubStreamsInfo(Cursor& in, StreamsInfo& info) {
  std::uint64_t id = in.Number();
  if (id == NID::kNumUnPackStream) {
    for (Folder& folder : info.folders) folder.substreams = in.Count(in.Left() + 1);
    id = in.Number();
  }
  // All but the last size of a folder are stored, each in a byte at least: that bounds them all.
  std::uint64_t stored = 0;
  for (const Folder& folder : info.folders) {
    if (folder.substreams > 1) stored += folder.substreams - 1;
    if (stored > in.Left()) Fail(Stop::kDamaged);
  }
  const bool sized = id == NID::kSize;
  info.substreamSizes.reserve(static_cast<std::size_t>(stored + info.folders.size()));
  for (const Folder& folder : info.folders) {
    if (folder.substreams == 0) continue;
    const std::uint64_t total = info.FolderSize(folder);
    std::uint64_t sum = 0;
    if (folder.substreams > 1 && !sized) Fail(Stop::kDamaged);
    for (std::uint64_t i = 1; i < folder.substreams; ++i) {
      const std::uint64_t size = in.Number();
      if (size > total - sum) Fail(Stop::kDamaged);
      sum += size;
      info.substreamSizes.push_back(size);
    }
    info.substreamSizes.push_back(total - sum);
  }
  if (sized) id = in.Number();
  std::uint64_t digests = 0;
  for (const Folder& folder : info.folders) {
    if (folder.substreams != 1 || !folder.hasCrc) digests += folder.substreams;
  }
  for (; id != NID::kEnd; id = in.Number()) {
    if (id == NID::kCRC) {
      SkipDigests(in, digests);
    } else {
      in.SkipData();
    }
  }
}

StreamsInfo ReadStreamsInfo(Cursor& in) {
  StreamsInfo info;
  std::uint64_t id = in.Number();
  if (id == NID::kPackInfo) {
    ReadPackInfo(in, info);
    id = in.Number();
  }
  if (id == NID::kUnPackInfo) {
    ReadUnpackInfo(in, info);
    id = in.Number();
  }
  if (id == NID::kSubStreamsInfo) {
    ReadSubStreamsInfo(in, info);
    id = in.Number();
  } else {
    for (const Folder& folder : info.folders)
      info.substreamSizes.push_back(info.FolderSize(folder));
  }
  if (id != NID::kEnd) Fail(Stop::kDamaged);
  return info;
}

// Bytes of the file read ahead of its end header, where writers put the packed header: one read
// then serves both.
struct FileTail {
  std::uint64_t start = 0;
  std::vector<std::uint8_t> bytes;

  bool Holds(std::uint64_t at, std::uint64_t n) const {
    return at >= start && at - start <= bytes.size() && n <= bytes.size() - (at - start);
  }
};
constexpr std::uint64_t kTailReadAhead = 8 * 1024;

// Decodes a packed header: one LZMA or LZMA2 coder, perhaps behind the x86 filter, or stored.
class HeaderDecoder {
 public:
  HeaderDecoder(const ArchiveFile& file, const FileTail& tail, SearchHooks& hooks)
      : file_(file), tail_(tail), hooks_(hooks) {}

  std::vector<std::uint8_t> Decode(const StreamsInfo& info) {
    if (info.folders.size() != 1) Fail(Stop::kUnsupported);
    const Folder& folder = info.folders[0];
    if (folder.encrypted) Fail(Stop::kEncrypted);
    const std::uint64_t size = info.FolderSize(folder);
    if (size > kMaxHeaderSize) Fail(Stop::kTooLarge);
    const Coder* packer = nullptr;
    bool bcj = false;
    const Coder* first = &info.coders[folder.firstCoder];
    if (folder.coders == 1) {
      packer = first;
    } else if (folder.coders == 2 && first->id == kMethodBcj && info.bindPairs.size() == 1 &&
               info.bindPairs[0].inIndex == 0 && info.bindPairs[0].outIndex == 1) {
      packer = first + 1;
      bcj = true;
    } else {
      Fail(Stop::kUnsupported);
    }
    if (packer->inStreams != 1 || packer->outStreams != 1) Fail(Stop::kUnsupported);
    std::vector<std::uint8_t> out;
    if (packer->id == kMethodCopy && !bcj) {
      out = ReadPackStream(info, folder);
      if (out.size() != size) Fail(Stop::kDamaged);
    } else {
      out = Unpack(info, folder, *packer, bcj, size);
    }
    if (folder.hasCrc &&
        Crc32({reinterpret_cast<const char*>(out.data()), out.size()}) != folder.crc) {
      Fail(Stop::kDamaged);
    }
    return out;
  }

 private:
  std::vector<std::uint8_t> Unpack(const StreamsInfo& info, const Folder& folder,
                                   const Coder& packer, bool bcj, std::uint64_t size) {
    lzma_options_lzma options;
    std::memset(&options, 0, sizeof options);
    lzma_filter filters[3];
    std::size_t n = 0;
    if (bcj) filters[n++] = {LZMA_FILTER_X86, nullptr};
    filters[n++] = {Options(packer, size, options), &options};
    filters[n] = {LZMA_VLI_UNKNOWN, nullptr};
    return Run(filters, ReadPackStream(info, folder), size);
  }

  // The filter id and its options from the coder's properties. The dictionary needs to be no
  // larger than the output: the archive's own (often 16 MiB or more) would be set aside for a
  // header of a few kilobytes.
  static lzma_vli Options(const Coder& coder, std::uint64_t size, lzma_options_lzma& options) {
    const ByteView props = coder.properties;
    std::uint64_t dictionary = 0;
    lzma_vli id = 0;
    if (coder.id == kMethodLzma) {
      if (props.Size() < 5) Fail(Stop::kDamaged);
      unsigned d = props.U8(0);
      if (d >= 9 * 5 * 5) Fail(Stop::kDamaged);
      options.lc = d % 9;
      d /= 9;
      options.lp = d % 5;
      options.pb = d / 5;
      dictionary = props.U32(1);
      id = LZMA_FILTER_LZMA1;
    } else if (coder.id == kMethodLzma2) {
      if (props.Size() < 1 || props.U8(0) > 40) Fail(Stop::kDamaged);
      const unsigned p = props.U8(0);
      dictionary = p == 40 ? UINT32_MAX : std::uint64_t{2U | (p & 1U)} << (p / 2 + 11);
      options.lc = LZMA_LC_DEFAULT;
      options.lp = LZMA_LP_DEFAULT;
      options.pb = LZMA_PB_DEFAULT;
      id = LZMA_FILTER_LZMA2;
    } else if (coder.id == kMethodAes) {
      Fail(Stop::kEncrypted);
    } else {
      Fail(Stop::kUnsupported);
    }
    const std::uint64_t enough =
        (size + kDictionaryGranule - 1) / kDictionaryGranule * kDictionaryGranule;
    options.dict_size = static_cast<std::uint32_t>(
        std::max<std::uint64_t>(LZMA_DICT_SIZE_MIN, std::min(dictionary, enough)));
    return id;
  }

  std::vector<std::uint8_t> ReadPackStream(const StreamsInfo& info, const Folder& folder) const {
    if (folder.packStreams != 1) Fail(Stop::kUnsupported);
    std::uint64_t at = kSignatureHeaderSize;
    const std::uint64_t fileSize = file_.Size();
    const auto add = [&](std::uint64_t n) {
      if (n > fileSize - std::min(at, fileSize)) Fail(Stop::kDamaged);
      at += n;
    };
    add(info.packPos);
    for (std::size_t i = 0; i < folder.firstPackStream; ++i) add(info.packSizes[i]);
    const std::uint64_t size = info.packSizes[folder.firstPackStream];
    const std::uint64_t start = at;
    add(size);
    if (tail_.Holds(start, size)) {
      const auto from = tail_.bytes.begin() + static_cast<std::ptrdiff_t>(start - tail_.start);
      return {from, from + static_cast<std::ptrdiff_t>(size)};
    }
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(size));
    if (!file_.ReadAt(start, packed.data(), packed.size())) Fail(Stop::kDamaged);
    return packed;
  }

  std::vector<std::uint8_t> Run(const lzma_filter* filters, const std::vector<std::uint8_t>& packed,
                                std::uint64_t size) {
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK) {
      lzma_end(&stream);
      Fail(Stop::kUnsupported);
    }
    const std::unique_ptr<lzma_stream, decltype(&lzma_end)> owner(&stream, lzma_end);
    std::vector<std::uint8_t> out;
    stream.next_in = packed.data();
    stream.avail_in = packed.size();
    while (out.size() < size) {
      if (PumpAndCheckAbort(hooks_)) Fail(Stop::kAborted);
      // Grown as it fills, so a size the stream does not back is never set aside at once, and
      // never beyond the size.
      const std::size_t done = out.size();
      const std::size_t more =
          static_cast<std::size_t>(std::min<std::uint64_t>(kDecodeChunk, size - done));
      if (done + more > out.capacity()) {
        out.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(size, std::max(2 * out.capacity(), done + more))));
      }
      out.resize(done + more);
      stream.next_out = out.data() + done;
      stream.avail_out = out.size() - done;
      while (stream.avail_out > 0) {
        const std::size_t inBefore = stream.avail_in;
        const std::size_t outBefore = stream.avail_out;
        const lzma_ret ret = lzma_code(&stream, LZMA_RUN);
        if (ret == LZMA_STREAM_END) break;
        if (ret != LZMA_OK) Fail(Stop::kDamaged);
        if (stream.avail_in == inBefore && stream.avail_out == outBefore) Fail(Stop::kDamaged);
      }
      if (stream.avail_out > 0) Fail(Stop::kDamaged);  // the stream ended short
    }
    return out;
  }

  const ArchiveFile& file_;
  const FileTail& tail_;
  SearchHooks& hooks_;
};

// The files' properties, each a view into the header, read in step with the files.
struct FilesInfo {
  std::uint64_t files = 0;
  std::uint64_t emptyStreams = 0;
  BitVector emptyStream;
  BitVector emptyFile;
  BitVector anti;
  ByteView names;
  BitVector mtimeDefined;
  ByteView mtimes;
  BitVector attributesDefined;
  ByteView attributes;
};

// The values of a time or attribute property: which are defined, then those values, unless
// they are kept in another stream (which leaves them unknown).
void ReadValues(Cursor& in, std::uint64_t files, BitVector& defined, ByteView& values) {
  defined = ReadDefined(in, files);
  if (in.Byte() != 0) return;
  values = in.Take(in.Left());
}

FilesInfo ReadFilesInfo(Cursor& in) {
  FilesInfo info;
  // Every file has at least its name's two closing zero bytes.
  info.files = in.Count(in.Left() / 2);
  for (std::uint64_t type = in.Number(); type != NID::kEnd; type = in.Number()) {
    Cursor property(in.Take(in.Number()));
    switch (type) {
      case NID::kEmptyStream:
        info.emptyStream = {property.Take(property.Left()), info.files};
        info.emptyStreams = info.emptyStream.CountSet(info.files);
        break;
      case NID::kEmptyFile:
        info.emptyFile = {property.Take(property.Left()), info.emptyStreams};
        break;
      case NID::kAnti:
        info.anti = {property.Take(property.Left()), info.emptyStreams};
        break;
      case NID::kName:
        if (property.Byte() != 0) Fail(Stop::kUnsupported);  // names kept in another stream
        info.names = property.Take(property.Left());
        break;
      case NID::kMTime:
        ReadValues(property, info.files, info.mtimeDefined, info.mtimes);
        break;
      case NID::kWinAttributes:
        ReadValues(property, info.files, info.attributesDefined, info.attributes);
        break;
      default:
        break;  // other times, padding, start positions: not needed to list
    }
  }
  if (info.files > 0 && info.names.Size() == 0) Fail(Stop::kDamaged);
  return info;
}

struct Catalogue {
  std::vector<std::uint8_t> header;  // the last header decoded; the views below point into it
  StreamsInfo streams;
  FilesInfo files;
};

void ReadHeader(Cursor& in, Catalogue& catalogue) {
  std::uint64_t id = in.Number();
  if (id == NID::kArchiveProperties) {
    for (std::uint64_t type = in.Number(); type != NID::kEnd; type = in.Number()) in.SkipData();
    id = in.Number();
  }
  if (id == NID::kAdditionalStreamsInfo) Fail(Stop::kUnsupported);
  if (id == NID::kMainStreamsInfo) {
    catalogue.streams = ReadStreamsInfo(in);
    id = in.Number();
  }
  if (id == NID::kFilesInfo) {
    catalogue.files = ReadFilesInfo(in);
    id = in.Number();
  }
  if (id != NID::kEnd) Fail(Stop::kDamaged);
}

void ReadCatalogue(const ArchiveFile& file, SearchHooks& hooks, Catalogue& catalogue) {
  std::uint8_t start[kSignatureHeaderSize];
  if (!file.ReadAt(0, start, sizeof start)) Fail(Stop::kDamaged);
  const ByteView signature(start, sizeof start);
  if (!signature.StartsWith(0, k7zSignature)) Fail(Stop::kUnsupported);
  if (signature.U8(kArchiveVersionMajor) != 0) Fail(Stop::kUnsupported);
  if (Crc32(signature.Text(kNextHeaderOffset, kSignatureHeaderSize - kNextHeaderOffset)) !=
      signature.U32(kStartHeaderCRC)) {
    Fail(Stop::kDamaged);
  }
  const std::uint64_t offset = signature.U64(kNextHeaderOffset);
  const std::uint64_t size = signature.U64(kNextHeaderSize);
  const std::uint64_t rest = file.Size() - kSignatureHeaderSize;
  if (offset > rest || size > rest - offset) Fail(Stop::kDamaged);
  if (size == 0) return;  // an archive of nothing
  if (size > kMaxHeaderSize) Fail(Stop::kTooLarge);
  FileTail tail;
  const std::uint64_t headerStart = kSignatureHeaderSize + offset;
  tail.start = headerStart - std::min(offset, kTailReadAhead);
  tail.bytes.resize(static_cast<std::size_t>(headerStart + size - tail.start));
  if (!file.ReadAt(tail.start, tail.bytes.data(), tail.bytes.size())) Fail(Stop::kDamaged);
  catalogue.header.assign(tail.bytes.end() - static_cast<std::ptrdiff_t>(size), tail.bytes.end());
  if (Crc32({reinterpret_cast<const char*>(catalogue.header.data()), catalogue.header.size()}) !=
      signature.U32(kNextHeaderCRC)) {
    Fail(Stop::kDamaged);
  }
  for (int level = 0;; ++level) {
    Cursor in(ByteView(catalogue.header.data(), catalogue.header.size()));
    const std::uint64_t id = in.Number();
    if (id == NID::kHeader) {
      ReadHeader(in, catalogue);
      return;
    }
    if (id != NID::kEncodedHeader || level == kMaxHeaderLevels) Fail(Stop::kDamaged);
    const StreamsInfo packed = ReadStreamsInfo(in);
    catalogue.header = HeaderDecoder(file, tail, hooks).Decode(packed);
  }
}

// The zero-ended UTF-16LE name at at, in UTF-8 (a lone surrogate becomes U+FFFD); at moves past
// its zero. False when the names end before the zero.
bool NextName(ByteView names, std::size_t& at, std::string& out) {
  constexpr char32_t kHighFirst = 0xD800;
  constexpr char32_t kLowFirst = 0xDC00;
  constexpr char32_t kLowLast = 0xDFFF;
  out.clear();
  for (; names.Has(at, 2); at += 2) {
    const char32_t u = names.U16(at);
    if (u == 0) {
      at += 2;
      return true;
    }
    if (u < 0x80) {
      out += static_cast<char>(u);
      continue;
    }
    const char32_t next = names.Has(at + 2, 2) ? names.U16(at + 2) : 0;
    if (u >= kHighFirst && u < kLowFirst && next >= kLowFirst && next <= kLowLast) {
      AppendUtf8(out, 0x10000 + ((u - kHighFirst) << 10) + (next - kLowFirst));
      at += 2;
    } else {
      AppendUtf8(out, u);
    }
  }
  return false;
}

// Lists the files in catalogue order. Files with a stream take the folders' streams in turn.
FailureKind ListFiles(const Catalogue& catalogue, MatchCollector& collector, SearchHooks& hooks) {
  const StreamsInfo& streams = catalogue.streams;
  const FilesInfo& files = catalogue.files;
  std::size_t nameAt = 0;
  Cursor mtimes(files.mtimes);
  Cursor attributes(files.attributes);
  std::string name;
  std::size_t folder = 0;
  std::uint64_t inFolder = 0;
  std::size_t stream = 0;
  std::uint64_t emptyIndex = 0;
  for (std::uint64_t i = 0; i < files.files; ++i) {
    if (PumpAndCheckAbort(hooks)) return {};
    if (!NextName(files.names, nameAt, name)) return FailureKind::kDamaged;
    const bool hasStream = !files.emptyStream[i];
    bool isFolder = false;
    bool isAnti = false;
    if (!hasStream) {
      isFolder = !files.emptyFile[emptyIndex];
      isAnti = files.anti[emptyIndex];
      ++emptyIndex;
    }
    EntryDetails details;
    if (files.mtimeDefined[i] && mtimes.Left() >= 8) SetFileTime(details, mtimes.Take(8).U64(0));
    if (files.attributesDefined[i] && attributes.Left() >= 4) {
      const std::uint32_t attribute = attributes.U32();
      // A folder with no stream needs no empty-file bit to say so; with a stream it is a file.
      if (!hasStream && (attribute & FILE_ATTRIBUTE_DIRECTORY) != 0) isFolder = true;
    }
    const Folder* owner = nullptr;
    if (hasStream) {
      while (folder < streams.folders.size() && inFolder == streams.folders[folder].substreams) {
        ++folder;
        inFolder = 0;
      }
      if (folder == streams.folders.size() || stream == streams.substreamSizes.size()) {
        return FailureKind::kDamaged;
      }
      owner = &streams.folders[folder];
      details.size = streams.substreamSizes[stream++];
      ++inFolder;
    } else {
      details.size = 0;
      details.packed = 0;
    }
    // A deletion mark of an update is not an entry.
    if (isAnti || name.empty()) continue;
    collector.Add(name, isFolder);
    if (!collector.Hit()) continue;
    if (owner != nullptr) {
      details.encryption =
          owner->encrypted ? EntryDetails::Encryption::kEncrypted : EntryDetails::Encryption::kNone;
      details.method = owner->method;
      // A solid folder packs many files in one stream: a file's share of it is not known.
      if (owner->substreams == 1) {
        details.packed = 0;
        for (std::size_t p = 0; p < owner->packStreams; ++p) {
          details.packed += streams.packSizes[owner->firstPackStream + p];
        }
      }
    } else {
      details.encryption = EntryDetails::Encryption::kNone;
    }
    collector.SetDetails(details);
  }
  return {};
}

}  // namespace

bool Is7zSignature(const ArchiveFile&, std::string_view head) {
  return head.starts_with(k7zSignature);
}

ReadOutcome ListSevenZipMatches(const ArchiveFile& file, const EntryMatcher& pattern,
                                bool folderTarget, SearchHooks& hooks,
                                const NameEncoding& encoding) noexcept {
  MatchCollector collector(pattern, folderTarget, &hooks, encoding);
  try {
    Catalogue catalogue;
    try {
      ReadCatalogue(file, hooks, catalogue);
    } catch (const Stopped& stopped) {
      switch (stopped.why) {
        case Stop::kUnsupported:
          return ListLibarchiveMatches(file, LibarchiveFormat::k7z, pattern, folderTarget, hooks,
                                       encoding);
        case Stop::kEncrypted:
          return collector.Outcome(FailureKind::kEncryptedHeaders);
        case Stop::kTooLarge:
          return collector.Outcome(FailureKind::kCatalogueTooLarge);
        case Stop::kAborted:
          return collector.Outcome();
        case Stop::kDamaged:
          return collector.Outcome(FailureKind::kDamaged);
      }
    }
    return collector.Outcome(ListFiles(catalogue, collector, hooks));
  } catch (...) {
    // Out of memory: the caller gets what was found before.
  }
  return collector.Outcome();
}

}  // namespace orvalen
