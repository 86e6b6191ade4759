#pragma once

#include <functional>

class QMessageBox;

namespace controls {

// Runs a message box modally over the whole program, owned by the window that
// is active, after `setUp` has given it its text, icon and buttons. When it
// closes, the activation and the focus go back where they were: not every
// window system hands them back (a bare X server has no window manager to do
// it). Returns the box's result.
int runModal(const std::function<void(QMessageBox& box)>& setUp);

} // namespace controls
