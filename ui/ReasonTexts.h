// The reasons the window gives, in its language: why an archive could not be read, why a file could
// not be written. The engine gives them as kinds; each face words them.
#pragma once

#include <QString>

#include "core/failure.h"
#include "extract/extract.h"

namespace orvalen {

// The text of a system error number (errno).
QString SystemErrorText(int code);
// The window's text for why the engine could not read an archive.
QString FailureReasonText(const Failure& failure);
// Why an entry was not extracted, with the names, sizes or error it carries; empty when the
// reason says no more than the outcome's status.
QString ExtractReasonText(const ExtractOutcome& outcome);

}  // namespace orvalen
