// The index file's layout and its version: the tables and indexes, and the check that a file is
// a sound index of this layout, made when it is empty.
#pragma once

#include <string>

#include "index/problem.h"

struct sqlite3;

namespace orvalen::schema {

// kOutdated: an index of ours in an older layout, which this version replaces.
enum class Readiness { kReady, kUnusable, kOutdated, kFailed };

// Checks the file db opened (thorough: every page too) and readies it for use, making the tables
// in a file that holds nothing yet and the indexes where a stopped compaction left them dropped.
// Otherwise why tells what is wrong (its kind and values; its path is left to the caller), and
// busy whether another process held the file.
Readiness Prepare(sqlite3* db, bool thorough, IndexProblem& why, bool& busy);

// The indexes of the tables, dropped while compacting and made again after.
extern const char* const kIndexes;
extern const char* const kDropIndexes;
// Numbers the archives 1, 2... in path order, their entries copied in that order into a new
// table, which takes the old one's place; run with the indexes dropped.
std::string Renumbering();
// What the entries statements read after path, is_folder and archive: Statement::DetailsAt(3).
extern const char* const kDetailColumns;

}  // namespace orvalen::schema
