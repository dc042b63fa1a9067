// Where the program's own files are: beside the executable when it runs where it was built or
// unpacked, or in the data folder of the prefix it was installed into (<prefix>/share/orvalen for
// <prefix>/bin).
#pragma once

#include <QString>

namespace orvalen {

// The data folder of an installed program whose executable lies in programFolder.
QString InstalledDataFolder(const QString& programFolder);
// True when programFolder is the bin folder of an installed Orvalen: its data folder holds the
// manual.
bool IsInstalledProgram(const QString& programFolder);
// The manual fileName beside the program, else in its installed data folder; when neither
// exists, the path beside the program (the desktop then has nothing to open).
QString HelpFilePath(const QString& programFolder, const QString& fileName);
// The manual in English (Orvalen.en.html) when asked for and present, else Orvalen.html.
QString HelpFilePath(const QString& programFolder, bool english = false);

}  // namespace orvalen
