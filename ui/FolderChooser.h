// The desktop's folder dialog, behind one function that tests can answer.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace orvalen {

using FolderDialogAnswerer =
    std::function<std::optional<QString>(const QString& title, const QString& startFolder)>;

// Shows a modal dialog in which only folders can be chosen, titled title and opening at
// startFolder (the desktop's choice when empty). The chosen folder's full path, or nothing when
// the user cancelled.
std::optional<QString> BrowseForFolder(QWidget* owner, const QString& title,
                                       const QString& startFolder);

// While set, BrowseForFolder asks this instead of showing the dialog; an empty one restores it.
void SetFolderDialogAnswerer(FolderDialogAnswerer answerer);

}  // namespace orvalen
