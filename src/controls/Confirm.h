#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace controls {

// The delete confirmation: a modal box titled "Confirm" asking "Delete
// record?" with "OK" (default) and "Cancel". Returns true on "OK".
bool confirmDelete(QWidget* parent = nullptr);

// A question of the program's own, in Russian: a modal box titled `title`
// (the application title when empty), with the question icon, `text` and the
// buttons "Да" and "Нет"; "Нет" is the default, and Esc or closing the box
// answers it. When the box closes, the activation and the focus go back
// where they were. Returns true on "Да".
bool askYesNo(const QString& text, const QString& title = QString());

// For tests and automation: answers the confirmation and the questions
// instead of a person.
using ConfirmAnswer = std::function<bool(const QString& title, const QString& text)>;
void setConfirmAnswer(ConfirmAnswer answer);

// What to do with work not saved yet, as a document program asks before it
// closes.
enum class UnsavedWork
{
    Save,
    Discard,
    GoBack
};

// A modal question titled with the application title, `text` and three
// buttons: `saveCaption`, "Не сохранять" and "Отмена" (the default, and what
// Esc and the close box answer). Returns the answer; GoBack also when the
// box was closed without one (the program ending meanwhile).
UnsavedWork askAboutUnsaved(const QString& text, const QString& saveCaption);

// For tests and automation: answers the question instead of a person.
using UnsavedAnswer = std::function<UnsavedWork(const QString& title, const QString& text)>;
void setUnsavedAnswer(UnsavedAnswer answer);

} // namespace controls
