/*
 * Maps an SQLite result code to SQLite's own short English text.
 */
#include "index/problem.h"

#include <sqlite3.h>

namespace orvalen {

std::string_view SqliteCodeText(int code) {
  return sqlite3_errstr(code);
}

}  // namespace orvalen
