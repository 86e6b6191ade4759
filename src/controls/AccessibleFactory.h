#pragma once

namespace controls {

// Makes Qt's accessibility framework describe the controls that are drawn
// here by hand: the data grid (GridAccessible), the lookup combo box
// (LookupComboAccessible) and its drop-down list (LookupListAccessible).
// Without it they show to assistive technology as empty panes.
//
// Call after the application object exists and before any of these controls
// is asked for its interface (an interface, once made, is kept as long as its
// control). Calling it again does nothing.
void installAccessibleInterfaces();

} // namespace controls
