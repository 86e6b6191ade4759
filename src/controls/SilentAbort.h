#pragma once

#include <exception>

namespace controls {

// Raised only to stop the handling of an event; the error box shows nothing.
class SilentAbort : public std::exception
{
public:
    const char* what() const noexcept override { return ""; }
};

} // namespace controls
