// The commands on a hit's entry itself: open it with the desktop's program, extract chosen
// entries into a folder, and the password an encrypted entry asks for.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace orvalen {

using PasswordAnswerer = std::function<std::optional<QString>(const QString& prompt)>;

// Asks for a password in a modal dialog; nothing when the user cancelled.
std::optional<QString> AskPassword(QWidget* owner, const QString& prompt);

// While set, AskPassword asks this instead of showing the dialog; an empty one restores it.
void SetPasswordAnswerer(PasswordAnswerer answerer);

}  // namespace orvalen
