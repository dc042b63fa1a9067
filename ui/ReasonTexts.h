// The reasons the window gives, in its language: why an archive could not be read, why a file could
// not be written. The engine gives them as kinds; each face words them.
#pragma once

#include <QString>

#include "core/failure.h"
#include "extract/extract.h"
#include "index/problem.h"

namespace orvalen {

// The text of a system error number (errno).
QString SystemErrorText(int code);
// The window's text for why the engine could not read an archive.
QString FailureReasonText(const Failure& failure);
// Why an entry was not extracted, with the names, sizes or error it carries; empty when the
// reason says no more than the outcome's status.
QString ExtractReasonText(const ExtractOutcome& outcome);
// Why the catalogue index can't be used: "PATH：reason" for a file that can't be opened, a whole
// sentence for one set aside or made again.
QString IndexProblemText(const IndexProblem& problem);
// The reason alone (of a set-aside file, its cause), with the step SQLite failed at.
QString IndexReasonText(const IndexProblem& problem);

}  // namespace orvalen
