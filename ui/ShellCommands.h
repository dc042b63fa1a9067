// Handing a file or an address to the desktop: its default program for the file's type, its
// browser, its mail program. Never a command line built from the text.
#pragma once

#include <QString>
#include <QUrl>

namespace orvalen {

// True when the desktop took it; nobody is told when it did not.
bool ShellOpen(const QUrl& target);
bool ShellOpenFile(const QString& path);

}  // namespace orvalen
