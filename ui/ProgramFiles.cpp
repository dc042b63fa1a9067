#include "ui/ProgramFiles.h"

#include <QDir>
#include <QFileInfo>

namespace orvalen {

namespace {

constexpr char kHelpFileName[] = "Orvalen.html";
constexpr char kEnglishHelpFileName[] = "Orvalen.en.html";

}  // namespace

QString InstalledDataFolder(const QString& programFolder) {
  return QDir::cleanPath(QDir(programFolder).filePath(QStringLiteral(ORVALEN_DATA_FROM_BIN)));
}

bool IsInstalledProgram(const QString& programFolder) {
  return QFileInfo(QDir(InstalledDataFolder(programFolder)).filePath(QLatin1String(kHelpFileName)))
      .isFile();
}

QString HelpFilePath(const QString& programFolder, const QString& fileName) {
  const QString beside = QDir(programFolder).filePath(fileName);
  if (QFileInfo(beside).isFile() || !IsInstalledProgram(programFolder)) return beside;
  return QDir(InstalledDataFolder(programFolder)).filePath(fileName);
}

QString HelpFilePath(const QString& programFolder, bool english) {
  if (english) {
    const QString translated = HelpFilePath(programFolder, QLatin1String(kEnglishHelpFileName));
    if (QFileInfo(translated).isFile()) return translated;
  }
  return HelpFilePath(programFolder, QLatin1String(kHelpFileName));
}

}  // namespace orvalen
