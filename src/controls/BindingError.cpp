/*
 * Carries a binding failure's text through std::runtime_error as UTF-8 and back.
 */
#include "BindingError.h"

namespace controls {

BindingError::BindingError(const QString& message) : std::runtime_error(message.toStdString())
{
}

QString BindingError::message() const
{
    return QString::fromUtf8(what());
}

} // namespace controls
