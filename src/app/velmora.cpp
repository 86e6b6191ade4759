// The program unit: starts velmora, runs the event loop until the main
// window is closed, and ends it.

#include "Program.h"

int main(int argc, char** argv)
{
    program::Application app(argc, argv);
    program::prepareApplication(app);
    program::createWindows();
    program::showMainWindow();
    const int status = app.exec();
    program::destroyWindows();
    return status;
}
