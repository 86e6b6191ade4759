#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace controls {

// The delete confirmation: a modal box titled "Confirm" asking "Delete
// record?" with "OK" (default) and "Cancel". Returns true on "OK".
bool confirmDelete(QWidget* parent = nullptr);

// For tests and automation: answers the confirmation instead of a person.
using ConfirmAnswer = std::function<bool(const QString& title, const QString& text)>;
void setConfirmAnswer(ConfirmAnswer answer);

} // namespace controls
