// What the program sets up before it makes its window.
#pragma once

namespace orvalen {

// The application's name (the title the desktop shows for it), the desktop entry it belongs to,
// and Qt's own texts (dialogs, standard buttons) in Simplified Chinese like the window's. No
// display name is set: Qt would add it to every window's caption.
void SetUpApplication();

}  // namespace orvalen
