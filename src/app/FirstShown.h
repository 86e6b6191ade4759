#pragma once

#include <functional>

class QObject;
class QWindow;

// Calls `then` once, after `window` is first on the screen (its first expose
// has been handled), or at once when it already is. Nothing is called when
// `context` goes first.
void whenFirstShown(QWindow* window, QObject* context, std::function<void()> then);
