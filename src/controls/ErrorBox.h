#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace controls {

// The application title: the executable's file name without its folder and
// without everything from its first full stop, every character after the
// first in lower case ("REPORT.V2.EXE" gives "Report").
QString applicationTitle(const QString& executablePath);
// The title of this program, from its own executable.
QString applicationTitle();

// The message the error box shows for a failure: the innermost nested
// failure's message (its what(), read as UTF-8), with a full stop added when
// its last character comes after "." in Unicode. Empty for a silent abort.
// Any std::exception will do; the engine's and the controls' own failures
// carry the text the user sees in what().
QString errorMessage(const std::exception& failure);

// The application's one error box: a modal message box titled with the
// application title, with the stop icon and one OK button, owned by the
// active window. A silent abort shows nothing.
void showError(const std::exception& failure);

// For tests and automation: receives what the error box would show
// (title, message) instead of showing it. Null restores the box.
using ErrorSink = std::function<void(const QString& title, const QString& message)>;
void setErrorSink(ErrorSink sink);

} // namespace controls
