// Why an archive could not be read, or not all of it: a kind that each face words in its own
// language, and the system's error number where the system refused.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace orvalen {

enum class FailureKind : std::uint8_t {
  kNone,
  kSystem,              // the system refused: Failure::error holds its errno
  kNotRegularFile,      // a folder, device or pipe where an archive file was expected
  kDamaged,             // the catalogue breaks its format's rules
  kEncryptedHeaders,    // the catalogue is encrypted with the rest (7z -mhe, RAR -hp)
  kEncryptedCatalogue,  // the entries' names can't be read without a password
  kCatalogueTooLarge,   // larger than any real catalogue: refused before it is unpacked
  kUnsupportedKind,     // the library that reads this kind can't (built without it)
  kUnsafeCatalogue,     // one the library would never finish reading: refused unread
  kBadPattern,          // the search's pattern does not compile: nothing was searched
  // Inner archives of a nested search.
  kInnerNotUnpackable,  // the outer archive's kind gives no way to unpack its entries
  kInnerUnpackFailed,   // the outer archive could not be gone through: Failure::cause says why
  kInnerTooLarge,       // larger than the limit for nested archives
  kInnerBomb,           // unpacks to far more than the archive holding it
  kInnerEncrypted,      // stored encrypted
  kInnerUnreadable,     // its data can't be unpacked (damaged)
  kInnerNotFound,       // listed, but not met when the outer archive was unpacked
  kInnerNoRoom,         // no room for the temporary file it would unpack to
};

struct Failure {
  FailureKind kind = FailureKind::kNone;
  int error = 0;                           // errno, for kSystem
  FailureKind cause = FailureKind::kNone;  // for kInnerUnpackFailed

  Failure() = default;
  Failure(FailureKind k) : kind(k) {}  // NOLINT: a kind alone is a whole failure
  static Failure System(int errorNumber) {
    Failure failure(FailureKind::kSystem);
    failure.error = errorNumber;
    return failure;
  }
  static Failure InnerUnpackFailed(FailureKind why) {
    Failure failure(FailureKind::kInnerUnpackFailed);
    failure.cause = why;
    return failure;
  }

  explicit operator bool() const { return kind != FailureKind::kNone; }
  friend bool operator==(const Failure&, const Failure&) = default;
};

// A stable name for a kind: what the catalogue index stores (earlier index files hold these
// same names) and what tests print. Not for people: the faces word failures themselves.
std::string_view FailureKey(FailureKind kind);
// The kind a stored name stands for; kDamaged for a name no version wrote.
FailureKind FailureKindOfKey(std::string_view key);

std::ostream& operator<<(std::ostream& out, FailureKind kind);
std::ostream& operator<<(std::ostream& out, const Failure& failure);

}  // namespace orvalen
