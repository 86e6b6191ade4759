#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace controls {

// The delete confirmation: a modal box titled "Confirm" asking "Delete
// record?" with "OK" (default) and "Cancel". Returns true on "OK".
bool confirmDelete(QWidget* parent = nullptr);

// A question in the program's own words: a modal box titled `title` with
// `text`, the question icon and the buttons "Да" and "Нет"; "Нет" is the
// default (Enter) and Esc's. Returns true on "Да".
bool askYesNo(const QString& title, const QString& text, QWidget* parent = nullptr);

// For tests and automation: answers the confirmation and the questions
// instead of a person.
using ConfirmAnswer = std::function<bool(const QString& title, const QString& text)>;
void setConfirmAnswer(ConfirmAnswer answer);

} // namespace controls
