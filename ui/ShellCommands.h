// Handing a file or an address to the desktop: its default program for the file's type, its
// browser, its mail program. Never a command line built from the text.
#pragma once

#include <QString>
#include <QUrl>

#include <string_view>

namespace orvalen {

// True when the desktop took it; nobody is told when it did not.
bool ShellOpen(const QUrl& target);
bool ShellOpenFile(const QString& path);
// The file: address of a path as the file system has it, bytes that are not UTF-8 included.
QUrl LocalFileUrl(std::string_view path);

}  // namespace orvalen
