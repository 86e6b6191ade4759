#include "Program.h"

#include "AccessibleFactory.h"
#include "Bindable.h"
#include "BusyCursor.h"
#include "EngineError.h"
#include "ErrorBox.h"
#include "FirstShown.h"
#include "Guard.h"
#include "LoginDialog.h"
#include "ProgramStyle.h"
#include "uActivity.h"
#include "uAddStud.h"
#include "uDataModule.h"
#include "uEvent.h"
#include "uMain.h"
#include "uProgress.h"
#include "uReports.h"
#include "uSections.h"

#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QTimer>

#include <memory>

#ifdef VELMORA_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace program {

namespace {
char g_defaultName[] = "velmora";
} // namespace

namespace detail {

EarlyFontConfig::EarlyFontConfig()
{
#ifdef VELMORA_HAVE_FONTCONFIG
    // The first text drawn loads the font configuration (several dozen files
    // read and parsed, the font caches opened), a tenth of the start; loaded
    // beside the window system's set-up it is ready when the fonts are
    // first asked for.
    m_thread = std::thread([] { FcInit(); });
#endif
}

EarlyFontConfig::~EarlyFontConfig()
{
    join();
}

void EarlyFontConfig::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace detail

Application::Application(int& argc, char** argv)
    : ProgramNameOnly(argc > 0 && argv[0] ? argv[0] : g_defaultName),
      QApplication(ProgramNameOnly::argc, ProgramNameOnly::argv)
{
    // The font configuration is read beside the window system's set-up
    // only. Past this point the first accessible event connects the session
    // bus, which may start a bus first (dbus-launch, a fork); no thread of
    // ours is at work then, and Qt's own font database is the only reader
    // of the configuration.
    join();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    controls::guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void prepareApplication(QApplication& app)
{
    // The application id: the X11 window class is the application name, and
    // Wayland's app id the desktop file name, so that docks and task bars
    // pair the windows with the menu's launcher, whose desktop entry is
    // named so too.
    QApplication::setApplicationName(QStringLiteral("io.github.velmora.velmora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.velmora.velmora"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
    controls::installAccessibleInterfaces();
    app.setQuitOnLastWindowClosed(false);
    QApplication::setStyle(new ProgramStyle);

    if (!QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive)) {
        for (const char* path : {"/usr/share/wine/fonts/tahoma.ttf",
                                 "/usr/share/fonts/truetype/wine/tahoma.ttf"}) {
            if (QFile::exists(QString::fromLatin1(path)) &&
                QFontDatabase::addApplicationFont(QString::fromLatin1(path)) >= 0)
                break;
        }
    }
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    QApplication::setFont(font);

    // Read as PNG outright: a file whose format Qt is left to recognise
    // makes it load every image format plugin first.
    QImageReader reader(QStringLiteral(":/icons/velmora-window.png"), "png");
    reader.setAutoDetectImageFormat(false);
    const QImage icon = reader.read();
    if (!icon.isNull())
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
}

namespace {

// A window made after the data module is bound to its data sources as it is
// made. A name the module lacks is shown in the error box; the start goes on.
template <typename Window> Window* bound(Window* window)
{
    controls::guarded([window] {
        controls::bindControls(window, [](const QString& name) {
            return fDataModule->findDataSource(name);
        });
    });
    return window;
}

} // namespace

void createWindows(const StartOptions& options)
{
    fMain = new TfMain;
    // The windows the main window does not show at start are made the first
    // time they are used, each owned by the main window: none is made once
    // it is gone.
    fAddStud.makeOnDemand([] { return fMain ? new TfAddStud(fMain) : nullptr; });

    DataModuleHooks hooks;
    hooks.login = options.login ? options.login : data::LoginPrompt(&controls::LoginDialog::ask);
    hooks.report = [](const std::exception& failure) { controls::showError(failure); };
    hooks.objectsCreated = [](TfDataModule& dm) { fMain->bindDataModule(dm); };
    hooks.directory = options.directory;
    hooks.wait = &controls::showBusy;
    hooks.whileWaiting = &controls::paintWhileBusy;
    // Told as the change it came before ends, still inside that request:
    // the box comes once the handler that made the change is done.
    hooks.backupFailed = [](const QString& message) {
        QTimer::singleShot(0, qApp, [message] { controls::showError(engine::EngineError(message)); });
    };
    // A long opening shows what it reads instead of nothing at all.
    static std::unique_ptr<TfProgress> progress;
    hooks.progress = [](const QString& reading, std::size_t rows) {
        if (reading.isEmpty()) {
            progress.reset();
            return;
        }
        if (!progress)
            progress = std::make_unique<TfProgress>();
        progress->showReading(reading, rows);
    };
    fDataModule = new TfDataModule(std::move(hooks));

    fActivity.makeOnDemand([] { return fMain ? bound(new TfActivity(fMain)) : nullptr; });
    fEvents.makeOnDemand([] { return fMain ? bound(new TfEvents(fMain)) : nullptr; });
    fSections.makeOnDemand([] { return fMain ? bound(new TfSections(fMain)) : nullptr; });
    fReports.makeOnDemand([] { return fMain ? bound(new TfReports(fMain)) : nullptr; });
}

namespace {

void showInitialState()
{
#ifdef Q_OS_WIN
    STARTUPINFOW info{};
    info.cb = sizeof info;
    GetStartupInfoW(&info);
    if (info.dwFlags & STARTF_USESHOWWINDOW) {
        switch (info.wShowWindow) {
        case SW_SHOWMAXIMIZED: fMain->showMaximized(); return;
        case SW_SHOWMINNOACTIVE:
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE: fMain->showMinimized(); return;
        default: break;
        }
    }
#endif
    fMain->show();
}

} // namespace

void showMainWindow()
{
    showInitialState();
    if (fDataModule && fMain->windowHandle())
        whenFirstShown(fMain->windowHandle(), fDataModule, [] { fDataModule->afterFirstScreen(); });
}

namespace {

// Destroys the window if it was made; one never made is not made now.
template <typename Window> void destroy(WindowOnDemand<Window>& window)
{
    Window* made = window.made();
    window = nullptr;
    delete made;
}

} // namespace

void destroyWindows()
{
    destroy(fReports);
    destroy(fSections);
    destroy(fEvents);
    destroy(fActivity);
    delete fDataModule;
    destroy(fAddStud);
    delete fMain;
}

void showWindow(QWidget* window)
{
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

} // namespace program
