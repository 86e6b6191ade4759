#pragma once

#include "DatabaseConnection.h"

#include <QApplication>
#include <QString>

#include <functional>
#include <thread>

// The start and end of the program, kept apart from main() so that tests can
// run them.
namespace program {

namespace detail {
// The command line Qt is given: the program's name alone.
struct ProgramNameOnly
{
    explicit ProgramNameOnly(char* programName) : argv{programName, nullptr} {}
    int argc = 1;
    char* argv[2];
};

// Fontconfig's configuration loaded on a thread of its own as the program
// starts, so that it is read beside the window system's set-up; joined when
// the application object is made (or, failing that, when this goes).
class EarlyFontConfig
{
protected:
    EarlyFontConfig();
    ~EarlyFontConfig();
    void join();

private:
    std::thread m_thread;
};
} // namespace detail

// The application object: every event is delivered inside a guard, so a
// failure that a handler did not stop is still shown in the error box and
// never crosses the event loop. The program reads no command line: Qt is
// given only the program's name (argv[0]), so none of Qt's own options
// (-reverse, -style, -platform, ...) applies; argc and argv are left as
// they are.
class Application : private detail::ProgramNameOnly,
                    private detail::EarlyFontConfig,
                    public QApplication
{
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Application name (the application id, io.github.velmora.velmora, which is
// also the X11 window class and the desktop file name), version, the
// accessible interfaces of the hand-drawn controls, the Tahoma font of 11
// pixels (loaded from the wine fonts when the system has no Tahoma) and the
// window icon.
void prepareApplication(QApplication& app);

struct StartOptions
{
    data::LoginPrompt login;  // default: the "Database Login" dialog
    QString directory;        // of velmora.mdb; default: the working directory
};

// Creates the main window and the data module (fMain, fDataModule). The
// other five (fAddStud, fActivity, fEvents, fSections, fReports), which the
// start does not show, are made the first time their variable is read, each
// owned by the main window, those after the data module bound to it: read
// in the order fMain, fAddStud, fDataModule, fActivity, fEvents, fSections,
// fReports, the seven are made in that order. The data module reports its
// failures in the error box as they occur; the start goes on.
void createWindows(const StartOptions& options = {});

// Shows the main window: maximised or minimised when the program was started
// so, else in its normal state. The other windows stay hidden.
void showMainWindow();

// Destroys the windows made, fReports first and fMain last; those never made
// are not made now.
void destroyWindows();

// Makes a window visible if hidden and brings it to the front; showing
// resets nothing.
void showWindow(QWidget* window);

} // namespace program
