#include "Program.h"

#include "AccessibleFactory.h"
#include "BackupCopies.h"
#include "Bindable.h"
#include "BusyCursor.h"
#include "Confirm.h"
#include "ConnectionSettings.h"
#include "EngineError.h"
#include "ErrorBox.h"
#include "FirstShown.h"
#include "Guard.h"
#include "LoginDialog.h"
#include "Message.h"
#include "OpenFileClaim.h"
#include "ProgramStyle.h"
#include "Restore.h"
#include "uActivity.h"
#include "uAddStud.h"
#include "uDataModule.h"
#include "uEvent.h"
#include "uHistory.h"
#include "uImport.h"
#include "uMain.h"
#include "uProgress.h"
#include "uReports.h"
#include "uRestore.h"
#include "uSections.h"
#include "velmora/Version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#ifdef VELMORA_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace program {

namespace {
char g_defaultName[] = "velmora";
// What the last createWindows() was given: the folder of its database, and
// the options the windows are made again with after a restore.
StartOptions g_options;
// The session ended the program: the event loop is not to run (again).
bool g_ending = false;
int g_endStatus = 0;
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
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    controls::installAccessibleInterfaces();
    app.setQuitOnLastWindowClosed(false);
    QApplication::setStyle(new ProgramStyle);

    if (!QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive)) {
        for (const char* path :
             {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/fonts/truetype/wine/tahoma.ttf"}) {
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
        controls::bindControls(
            window, [](const QString& name) { return fDataModule->findDataSource(name); });
    });
    return window;
}

} // namespace

namespace {

// A damaged file is told as every failure is; with a copy to restore, the
// same box asks whether to restore the newest good one.
void offerRestore(const QString& damage)
{
    const std::optional<data::BackupCopy> copy =
        data::newestGoodCopy(data::listBackupCopies(databaseFileInUse()));
    if (!copy) {
        controls::showError(engine::EngineError(damage));
        return;
    }
    controls::guarded([&] {
        if (controls::askYesNo(
                QStringLiteral("%1\n\nВосстановить файл из последней исправной "
                               "копии от %2 (%3)?")
                    .arg(damage, TfRestore::whenText(*copy), data::kindCaption(copy->kind))))
            restoreFromCopy(copy->path);
    });
}

} // namespace

void createWindows(const StartOptions& options)
{
    g_options = options;
    g_ending = false;
    fMain = new TfMain;
    // The windows the main window does not show at start are made the first
    // time they are used, each owned by the main window: none is made once
    // it is gone.
    fAddStud.makeOnDemand([] { return fMain ? new TfAddStud(fMain) : nullptr; });

    DataModuleHooks hooks;
    hooks.login = options.login ? options.login : data::LoginPrompt(&controls::LoginDialog::ask);
    hooks.report = [](const std::exception& failure) {
        // At the session's end nobody can answer a box: it would hold the
        // logout up. What fails then (the day's last copy) goes to the log.
        if (g_ending)
            qCritical("velmora: %s", qUtf8Printable(controls::errorMessage(failure)));
        else
            controls::showError(failure);
    };
    hooks.objectsCreated = [](TfDataModule& dm) { fMain->bindDataModule(dm); };
    hooks.directory = options.directory;
    hooks.wait = &controls::showBusy;
    hooks.whileWaiting = &controls::paintWhileBusy;
    // Once the start is over: the offer's restore remakes the windows.
    hooks.damaged = [](const std::exception& damage) {
        const QString message = controls::errorMessage(damage);
        QTimer::singleShot(0, qApp, [message] { offerRestore(message); });
    };
    // Told as the change it came before ends, still inside that request:
    // the box comes once the handler that made the change is done.
    hooks.backupFailed = [](const QString& message) {
        QTimer::singleShot(0, qApp,
                           [message] { controls::showError(engine::EngineError(message)); });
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
    fImport.makeOnDemand([] { return fMain ? new TfImport(fMain) : nullptr; });
    fHistory.makeOnDemand([] { return fMain ? new TfHistory(fMain) : nullptr; });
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
        case SW_SHOWMAXIMIZED:
            fMain->showMaximized();
            return;
        case SW_SHOWMINNOACTIVE:
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
            fMain->showMinimized();
            return;
        default:
            break;
        }
    }
#endif
    fMain->show();
}

// What the add-student dialog held when the last end could not ask about
// it comes back in the dialog, as it was.
void offerKeptStudent()
{
    const QString path = keptStudentFile();
    if (!QFile::exists(path))
        return;
    controls::guarded([&path] {
        TfAddStud* dialog = fAddStud;
        dialog->takeFromFile(path);
        // Offered once: from now on the dialog holds it, and ending asks.
        if (!QFile::remove(path))
            throw std::runtime_error(
                QStringLiteral("Не удалось удалить %1: удалите его, иначе студент будет "
                               "предложен снова при следующем запуске")
                    .arg(QDir::toNativeSeparators(path))
                    .toStdString());
        showWindow(dialog);
        controls::showMessage(QStringLiteral(
            "Когда velmora закрылась вместе с сеансом, в окне добавления студента было набрано "
            "то, что не сохранено. Оно восстановлено: проверьте и сохраните студента."));
    });
}

} // namespace

void showMainWindow()
{
    showInitialState();
    if (fDataModule && fMain->windowHandle())
        whenFirstShown(fMain->windowHandle(), fDataModule, [] { fDataModule->afterFirstScreen(); });
    offerKeptStudent();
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
    destroy(fHistory);
    destroy(fImport);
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

QString databaseFile(const QString& directory)
{
    return engine::ConnectionSettings::parse(engine::defaultConnectionString()).filePath(directory);
}

QString databaseFileInUse()
{
    return databaseFile(g_options.directory);
}

bool restoreFromCopy(const QString& copyPath)
{
    data::checkCopyToRestore(copyPath);
    if (!prepareToEnd(Asking::User))
        return false;
    // The windows that called this are still on the stack: they go once
    // their handler has returned.
    QTimer::singleShot(0, qApp, [copyPath] {
        const StartOptions options = g_options;
        const QString file = databaseFile(options.directory);
        destroyWindows();
        QString kept;
        QString failure;
        try {
            kept = data::restoreCopy(file, copyPath);
        } catch (const engine::EngineError& e) {
            failure = e.message();
        }
        createWindows(options);
        showMainWindow();
        if (!failure.isEmpty())
            controls::showError(engine::EngineError(failure));
        else
            controls::showMessage(
                QStringLiteral("Файл восстановлен из копии %1. Прежний файл "
                               "сохранён как %2.")
                    .arg(QDir::toNativeSeparators(copyPath), QDir::toNativeSeparators(kept)));
    });
    return true;
}

QString keptStudentFile()
{
    return QFileInfo(databaseFile(g_options.directory))
        .dir()
        .filePath(QStringLiteral("velmora-unsaved-student.json"));
}

void tellOpenElsewhere(const OpenFileClaim& claim, const QString& file)
{
    controls::showMessage(QStringLiteral("Файл %1 уже открыт в %2.")
                              .arg(QDir::toNativeSeparators(OpenFileClaim::canonicalPath(file)),
                                   controls::applicationTitle()));
    claim.askHolderToShow();
}

void bringForward()
{
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
        return;
    }
    if (fMain && fMain->isVisible())
        showWindow(fMain);
}

namespace {

void tellNotKept(const QString& message)
{
    qCritical("velmora: %s", qUtf8Printable(message));
}

// The end with nobody to ask: nothing shown, everything that can be kept kept.
bool keepEverything()
{
    bool kept = true;
    TfAddStud* dialog = fAddStud.made();
    if (dialog && dialog->holdsWork()) {
        try {
            dialog->keepInFile(keptStudentFile());
        } catch (const std::exception& e) {
            kept = false;
            tellNotKept(
                QStringLiteral("то, что набрано в окне добавления студента, не сохранено: ") +
                controls::errorMessage(e));
        }
    }
    if (fDataModule) {
        for (data::Dataset* ds : fDataModule->datasets()) {
            if (!ds->isActive())
                continue;
            try {
                ds->CheckBrowseMode();
            } catch (const std::exception& e) {
                kept = false;
                tellNotKept(QStringLiteral("изменения (%1) не записаны: %2")
                                .arg(fDataModule->describe(ds->name()), controls::errorMessage(e)));
            }
        }
    }
    return kept;
}

// The end the session asks for with nobody to answer: once, and at once.
void endWithoutAsking()
{
    if (std::exchange(g_ending, true))
        return;
    g_endStatus = keepEverything() ? 0 : 1;
    QCoreApplication::exit(g_endStatus);
}

#ifdef Q_OS_UNIX
// SIGTERM and SIGHUP reach the event loop through this pipe: the handler
// only writes a byte, the one thing a signal handler may safely do here.
int g_signalPipe[2] = {-1, -1};

extern "C" void onEndSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

void endOnSignals()
{
    if (g_signalPipe[0] >= 0)
        return;
    if (::pipe(g_signalPipe) != 0) {
        tellNotKept(QStringLiteral("the end of the session cannot be watched: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    for (const int fd : g_signalPipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char bytes[16];
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        endWithoutAsking();
    });
    struct sigaction action
    {
    };
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}
#endif

} // namespace

bool prepareToEnd(Asking asking)
{
    if (asking == Asking::Nobody)
        return keepEverything();

    TfAddStud* dialog = fAddStud.made();
    if (dialog && dialog->holdsWork()) {
        const controls::UnsavedWork answer = controls::askAboutUnsaved(
            QStringLiteral("В окне добавления студента набран студент, который ещё не "
                           "сохранён. Сохранить его перед выходом?"),
            QStringLiteral("Сохранить студента"));
        // The session may have ended the program while the question was open.
        if (g_ending)
            return false;
        switch (answer) {
        case controls::UnsavedWork::GoBack:
            showWindow(dialog);
            return false;
        case controls::UnsavedWork::Save: {
            bool saved = false;
            if (!controls::guarded([&] { saved = dialog->saveStudent(); }) || !saved) {
                showWindow(dialog);
                return false;
            }
            break;
        }
        case controls::UnsavedWork::Discard:
            break;
        }
    }
    // Every pending row is finished as a move to another row would finish it:
    // posted when changed, dropped when not. A refusal is shown and keeps the
    // program open with the row still pending, so nothing typed is lost.
    return controls::guarded([] {
        if (fDataModule)
            fDataModule->finishPendingRows();
    });
}

void endWithTheSession()
{
    QObject::connect(
        qApp, &QGuiApplication::commitDataRequest, qApp,
        [](QSessionManager& manager) {
            if (g_ending)
                return;
            if (!manager.allowsInteraction()) {
                endWithoutAsking();
                return;
            }
            const bool ready = prepareToEnd(Asking::User);
            manager.release();
            if (!ready) {
                if (!g_ending)
                    manager.cancel();
                return;
            }
            g_ending = true;
            g_endStatus = 0;
            QCoreApplication::exit(0);
        },
        Qt::DirectConnection);
#ifdef Q_OS_UNIX
    endOnSignals();
#endif
}

int runEventLoop()
{
    // Ended during the start (a login was open): exec() would forget it.
    if (g_ending)
        return g_endStatus;
    return QApplication::exec();
}

} // namespace program
