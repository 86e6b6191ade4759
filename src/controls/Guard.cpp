/*
 * Sends failures caught by guarded() to the error box, with fixed text for unknown ones.
 */
#include "Guard.h"

#include "ErrorBox.h"

#include <stdexcept>

namespace controls {

void reportFailure(const std::exception& failure)
{
    showError(failure);
}

void reportUnknownFailure()
{
    showError(std::runtime_error("Unknown failure"));
}

} // namespace controls
