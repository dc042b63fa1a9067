#include "ui/ProgramFiles.h"

#include <QDir>
#include <QFileInfo>

namespace orvalen {

namespace {

constexpr char kHelpFileName[] = "Orvalen.html";

}  // namespace

QString InstalledDataFolder(const QString& programFolder) {
  return QDir::cleanPath(QDir(programFolder).filePath(QStringLiteral(ORVALEN_DATA_FROM_BIN)));
}

bool IsInstalledProgram(const QString& programFolder) {
  return QFileInfo(QDir(InstalledDataFolder(programFolder)).filePath(QLatin1String(kHelpFileName)))
      .isFile();
}

QString HelpFilePath(const QString& programFolder) {
  const QString beside = QDir(programFolder).filePath(QLatin1String(kHelpFileName));
  if (QFileInfo(beside).isFile() || !IsInstalledProgram(programFolder)) return beside;
  return QDir(InstalledDataFolder(programFolder)).filePath(QLatin1String(kHelpFileName));
}

}  // namespace orvalen
