// How the walk and the readers talk to whoever runs them: the window or the command line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orvalen {

// The archive file that holds a hit, as the folder listing saw it. Shared by all its rows.
struct ArchiveRecord {
  std::string path;
  std::int64_t modified = 0;  // seconds since 1970-01-01 UTC
  std::int64_t modifiedNanos = 0;
  std::uint64_t size = 0;
  // The code page the archive's names were read in where it stated none; empty when all were
  // ASCII, UTF-8 or stated. Finding an entry again by its listed name reads stored names so.
  std::string legacyCodePage;
};

class SearchHooks {
 public:
  virtual ~SearchHooks() = default;

  // Lets pending work run (the window's event loop); called at every directory entry, before
  // every row and at every catalogue entry, so it must be cheap.
  virtual void Pump() {}
  virtual bool Aborted() const { return false; }
  virtual void Status(std::string_view /*text*/) {}
  // How many bytes of the archive being listed a reader has read, when it has to read all of it
  // (a compressed tar); called between blocks, like Pump.
  virtual void Progress(std::uint64_t /*done*/, std::uint64_t /*total*/) {}
  virtual void Row(const std::shared_ptr<const ArchiveRecord>& archive, std::string_view entry) = 0;
  // An archive that could not be read at all, with the reason.
  virtual void ArchiveFailed(std::string_view /*path*/, std::string_view /*reason*/) {}
};

// For callers of a reader alone: nothing pumps, nothing aborts, rows are not wanted.
class QuietHooks : public SearchHooks {
 public:
  void Row(const std::shared_ptr<const ArchiveRecord>&, std::string_view) override {}
};

}  // namespace orvalen
