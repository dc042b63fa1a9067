// A prepared SQLite statement: binds its values in order, steps through its rows and reads their
// columns, and finalizes itself.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/hooks.h"

namespace orvalen {

// Whether SQLite's answer means the file is damaged (or is no database at all).
inline bool IsDamage(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Ok() const { return code_ == SQLITE_OK || code_ == SQLITE_ROW || code_ == SQLITE_DONE; }
  int Code() const { return code_; }
  Statement& Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    next_ = 1;
    return *this;
  }
  Statement& Blob(std::string_view value) {
    sqlite3_bind_blob(stmt_, next_++, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Text(std::string_view value) {
    sqlite3_bind_text(stmt_, next_++, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Int(std::int64_t value) {
    sqlite3_bind_int64(stmt_, next_++, value);
    return *this;
  }
  Statement& Null() {
    sqlite3_bind_null(stmt_, next_++);
    return *this;
  }
  // True while there is a row; Code() tells a failure from the end.
  bool Step() {
    if (stmt_ == nullptr) return false;
    code_ = sqlite3_step(stmt_);
    return code_ == SQLITE_ROW;
  }
  std::int64_t IntAt(int column) const { return sqlite3_column_int64(stmt_, column); }
  bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::string_view BytesAt(int column) const {
    const void* data = sqlite3_column_blob(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    return data == nullptr
               ? std::string_view{}
               : std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(n));
  }
  // An entry's details as the six columns size, packed, mtime, mtime_nanos, encrypted, method.
  Statement& Details(const EntryDetails& d);
  EntryDetails DetailsAt(int first) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int code_ = SQLITE_OK;
  int next_ = 1;
};

}  // namespace orvalen
