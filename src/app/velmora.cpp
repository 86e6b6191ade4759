// The program unit: starts velmora, runs the event loop until the main
// window is closed or the session ends, and ends it.

#include "OpenFileClaim.h"
#include "Program.h"

int main(int argc, char** argv)
{
    program::Application app(argc, argv);
    program::prepareApplication(app);
    // One velmora on one file: a second start on it brings the first forward.
    const QString file = program::databaseFile();
    OpenFileClaim claim(file);
    if (!claim.holds()) {
        program::tellOpenElsewhere(claim, file);
        return 0;
    }
    claim.setShowRequested([] { program::bringForward(); });
    program::endWithTheSession();
    program::createWindows();
    program::showMainWindow();
    const int status = program::runEventLoop();
    program::destroyWindows();
    return status;
}
