#pragma once

#include <QString>

#include <stdexcept>

namespace controls {

// A control of a window's layout could not be bound: it names a data source
// that does not exist. what() is the message the error box shows, in UTF-8.
class BindingError : public std::runtime_error
{
public:
    explicit BindingError(const QString& message);

    QString message() const;
};

} // namespace controls
