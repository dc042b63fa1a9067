#include "index/statement.h"

#include <mutex>
#include <set>

namespace orvalen {

namespace {

// The method names met, kept for the life of the program: a hit's details point at their
// method's name, and a row may outlive the index that gave it. At most a few hundred names, as
// the readers name a few dozen; past that a method is unknown.
const char* KeptMethodName(std::string_view name) {
  static std::mutex lock;
  static std::set<std::string, std::less<>> names;
  const std::lock_guard<std::mutex> hold(lock);
  const auto found = names.find(name);
  if (found != names.end()) return found->c_str();
  if (names.size() >= 512) return nullptr;
  return names.emplace(name).first->c_str();
}

}  // namespace

Statement::Statement(sqlite3* db, const std::string& sql) {
  code_ = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

Statement& Statement::Details(const EntryDetails& d) {
  const auto intOrNull = [this](bool known, std::int64_t value) -> Statement& {
    return known ? Int(value) : Null();
  };
  intOrNull(d.HasSize(), static_cast<std::int64_t>(d.size));
  intOrNull(d.HasPacked(), static_cast<std::int64_t>(d.packed));
  intOrNull(d.HasModified(), d.modified);
  intOrNull(d.HasModified(), d.modifiedNanos);
  intOrNull(d.encryption != EntryDetails::Encryption::kUnknown, d.Encrypted() ? 1 : 0);
  return d.method == nullptr ? Null() : Text(d.method);
}

EntryDetails Statement::DetailsAt(int first) const {
  EntryDetails d;
  if (!IsNull(first)) d.size = static_cast<std::uint64_t>(IntAt(first));
  if (!IsNull(first + 1)) d.packed = static_cast<std::uint64_t>(IntAt(first + 1));
  if (!IsNull(first + 2)) {
    d.modified = IntAt(first + 2);
    d.modifiedNanos = static_cast<std::uint32_t>(IntAt(first + 3));
  }
  if (!IsNull(first + 4)) {
    d.encryption = IntAt(first + 4) != 0 ? EntryDetails::Encryption::kEncrypted
                                         : EntryDetails::Encryption::kNone;
  }
  if (!IsNull(first + 5)) d.method = KeptMethodName(BytesAt(first + 5));
  return d;
}

}  // namespace orvalen
