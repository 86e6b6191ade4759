#pragma once

#include <QString>

#include <functional>

namespace controls {

// The plain message box for wrong input: modal, centred on the screen,
// titled with the application title, the text and one OK button. Returns
// when the user has closed it.
void showMessage(const QString& text);

// For tests and automation: receives what the box would show (title, text)
// instead of showing it. Null restores the box.
using MessageSink = std::function<void(const QString& title, const QString& text)>;
void setMessageSink(MessageSink sink);

} // namespace controls
