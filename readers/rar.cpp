#include "readers/readers.h"

namespace orvalen {

ReadOutcome ListRarMatches(const ArchiveFile& /*file*/, const NamePattern& /*pattern*/,
                           bool /*folderTarget*/, SearchHooks& /*hooks*/) noexcept {
  return {};
}

}  // namespace orvalen
