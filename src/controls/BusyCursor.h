#pragma once

#include <functional>

namespace controls {

// Shows the busy cursor over every window of the program while `busy`, from
// the moment it is asked for; no event is processed meanwhile, so the program
// takes no input. Calls nest: the cursor goes back when every true has had
// its false.
void showBusy(bool busy);

// For tests: told after each call of showBusy(), with its argument.
void setBusyObserver(std::function<void(bool busy)> observer);

} // namespace controls
