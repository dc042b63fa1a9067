// The file side of libarchive: it reads an open ArchiveFile through these callbacks only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/hooks.h"
#include "readers/file.h"
#include "readers/utf8_locale.h"

struct archive;

namespace orvalen {

// Positioned reads in blocks that start small after a seek and grow while reads follow one
// another (a catalogue is read in a few places, a compressed stream whole), and skips and seeks
// that never go past the end of the file: libarchive sets aside room for what a header claims
// before it reads, so a catalogue said to lie beyond the end must fail at once.
class LibarchiveSource {
 public:
  explicit LibarchiveSource(const ArchiveFile& file) : file_(file) {}
  virtual ~LibarchiveSource() = default;
  LibarchiveSource(const LibarchiveSource&) = delete;
  LibarchiveSource& operator=(const LibarchiveSource&) = delete;

  // Gives libarchive this source's read, skip and seek callbacks; the source must outlive the
  // reading.
  void Attach(archive* a);
  const ArchiveFile& File() const { return file_; }

 protected:
  // Runs before every block is read, with the furthest point read so far (a 7z reader seeks
  // back after its catalogue) and the file's size; false stops the reading there (an abort).
  // It must not throw: libarchive's frames are C.
  virtual bool BeforeBlock(std::uint64_t furthest, std::uint64_t size) noexcept = 0;

 private:
  struct Callbacks;

  const ArchiveFile& file_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t block_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t lastReadEnd_ = 0;
  std::uint64_t furthest_ = 0;
};

// A source for the search: between two blocks (the one place a long listing or unpacking can
// be stopped) it lets the hooks run under the caller's locale and polls the abort flag; with
// progress, it also tells the hooks how far into the file it has read.
class HookedSource final : public LibarchiveSource {
 public:
  HookedSource(const ArchiveFile& file, SearchHooks& hooks, ScopedUtf8Locale& locale, bool progress)
      : LibarchiveSource(file), hooks_(hooks), locale_(locale), progress_(progress) {}

  // True once the search is aborted, after which nothing runs again however often libarchive
  // calls back.
  bool PumpAndCheckAbort() noexcept;
  bool Aborted() const { return aborted_; }

 private:
  bool BeforeBlock(std::uint64_t furthest, std::uint64_t size) noexcept override;

  SearchHooks& hooks_;
  ScopedUtf8Locale& locale_;
  bool progress_;
  bool aborted_ = false;
};

// Lets libarchive take off the compressions it decodes in its own process (gzip, bzip2, xz,
// lzma, lzip, zstd, compress, lz4), never one for which it would start another program.
void SupportInProcessFilters(archive* a);

}  // namespace orvalen
