#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace controls {

// The delete confirmation: a modal box titled "Confirm" asking "Delete
// record?" with "OK" (default) and "Cancel". Returns true on "OK".
bool confirmDelete(QWidget* parent = nullptr);

// A question of the program's own, in Russian: a modal box titled with the
// application title, with the question icon, `text` and the buttons "Да"
// and "Нет"; "Нет" is the default, and Esc or closing the box answers it.
// When the box closes, the activation and the focus go back where they were.
// Returns true on "Да".
bool askYesNo(const QString& text);

// For tests and automation: answers the confirmation and the questions
// instead of a person.
using ConfirmAnswer = std::function<bool(const QString& title, const QString& text)>;
void setConfirmAnswer(ConfirmAnswer answer);

} // namespace controls
