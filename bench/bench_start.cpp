// Start-up time of velmora against a minimal Qt program, measured in the
// same run on the same display.
//
// This one file builds three programs:
//   bench_start_app      velmora's own start-up (the program unit's steps,
//                        the login answered at once) that ends as soon as
//                        its main window has been exposed and painted;
//   bench_start_minimal  a Qt program that shows one empty window and ends
//                        the same way;
//   bench_start          the driver: starts each of them in turn in a folder
//                        holding a velmora.mdb, on a private Xvfb display
//                        (offscreen when there is no Xvfb), and prints the
//                        medians and their ratio.
//
// Each child prints "shown <ns>" with the steady clock's time when its window
// was on the screen; the driver notes the same clock just before starting it.
//
//   bench_start [--runs N] [--students N]

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

long long steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Calls `shown` once, after the first expose of `window` has been handled,
// that is after the window's first paint.
class FirstExpose : public QObject
{
public:
    FirstExpose(QWindow* window, std::function<void()> shown)
        : m_window(window), m_shown(std::move(shown))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
            m_window->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { m_shown(); });
        }
        return false;
    }

private:
    QWindow* m_window;
    std::function<void()> m_shown;
};

} // namespace

#if defined(BENCH_START_APP)

#include "LoginDialog.h"
#include "Program.h"
#include "uDataModule.h"
#include "uMain.h"

int main(int argc, char** argv)
{
    program::Application app(argc, argv);
    program::prepareApplication(app);
    controls::LoginDialog::setAutoAnswer([](const QString&, QString&, QString&) { return true; });
    program::createWindows();
    program::showMainWindow();

    int status = 0;
    FirstExpose watch(fMain->windowHandle(), [&status] {
        const long long shown = steadyNow();
        int closed = 0;
        for (data::Dataset* ds : fDataModule->datasets())
            if (ds != &fDataModule->ADOQ5 && !ds->isActive())
                ++closed;
        std::printf("shown %lld\nstudents %d\nclosed %d\n", shown, fDataModule->ADOQ1.recordCount(),
                    closed);
        std::fflush(stdout);
        status = closed == 0 ? 0 : 1;
        QCoreApplication::exit(status);
    });
    app.exec();
    program::destroyWindows();
    return status;
}

#elif defined(BENCH_START_MINIMAL)

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(752, 459);
    window.show();
    FirstExpose watch(window.windowHandle(), [] {
        std::printf("shown %lld\n", steadyNow());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return app.exec();
}

#else // the driver

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

struct Run
{
    double shownMs = 0; // from the start of the process to its window on the screen
    double totalMs = 0; // from the start of the process to its end
    int students = -1;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::optional<Run> runOnce(const QString& program, const QString& folder,
                           const QProcessEnvironment& env)
{
    QProcess child;
    child.setProgram(program);
    child.setWorkingDirectory(folder);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    const long long start = steadyNow();
    child.start();
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     child.readAllStandardError().constData());
        return std::nullopt;
    }
    const long long end = steadyNow();
    Run run;
    run.totalMs = (end - start) / 1e6;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 2)
            continue;
        if (words[0] == "shown")
            run.shownMs = (words[1].toLongLong() - start) / 1e6;
        else if (words[0] == "students")
            run.students = words[1].toInt();
    }
    if (run.shownMs <= 0) {
        std::fprintf(stderr, "%s reported no shown window\n", qPrintable(program));
        return std::nullopt;
    }
    return run;
}

// A private X server; stopped when this goes.
class Xvfb
{
public:
    bool start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return false;
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        m_server.setProgram(xvfb);
        m_server.setArguments({QStringLiteral("-displayfd"), QString::number(fds[1]),
                               QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
        m_server.setStandardOutputFile(QProcess::nullDevice());
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start(); // the pipe's write end is inherited: QProcess keeps open fds
        ::close(fds[1]);
        QByteArray number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.isEmpty())
            return false;
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        return true;
    }
    ~Xvfb()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(10000))
                m_server.kill();
            m_server.waitForFinished();
        }
    }
    const QString& display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

bool makeDatabase(const QString& path, const QStringList& args)
{
#ifdef VELMORA_NEWDB
    QProcess maker;
    maker.start(QStringLiteral(VELMORA_NEWDB), QStringList{path} + args);
    return maker.waitForFinished(1800000) && maker.exitStatus() == QProcess::NormalExit &&
           maker.exitCode() == 0;
#else
    Q_UNUSED(path);
    Q_UNUSED(args);
    return false;
#endif
}

bool measure(const char* title, const QStringList& makerArgs, int runs, const QString& app,
             const QString& minimal, const QProcessEnvironment& env, double* ratio)
{
    QTemporaryDir folder;
    const long long madeFrom = steadyNow();
    if (!folder.isValid() ||
        !makeDatabase(folder.filePath(QStringLiteral("velmora.mdb")), makerArgs)) {
        std::fprintf(stderr, "cannot make the database (%s)\n", qPrintable(makerArgs.join(' ')));
        return false;
    }
    std::printf("\n%s (velmora-newdb %s, made in %.1f s)\n", title, qPrintable(makerArgs.join(' ')),
                (steadyNow() - madeFrom) / 1e9);

    // One unmeasured start of each, so that both find their libraries and the
    // database file in the page cache.
    if (!runOnce(minimal, folder.path(), env) || !runOnce(app, folder.path(), env))
        return false;

    std::vector<double> minimalShown, minimalTotal, appShown, appTotal;
    int students = -1;
    for (int i = 0; i < runs; ++i) {
        const auto m = runOnce(minimal, folder.path(), env);
        const auto a = runOnce(app, folder.path(), env);
        if (!m || !a)
            return false;
        minimalShown.push_back(m->shownMs);
        minimalTotal.push_back(m->totalMs);
        appShown.push_back(a->shownMs);
        appTotal.push_back(a->totalMs);
        students = a->students;
    }
    *ratio = median(appShown) / median(minimalShown);
    std::printf("  %-34s %10s %12s\n", qPrintable(QStringLiteral("median of %1 runs").arg(runs)),
                "to shown", "to exit");
    std::printf("  %-34s %7.1f ms %9.1f ms\n", "minimal Qt program, one window",
                median(minimalShown), median(minimalTotal));
    std::printf("  %-34s %7.1f ms %9.1f ms\n",
                qPrintable(QStringLiteral("velmora, %1 students listed").arg(students)),
                median(appShown), median(appTotal));
    std::printf("  ratio velmora / minimal (to shown): %.2f\n", *ratio);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication core(argc, argv);
    int runs = 11;
    int students = 100000;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--students") && i + 1 < args.size())
            students = args[++i].toInt();
        else {
            std::fprintf(stderr, "usage: bench_start [--runs N] [--students N]\n");
            return 2;
        }
    }

    const QDir here(QCoreApplication::applicationDirPath());
    const QString app = here.filePath(QStringLiteral("bench_start_app"));
    const QString minimal = here.filePath(QStringLiteral("bench_start_minimal"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    Xvfb xvfb;
    if (xvfb.start()) {
        env.insert(QStringLiteral("DISPLAY"), xvfb.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        std::printf("display: Xvfb %s\n", qPrintable(xvfb.display()));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        std::printf("display: offscreen (no Xvfb)\n");
    }

    double demoRatio = 0;
    if (!measure("demo database", {QStringLiteral("--demo")}, runs, app, minimal, env, &demoRatio))
        return 1;
    std::printf("  target on the demo database: ratio <= 2.00 -> %s\n",
                demoRatio <= 2.0 ? "met" : "NOT MET");

    if (students > 0) {
        double bigRatio = 0;
        if (!measure("large database", {QStringLiteral("--students"), QString::number(students)},
                     runs, app, minimal, env, &bigRatio))
            return 1;
    }
    return 0;
}

#endif
