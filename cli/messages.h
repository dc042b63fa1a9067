// orvalen-find's words for people (errors, progress, the summary) in the language of the
// locale, as LC_ALL, LC_MESSAGES and LANG choose it: Chinese under a zh locale, else English.
// Its machine outputs (the hits) never depend on it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/hooks.h"
#include "core/language.h"
#include "index/problem.h"

namespace orvalen::cli {

// The first of the three that is set and not empty decides, as for setlocale's LC_MESSAGES.
TextLanguage MessageLanguage(const char* lcAll, const char* lcMessages, const char* lang);
TextLanguage MessageLanguageFromEnvironment();

// The message in the language, its %1, %2... replaced by args in order; english is the key of
// the table of message pairs, and stands for itself where the table has no Chinese.
std::string Message(TextLanguage language, std::string_view english,
                    std::initializer_list<std::string_view> args = {});

// The pattern with its %1, %2... replaced by args in order.
std::string Filled(std::string_view pattern, std::initializer_list<std::string_view> args);

// The walk's status ("Scanning  /a.zip  37%") in the language.
std::string StatusText(TextLanguage language, const StatusEvent& status);
// Why an archive or folder could not be read, in the language: the system's own text (of the
// process's locale) for a system error.
std::string FailureText(TextLanguage language, const Failure& failure);
// Why the index can't be used, in the language: "PATH: reason" for a file that can't be opened,
// a whole sentence for one set aside or made again.
std::string IndexProblemText(TextLanguage language, const IndexProblem& problem);
// The reason alone (of a set-aside file, its cause), with the step SQLite failed at.
std::string IndexReasonText(TextLanguage language, const IndexProblem& problem);

}  // namespace orvalen::cli
