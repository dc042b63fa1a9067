// Showing an archive in the desktop's file manager.
#pragma once

#include <string>

namespace orvalen {

// Opens the folder that holds file in the file manager with file selected, through the
// org.freedesktop.FileManager1 D-Bus service where the session offers it (running or started on
// demand); without that service, without a session bus, or when the call fails, the folder
// itself is handed to the desktop. Returns at once; never waits for the file manager. file is
// the path as the file system has it, bytes that are not UTF-8 included.
void ShowInFileManager(const std::string& file);

}  // namespace orvalen
