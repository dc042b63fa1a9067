// Every message box of the window goes through here, so tests can answer them.
#pragma once

#include <QMessageBox>

#include <functional>

namespace orvalen {

using MessageBoxAnswerer = std::function<QMessageBox::StandardButton(
    const QString& text, const QString& caption, QMessageBox::StandardButtons buttons)>;

// Shows a modal message box and returns the button chosen.
QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const QString& text,
                                           const QString& caption,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::Icon icon);

// While set, ShowMessageBox asks this instead of showing a box; an empty one restores the box.
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

}  // namespace orvalen
