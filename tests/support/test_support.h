// Shared helpers of the tests: temporary trees, little-endian byte builders, reader calls.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "readers/readers.h"
#include "search/archive.h"

namespace orvalen::test {

// A status event as tests compare it: "searching  FOLDER", "scanning  ARCHIVE", with "  37%"
// after a reader's progress.
std::string Describe(const StatusEvent& event);
// A failure as tests compare it: the system's text for errno, else the kind's stable key, with
// the cause after ": ".
std::string Describe(const Failure& failure);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // Writes bytes to Path()/relative, creating its folders; returns the full path.
  std::string Write(const std::string& relative, std::string_view bytes) const;
  std::string MakeFolder(const std::string& relative) const;

 private:
  std::string path_;
};

// Little-endian byte builder for format fixtures; header-only, so the benchmark corpus builder
// uses it without the test framework.
class Bytes {
 public:
  Bytes& U8(std::uint64_t v) { return Le(v, 1); }
  Bytes& U16(std::uint64_t v) { return Le(v, 2); }
  Bytes& U32(std::uint64_t v) { return Le(v, 4); }
  Bytes& U64(std::uint64_t v) { return Le(v, 8); }
  Bytes& Raw(std::string_view s) {
    data_.append(s);
    return *this;
  }
  Bytes& Zeros(std::size_t n) {
    data_.append(n, '\0');
    return *this;
  }
  // Overwrites width bytes at offset with v (for sizes known only later).
  void PatchLe(std::size_t offset, std::uint64_t v, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
      data_[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
  }
  std::size_t Size() const { return data_.size(); }
  const std::string& Str() const { return data_; }

 private:
  Bytes& Le(std::uint64_t v, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) data_ += static_cast<char>((v >> (8 * i)) & 0xFF);
    return *this;
  }
  std::string data_;
};

// Lets `allowed` pumps pass, then reports the search as aborted; counts every pump.
class AbortAfterPumps : public QuietHooks {
 public:
  explicit AbortAfterPumps(int allowed) : allowed_(allowed) {}
  void Pump() override { ++pumps_; }
  bool Aborted() const override { return pumps_ > allowed_; }
  int Pumps() const { return pumps_; }

 private:
  int allowed_;
  int pumps_ = 0;
};

using ReaderFn = CatalogueReader;

// The reader of an archive kind; nullptr for kNone.
ReaderFn ReaderFor(ArchiveKind kind);

// Runs a reader on the file at path; fails the test when the file does not open. Legacy names
// are detected with the tests' pinned locale unless an encoding is given.
ReadOutcome ReadWith(ReaderFn reader, const std::string& path, std::string_view pattern,
                     bool folderTarget, const NameEncoding& encoding = DefaultNameEncoding());
MatchList ListWith(ReaderFn reader, const std::string& path, std::string_view pattern,
                   bool folderTarget, const NameEncoding& encoding = DefaultNameEncoding());

// UTF-8 text written in a code page iconv knows, as an archive from a system using it stores
// names; "" when iconv can't.
std::string EncodedIn(std::string_view utf8, const char* page);

// The real archives of the shared corpus, or "" when that folder is not there.
std::string CorpusDir();
std::vector<std::string> ReadLines(const std::string& path);
std::string ReadFile(const std::string& path);
// Whether a command is on the PATH.
bool HaveTool(const std::string& name);
// The first of these programs found on PATH; empty when there is none.
std::string FirstTool(std::initializer_list<const char*> names);
// Seconds since 1970 of a UTC calendar time, by the C library's calendar (the reference the
// readers' own arithmetic is checked against).
std::int64_t Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// Runs a shell command line (tests only build it from their own fixed texts); returns its status.
int RunCommand(const std::string& commandLine);

// What RunUnprivileged returns when it cannot become an unprivileged user, and what a child
// returns when check() threw.
inline constexpr int kNoUnprivilegedUser = 99;
inline constexpr int kChildThrew = 98;

// Runs check() in a child process, so it may change limits or crash without harm; returns its
// result, or -1 when it did not exit normally.
int RunInChild(const std::function<int()>& check);

// Limits the address space of this process to what it uses now plus bytes; for a child of
// RunInChild, where running out of memory is the point.
bool LimitAddressSpaceGrowth(std::size_t bytes);
// AddressSanitizer reserves terabytes of address space up front, so no such limit can hold it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSpaceLimits = false;
#elif defined(__has_feature)
inline constexpr bool kAddressSpaceLimits = !__has_feature(address_sanitizer);
#else
inline constexpr bool kAddressSpaceLimits = true;
#endif

// Runs check() as the unprivileged user nobody (in a child process) when the tests run as root,
// so permission cases can be tested anyway; returns check()'s result.
int RunUnprivileged(const std::function<int()>& check);

}  // namespace orvalen::test
