#pragma once

#include <functional>

namespace controls {

// Shows the busy cursor over every window of the program while `busy`, from
// the moment it is asked for. Calls nest: the cursor goes back when every
// true has had its false. Meanwhile the program takes no input: nothing but
// paintWhileBusy() handles an event.
void showBusy(bool busy);

// While the program is busy (a request waits for another program's lock):
// paints what waits to be painted, and handles no other event, so that the
// windows show the wait while no input, timer or posted call runs inside the
// request that waits; those are handled once it is over. Nothing when asked
// from inside a paint.
void paintWhileBusy();

// For tests: told after each call of showBusy(), with its argument.
void setBusyObserver(std::function<void(bool busy)> observer);

} // namespace controls
