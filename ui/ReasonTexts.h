// The reasons the window gives, in Chinese: why an archive could not be read, why a file could
// not be written. The engine words them in English for orvalen-find.
#pragma once

#include <QString>

#include <string_view>

namespace orvalen {

// The text of a system error number (errno).
QString SystemErrorText(int code);
// The window's text for a reason the engine gave: its own reasons and the system's error texts
// in Chinese; any other reason as it is.
QString FailureReasonText(std::string_view reason);

}  // namespace orvalen
