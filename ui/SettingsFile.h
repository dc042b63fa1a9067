// Orvalen.ini: where it lives, the one table of its keys, and reading and writing it whole.
//
// The file lives beside the executable, or in the folder named by the environment variable
// ORVALEN_SETTINGS_DIR when that is set (tests and portable setups use it). When that folder
// can't be written, or the program is installed under a prefix (ui/ProgramFiles.h), the settings
// live in the user's configuration folder (QStandardPaths::AppConfigLocation) instead. Values are
// read when the window is created and written, all at once, when it is destroyed.
#pragma once

#include <QString>

#include <cstdint>

#include "settings/ini_file.h"

namespace orvalen {

// The keys that hold one number each; the two histories are LastFile0-9 and LastDir0-9.
enum class Setting {
  GridLines,
  SearchSubdirectories,
  FileType,
  SearchTarget,
  ToolBar,
  StatusBar,
  RegularExpression,
  MatchFullPath,
  SearchNestedArchives,
  NestedArchiveDepth,
  NestedArchiveLimitMB,
  UseIndex,
  ShowEntrySize,
  ShowEntryModified,
  Language  // UiLanguage: 0 Chinese, 1 English
};
// The keys that hold one text each.
enum class TextSetting { NameEncoding };
enum class History { LastFile, LastDir };
inline constexpr int kHistoryKeys = 10;

struct SettingsLocation {
  QString readPath;   // where the values come from (it may not exist)
  QString writePath;  // where they go
};

// Orvalen.ini in userFolder for an installed program. Otherwise in programFolder when that
// folder can be written; else in userFolder, read from there when that file exists and from
// programFolder otherwise (a file shipped with the program).
SettingsLocation FindSettingsLocation(const QString& programFolder, const QString& userFolder);
// The location for this program: ORVALEN_SETTINGS_DIR or the executable's folder, and the
// user's configuration folder.
SettingsLocation DefaultSettingsLocation();

class TSettingsFile {
 public:
  // Reads the file once; a missing, unreadable or oversized file reads as empty.
  explicit TSettingsFile(SettingsLocation location);

  // The key's value; its default when it is missing or not a whole number of the file's forms.
  std::int32_t ReadInteger(Setting key) const;
  // Any non-zero number is on; the default when the value is not a number.
  bool ReadFlag(Setting key) const;
  // At most 1023 bytes; empty when missing.
  QString ReadHistory(History history, int index) const;
  // The key's default when it is missing or empty.
  QString ReadText(TextSetting key) const;

  void WriteInteger(Setting key, std::int32_t value);
  void WriteFlag(Setting key, bool on);
  void WriteHistory(History history, int index, const QString& text);
  void WriteText(TextSetting key, const QString& text);

  // Writes the file in one piece: every line it held, with the keys written since. On failure
  // *error says why.
  bool Save(QString* error);
  const QString& WritePath() const { return location_.writePath; }

  // A settings file is small; anything larger is not read, and not overwritten either.
  static constexpr std::int64_t kMaxFileBytes = 16 * 1024 * 1024;

 private:
  SettingsLocation location_;
  IniFile ini_;
  bool tooLarge_ = false;
};

}  // namespace orvalen
