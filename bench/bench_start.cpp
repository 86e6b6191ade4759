// Start-up time and peak memory of velmora against a minimal Qt program,
// measured in the same run on the same display.
//
// This one file builds three programs:
//   bench_start_app      velmora's own start-up (the program unit's steps,
//                        the login answered at once) that ends as soon as
//                        its main window has been exposed and painted, the
//                        student list and the first student's details filled;
//   bench_start_minimal  a Qt program that shows one empty window and ends
//                        the same way;
//   bench_start          the driver: for each size, starts each of them in
//                        turn in a folder holding a velmora.mdb, on a private
//                        Xvfb display (offscreen when there is no Xvfb), and
//                        prints the medians of the time to the shown window,
//                        their ratio, and each child's peak resident set.
//
// Each child prints "shown <ns>" with the steady clock's time when its window
// was on the screen; the driver notes the same clock just before starting it.
// The peak resident set is the child's own, as the kernel reports it when the
// driver collects the child (wait4's ru_maxrss).
//
//   bench_start [--sizes demo,100000,1000000] [--runs N] [--cache DIR]
//               [--newdb PATH]
//
// The databases are made by velmora-newdb (--demo, or --students N) and kept
// in the cache folder (by default velmora-bench-data in the temporary folder,
// shared with bench_data: "demo" and "students-N", each with the file's
// version), so later runs reuse them.
// Making 1,000,000 students takes a minute or more.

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

#include <QFile>

namespace {

// "VmRSS", "RssAnon", "RssFile" of /proc/self/status in kB, or -1.
long statusKb(const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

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
        // What had been read when the window was on the screen; counting
        // rows held reads nothing.
        int closed = 0;
        std::size_t held = 0;
        for (data::Dataset* ds : fDataModule->datasets()) {
            if (ds != &fDataModule->ADOQ5 && !ds->isActive())
                ++closed;
            held += ds->rowsHeld();
        }
        const std::size_t listed = fDataModule->ADOQ1.rowsHeld();
        std::printf("shown %lld\nlisted %zu\nheld %zu\nclosed %d\n", shown, listed, held, closed);
        std::printf("rss %ld\nanon %ld\nfile %ld\n", statusKb("VmRSS"), statusKb("RssAnon"),
                    statusKb("RssFile"));
        std::fflush(stdout);
        // The window counts as filled only with the student list read.
        status = closed == 0 && listed > 0 ? 0 : 1;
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

#include "GeneratedDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run
{
    double shownMs = 0; // from the start of the process to its window on the screen
    double totalMs = 0; // from the start of the process to its end
    double peakMb = 0;  // the child's peak resident set
    std::map<QByteArray, long long> said; // the other "name number" lines it printed
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QList<QByteArray> words = f.readAll().split(' ');
    return QString::fromLatin1(words.mid(0, 3).join(' '));
}

// Starts `program` in `folder` with `env`, waits for its end and collects it
// with wait4, which gives the child's own peak resident set. Its standard
// output and error go to files, read after its end, so that nothing it writes
// can stall it.
std::optional<Run> runOnce(const QString& program, const QString& folder, const QStringList& env)
{
    QTemporaryFile out, err;
    if (!out.open() || !err.open())
        return std::nullopt;
    // Everything the child needs is made before fork: after it, the child
    // calls only chdir, dup2, execve and _exit.
    const QByteArray path = QFile::encodeName(program);
    const QByteArray dir = QFile::encodeName(folder);
    std::vector<QByteArray> envBytes;
    for (const QString& e : env)
        envBytes.push_back(e.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(path.constData()), nullptr};
    const int outFd = out.handle(), errFd = err.handle();

    const long long start = steadyNow();
    const pid_t pid = fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        if (chdir(dir.constData()) != 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0)
            _exit(126);
        execve(path.constData(), argv, envp.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    pid_t got;
    do
        got = wait4(pid, &status, 0, &usage);
    while (got < 0 && errno == EINTR);
    const long long end = steadyNow();

    out.seek(0);
    err.seek(0);
    if (got != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d): %s\n", qPrintable(program), status,
                     err.readAll().constData());
        return std::nullopt;
    }
    Run run;
    run.totalMs = (end - start) / 1e6;
    run.peakMb = double(usage.ru_maxrss) / 1024.0; // kB on Linux
    for (const QByteArray& line : out.readAll().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 2)
            continue;
        if (words[0] == "shown")
            run.shownMs = (words[1].toLongLong() - start) / 1e6;
        else
            run.said[words[0]] = words[1].toLongLong();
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

// A size to measure: "demo" or a number of students, with its targets.
struct Size
{
    QString name;          // "demo" or the number
    QStringList makerArgs; // for velmora-newdb
    double maxRatio = 0;   // 0: no target
    double maxPeakMb = 0;  // 0: no target
};

std::optional<Size> parseSize(const QString& text)
{
    Size size;
    size.name = text;
    if (text == u"demo") {
        size.makerArgs = {QStringLiteral("--demo")};
        size.maxRatio = 1.5;
        return size;
    }
    bool ok = false;
    const int students = text.toInt(&ok);
    if (!ok || students < 1)
        return std::nullopt;
    size.makerArgs = {QStringLiteral("--students"), QString::number(students)};
    if (students == 100000)
        size.maxRatio = 3;
    if (students == 1000000) {
        size.maxRatio = 20;
        size.maxPeakMb = 600;
    }
    return size;
}

struct Result
{
    Size size;
    double minimalShown = 0, appShown = 0, ratio = 0;
    double minimalPeakMb = 0, appPeakMb = 0;
    QString loadBefore, loadAfter;
};

bool measure(const Size& size, const QString& folder, int runs, const QString& app,
             const QString& minimal, const QStringList& env, Result* result)
{
    result->size = size;
    result->loadBefore = loadAverage();
    std::printf("\n%s (%s; load %s)\n", qPrintable(size.name), qPrintable(folder),
                qPrintable(result->loadBefore));
    std::fflush(stdout);

    // One unmeasured start of each, so that both find their libraries and the
    // database file in the page cache.
    if (!runOnce(minimal, folder, env) || !runOnce(app, folder, env))
        return false;

    std::vector<double> minimalShown, minimalTotal, minimalPeak, appShown, appTotal, appPeak;
    std::vector<double> appRss, appAnon, appFile;
    long long listed = -1, held = -1;
    for (int i = 0; i < runs; ++i) {
        const auto m = runOnce(minimal, folder, env);
        const auto a = runOnce(app, folder, env);
        if (!m || !a)
            return false;
        minimalShown.push_back(m->shownMs);
        minimalTotal.push_back(m->totalMs);
        minimalPeak.push_back(m->peakMb);
        appShown.push_back(a->shownMs);
        appTotal.push_back(a->totalMs);
        appPeak.push_back(a->peakMb);
        const auto said = [&a](const char* name) {
            const auto it = a->said.find(name);
            return it == a->said.end() ? -1.0 : double(it->second);
        };
        appRss.push_back(said("rss") / 1024.0);
        appAnon.push_back(said("anon") / 1024.0);
        appFile.push_back(said("file") / 1024.0);
        listed = (long long)said("listed");
        held = (long long)said("held");
    }
    result->loadAfter = loadAverage();
    result->minimalShown = median(minimalShown);
    result->appShown = median(appShown);
    result->ratio = result->appShown / result->minimalShown;
    result->minimalPeakMb = median(minimalPeak);
    result->appPeakMb = *std::max_element(appPeak.begin(), appPeak.end());

    std::printf("  %-40s %10s %12s %12s\n",
                qPrintable(QStringLiteral("median of %1 runs").arg(runs)), "to shown", "to exit",
                "peak RSS");
    std::printf("  %-40s %7.1f ms %9.1f ms %9.1f MB\n", "minimal Qt program, one window",
                median(minimalShown), median(minimalTotal), result->minimalPeakMb);
    std::printf("  %-40s %7.1f ms %9.1f ms %9.1f MB (largest %.1f)\n",
                qPrintable(QStringLiteral("velmora, %1 students listed").arg(listed)),
                median(appShown), median(appTotal), median(appPeak), result->appPeakMb);
    std::printf("  velmora when shown: %lld rows held in all datasets; RSS %.1f MB "
                "(anonymous %.1f, file %.1f)\n",
                held, median(appRss), median(appAnon), median(appFile));
    std::printf("  ratio velmora / minimal (to shown): %.2f   (load %s -> %s)\n", result->ratio,
                qPrintable(result->loadBefore), qPrintable(result->loadAfter));
    std::fflush(stdout);
    return true;
}

QString verdict(bool met)
{
    return met ? QStringLiteral("met") : QStringLiteral("NOT MET");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication core(argc, argv);
    int runs = 7;
    std::vector<Size> sizes;
    QString cache = QDir::temp().filePath(QStringLiteral("velmora-bench-data"));
    QString newdb;
#ifdef VELMORA_NEWDB
    newdb = QStringLiteral(VELMORA_NEWDB);
#endif
    const auto usage = [] {
        std::fprintf(stderr, "usage: bench_start [--sizes demo,100000,1000000] [--runs N] "
                             "[--cache DIR] [--newdb PATH]\n");
        return 2;
    };
    QString sizeList = QStringLiteral("demo,100000,1000000");
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == u"--runs" && hasValue)
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == u"--sizes" && hasValue)
            sizeList = args[++i];
        else if (args[i] == u"--cache" && hasValue)
            cache = args[++i];
        else if (args[i] == u"--newdb" && hasValue)
            newdb = args[++i];
        else
            return usage();
    }
    for (const QString& text : sizeList.split(u',', Qt::SkipEmptyParts)) {
        const auto size = parseSize(text.trimmed());
        if (!size)
            return usage();
        sizes.push_back(*size);
    }

    const QDir here(QCoreApplication::applicationDirPath());
    const QString app = here.filePath(QStringLiteral("bench_start_app"));
    const QString minimal = here.filePath(QStringLiteral("bench_start_minimal"));

    // All databases first: making one must not load the machine during a
    // measurement.
    std::vector<QString> folders;
    for (const Size& size : sizes) {
        folders.push_back(bench::generatedDatabase(
            "bench_start", cache, newdb,
            size.name == u"demo" ? QStringLiteral("demo")
                                 : QStringLiteral("students-%1").arg(size.name),
            size.makerArgs));
    }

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

    std::vector<Result> results;
    for (size_t i = 0; i < sizes.size(); ++i) {
        Result result;
        if (!measure(sizes[i], folders[i], runs, app, minimal, env.toStringList(), &result))
            return 1;
        results.push_back(result);
    }

    std::printf("\n%-10s %12s %12s %7s %13s %13s  %s\n", "size", "minimal ms", "velmora ms",
                "ratio", "min. peak MB", "vel. peak MB", "target");
    for (const Result& r : results) {
        QString target;
        if (r.size.maxRatio > 0)
            target = QStringLiteral("ratio <= %1: %2")
                         .arg(r.size.maxRatio)
                         .arg(verdict(r.ratio <= r.size.maxRatio));
        if (r.size.maxPeakMb > 0)
            target += QStringLiteral("; peak < %1 MB: %2")
                          .arg(r.size.maxPeakMb)
                          .arg(verdict(r.appPeakMb < r.size.maxPeakMb));
        std::printf("%-10s %12.1f %12.1f %7.2f %13.1f %13.1f  %s\n", qPrintable(r.size.name),
                    r.minimalShown, r.appShown, r.ratio, r.minimalPeakMb, r.appPeakMb,
                    qPrintable(target));
    }
    std::printf("(velmora's peak: the largest of its runs; the minimal program's: the median)\n");
    return 0;
}

#endif
