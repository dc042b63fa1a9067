/*
 * Maps each FailureKind to a stable text key and back through one table, and prints kinds and
 * failures in that key form for tests.
 */
#include "core/failure.h"

#include <ostream>

namespace orvalen {

namespace {

struct KindKey {
  FailureKind kind;
  std::string_view key;
};

// The first five are the names earlier versions stored in the catalogue index: kept as they are,
// so index files stay readable both ways.
constexpr KindKey kKeys[] = {
    {FailureKind::kDamaged, "damaged"},
    {FailureKind::kEncryptedHeaders, "encrypted headers"},
    {FailureKind::kEncryptedCatalogue, "encrypted catalogue"},
    {FailureKind::kCatalogueTooLarge, "catalogue too large"},
    {FailureKind::kUnsupportedKind, "libarchive can't read this kind"},
    {FailureKind::kNone, ""},
    {FailureKind::kSystem, "system-error"},
    {FailureKind::kNotRegularFile, "not-regular-file"},
    {FailureKind::kUnsafeCatalogue, "unsafe-catalogue"},
    {FailureKind::kBadPattern, "bad-pattern"},
    {FailureKind::kInnerNotUnpackable, "inner-not-unpackable"},
    {FailureKind::kInnerUnpackFailed, "inner-unpack-failed"},
    {FailureKind::kInnerTooLarge, "inner-too-large"},
    {FailureKind::kInnerBomb, "inner-bomb"},
    {FailureKind::kInnerEncrypted, "inner-encrypted"},
    {FailureKind::kInnerUnreadable, "inner-unreadable"},
    {FailureKind::kInnerNotFound, "inner-not-found"},
    {FailureKind::kInnerNoRoom, "inner-no-room"},
};

}  // namespace

// Each of the 18 kinds has a row, so "damaged" comes back only for a value outside the enum's
// list. Keys are unique, so FailureKindOfKey(FailureKey(k)) gives k back.
std::string_view FailureKey(FailureKind kind) {
  for (const KindKey& k : kKeys) {
    if (k.kind == kind) return k.key;
  }
  return "damaged";
}

// The empty key maps to kNone, while an unknown key maps to kDamaged rather than kNone, so a
// stored name that no row holds still reads as a failure.
FailureKind FailureKindOfKey(std::string_view key) {
  for (const KindKey& k : kKeys) {
    if (k.key == key) return k.kind;
  }
  return FailureKind::kDamaged;
}

std::ostream& operator<<(std::ostream& out, FailureKind kind) {
  return out << '<' << FailureKey(kind) << '>';
}

// Failure::System(2) prints "<system-error> errno 2";
// Failure::InnerUnpackFailed(FailureKind::kDamaged) prints "<inner-unpack-failed> cause
// <damaged>".
std::ostream& operator<<(std::ostream& out, const Failure& failure) {
  out << failure.kind;
  if (failure.kind == FailureKind::kSystem) out << " errno " << failure.error;
  if (failure.cause != FailureKind::kNone) out << " cause " << failure.cause;
  return out;
}

}  // namespace orvalen
