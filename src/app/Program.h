#pragma once

#include "DatabaseConnection.h"

#include <QApplication>
#include <QString>

#include <functional>
#include <thread>

class OpenFileClaim;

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
    data::LoginPrompt login; // default: the "Database Login" dialog
    QString directory;       // of velmora.mdb; default: the working directory
};

// Creates the main window and the data module (fMain, fDataModule). The
// other seven (fAddStud, fActivity, fEvents, fSections, fReports, fImport,
// fHistory), which the start does not show, are made the first time their
// variable is read, each owned by the main window, those after the data
// module bound to it: read in the order fMain, fAddStud, fDataModule,
// fActivity, fEvents, fSections, fReports, fImport, fHistory, the nine are
// made in that order. The data module reports its failures in the error box
// as they occur; the start goes on.
void createWindows(const StartOptions& options = {});

// Shows the main window: maximised or minimised when the program was started
// so, else in its normal state. The other windows stay hidden, except that
// when the last end kept what the add-student dialog held, the dialog is
// shown with it, the user told, and the kept file removed.
void showMainWindow();

// Destroys the windows made, fHistory first and fMain last; those never made
// are not made now.
void destroyWindows();

// The database file the program works on: velmora.mdb in `directory`, or in
// the working directory when it is empty.
QString databaseFile(const QString& directory = {});

// The database file of the last createWindows().
QString databaseFileInUse();

// Puts the copy at `copyPath` in the place of the program's file, as "Файл" →
// "Восстановить из копии…" and the offer for a damaged file do. Checks the
// copy first (data::checkCopyToRestore raises its refusal, nothing touched),
// then readies the program as closing would (prepareToEnd, asking the user):
// returns false when that keeps the program open, nothing restored. Then,
// once the handler that called it has returned: the windows destroyed (the
// connection closed, as at the end), the copy restored (data::restoreCopy),
// the windows made again on the file and the main window shown, the login
// asked as at every connect; the user is told where the file was kept, or,
// when the restore failed, why, the file as it was in use again.
bool restoreFromCopy(const QString& copyPath);

// Where the add-student dialog's contents are kept when the program ends with
// nobody to ask about them: a file beside the database of the last
// createWindows().
QString keptStudentFile();

// Tells the user that another velmora has `databaseFile` open, then asks
// that one to bring its window forward.
void tellOpenElsewhere(const OpenFileClaim& claim, const QString& databaseFile);

// Brings the program forward, as a second start on its file asks: the main
// window, or the box that holds the program (the login, a message) while
// there is one.
void bringForward();

// Who can answer the questions of an end.
enum class Asking
{
    User,  // the user closed the main window, or a session ends that may ask
    Nobody // a session ends that may not ask (SIGTERM, a logout that won't wait)
};

// Makes the program ready to end, as closing the main window does.
// With the user to ask: when the add-student dialog holds text, asks whether
// to save the student, drop it or go back; then finishes every pending row
// as a move to another row would (posted when changed). Returns false when
// the program must stay open: the user went back, or the save or a row was
// refused (and shown, the dialog brought forward). With nobody to ask:
// nothing is shown; the dialog's contents are kept in keptStudentFile() and
// every pending row that can be posted is; returns whether all was kept,
// and what was not is written to the standard error.
bool prepareToEnd(Asking asking);

// Ends the program with the session: on SIGTERM and SIGHUP, and on the window
// system's request to save before the session ends, the program ends as
// closing the main window ends it (asking the user only when the session
// manager allows it). Without a session manager's leave to ask, the program
// ends with status 0 when all was kept, else 1.
void endWithTheSession();

// Runs the event loop until the program ends; returns at once when the
// session ended it already (during the start).
int runEventLoop();

// Makes a window visible if hidden and brings it to the front; showing
// resets nothing.
void showWindow(QWidget* window);

} // namespace program
