#pragma once

#include <QSettings>

namespace data {

// The user's configuration of the program, where a desktop program keeps it
// (on Linux ~/.config/velmora/velmora.conf): what the user chose or left
// (how long the history is kept, where the windows stood), never the file's
// data. Every reader and writer of it takes it from here.
QSettings userConfiguration();

} // namespace data
