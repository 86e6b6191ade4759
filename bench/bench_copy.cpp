// Times the program's copy of the whole database file against a plain copy of
// the same file's bytes, with the copy synced to the disk in each.
//
//   bench_copy [--students N] [--runs N] [--pause S] [--cache DIR] [--newdb PATH]
//
// The file is made by velmora-newdb --students N (default 1,000,000) and kept
// in the cache folder shared with bench_data ("velmora-bench-data" in the
// temporary folder). Each run copies it, in turn, into a folder beside the
// cache on the same disk:
// - plain: read() and write() in 4 MiB blocks, then fsync(): the baseline;
// - copy_file_range: the kernel copying the bytes itself (what cp does), then
//   fsync(), for comparison;
// - Connection::copyTo, as the program copies the file (its bytes under a read
//   lock, synced);
// - the checked copy, as the program makes the copies before a deletion or an
//   import and the one saved to a stick (data::writeCheckedCopy: copyTo,
//   SQLite's quick check of the copy, the rename and the folder synced);
// - the day's copy, what the first change of a day waits for
//   (data::DailyBackup::beforeChange: copyTo; the check and the rename follow
//   on a thread of their own, waited for outside the time measured);
// - SQLite's online backup, page by page, as the program copied the file
//   before, for comparison.
// A first pass brings the file into the page cache, so that every way reads
// it from memory; medians of the runs, each copy removed after it, and the
// ratio of each to the plain copy of the same run. Between two copies the
// disk is given S seconds (default 3) to settle: on a virtual machine a copy
// right after another waits for the one before to reach the disk, and then
// whichever comes second looks slower. The load is printed at the start and
// the end.

#include "BenchSupport.h"
#include "Connection.h"
#include "ConnectionSettings.h"
#include "CopyNames.h"
#include "DailyBackup.h"
#include "EngineError.h"
#include "GeneratedDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using bench::Clock;

[[noreturn]] void die(const QString& what)
{
    std::fprintf(stderr, "bench_copy: %s\n", qPrintable(what));
    std::exit(2);
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll().split(' ').mid(0, 3).join(' '));
}

int openSource(const QString& from)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        die(QStringLiteral("%1: %2").arg(from, QString::fromLocal8Bit(std::strerror(errno))));
    return in;
}

int makeTarget(const QString& to)
{
    const int out =
        ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0)
        die(QStringLiteral("%1: %2").arg(to, QString::fromLocal8Bit(std::strerror(errno))));
    return out;
}

void finishTarget(int out, const QString& to)
{
    if (::fsync(out) != 0 || ::close(out) != 0)
        die(QStringLiteral("%1: %2").arg(to, QString::fromLocal8Bit(std::strerror(errno))));
}

// The baseline: the bytes read and written in large blocks, then synced.
void plainCopy(const QString& from, const QString& to)
{
    constexpr std::size_t kBlock = 4 << 20;
    const int in = openSource(from);
    const int out = makeTarget(to);
    const auto block = std::make_unique<char[]>(kBlock);
    for (;;) {
        const ssize_t got = ::read(in, block.get(), kBlock);
        if (got < 0)
            die(QStringLiteral("read %1").arg(from));
        if (got == 0)
            break;
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = ::write(out, block.get() + put, std::size_t(got - put));
            if (n < 0)
                die(QStringLiteral("write %1").arg(to));
            put += n;
        }
    }
    ::close(in);
    finishTarget(out, to);
}

// The kernel copying the bytes, as cp does, then synced.
void kernelCopy(const QString& from, const QString& to)
{
    const int in = openSource(from);
    const int out = makeTarget(to);
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n < 0)
            die(QStringLiteral("copy_file_range %1").arg(to));
        if (n == 0)
            break;
    }
    ::close(in);
    finishTarget(out, to);
}

// The program's way before: SQLite's online backup in one step.
void onlineBackup(const QString& from, const QString& to)
{
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(from).constData(), &source, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK ||
        sqlite3_open_v2(QFile::encodeName(to).constData(), &target,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        die(QStringLiteral("online backup: cannot open"));
    sqlite3_backup* copy = sqlite3_backup_init(target, "main", source, "main");
    if (!copy || sqlite3_backup_step(copy, -1) != SQLITE_DONE)
        die(QStringLiteral("online backup: %1").arg(QString::fromUtf8(sqlite3_errmsg(target))));
    sqlite3_backup_finish(copy);
    sqlite3_close(target);
    sqlite3_close(source);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int students = 1000000;
    int runs = 5;
    double pause = 3;
    QString cache = QDir::temp().filePath(QStringLiteral("velmora-bench-data"));
    QString newdb;
#ifdef VELMORA_NEWDB
    newdb = QStringLiteral(VELMORA_NEWDB);
#endif
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == u"--students" && hasValue) {
            students = args[++i].toInt();
        } else if (a == u"--runs" && hasValue) {
            runs = std::max(1, args[++i].toInt());
        } else if (a == u"--pause" && hasValue) {
            pause = std::max(0.0, args[++i].toDouble());
        } else if (a == u"--cache" && hasValue) {
            cache = args[++i];
        } else if (a == u"--newdb" && hasValue) {
            newdb = args[++i];
        } else {
            std::fprintf(stderr,
                         "usage: bench_copy [--students N] [--runs N] [--pause S] [--cache DIR] "
                         "[--newdb PATH]\n");
            return 2;
        }
    }
    if (students < 1)
        die(QStringLiteral("--students must be positive"));

    const QString file = QDir(bench::generatedDatabase("bench_copy", cache, newdb, students))
                             .filePath(QStringLiteral("velmora.mdb"));
    // Beside the cache, on the same disk, and emptied of what a run cut short
    // left.
    QDir copies(QDir(cache).filePath(QStringLiteral("copies")));
    copies.removeRecursively();
    if (!QDir().mkpath(copies.path()))
        die(QStringLiteral("cannot make %1").arg(copies.path()));
    const QString target = copies.filePath(QStringLiteral("copy.mdb"));

    QString settings = engine::defaultConnectionString();
    settings.replace(QStringLiteral("Data Source=velmora.mdb"),
                     QStringLiteral("Data Source=") + file);
    std::unique_ptr<engine::Connection> conn;
    try {
        conn = engine::Connection::open(settings, QStringLiteral("Admin"), QString());
    } catch (const engine::EngineError& e) {
        die(e.message());
    }

    // The day's copy goes where the program puts it, beside the file, under
    // a day of its own.
    const QDate day(2000, 1, 1);
    const data::CopyNames names(file);
    const QString dayCopy = names.path(names.dayStart(day));
    QDir(names.folder()).removeRecursively();
    std::unique_ptr<data::DailyBackup> backup;
    const auto startDayCopy = [&] {
        backup = std::make_unique<data::DailyBackup>([day] { return day; });
        backup->setFailureHandler([](const QString& message) { die(message); });
        backup->beforeChange(*conn);
    };
    const auto finishDayCopy = [&] {
        backup->afterChange(true);
        backup->finishDayCopy();
        backup.reset();
    };

    struct Way
    {
        const char* name;
        std::function<void()> copy;
        std::function<void()> after = {}; // not timed: what the copy leaves to be done
        QString made = {};                // where the copy is; empty for `target`
        std::vector<double> seconds = {};
        std::vector<double> ratios = {};
    };
    std::vector<Way> ways = {
        {"plain read/write + fsync", [&] { plainCopy(file, target); }},
        {"copy_file_range + fsync", [&] { kernelCopy(file, target); }},
        {"Connection::copyTo", [&] { conn->copyTo(target); }},
        {"checked copy (writeCheckedCopy)", [&] { data::writeCheckedCopy(*conn, target, false); }},
        {"day's copy, the change's wait", startDayCopy, finishDayCopy, dayCopy},
        {"online backup (before)", [&] { onlineBackup(file, target); }},
    };

    const double megabytes = double(QFileInfo(file).size()) / 1e6;
    std::printf("%s: %.0f MB, %d students; medians of %d runs, %.1f s between copies\n",
                qPrintable(file), megabytes, students, runs, pause);
    std::printf("load %s\n", qPrintable(loadAverage()));
    std::fflush(stdout);
    plainCopy(file, target); // the file into the page cache
    QFile::remove(target);
    try {
        for (int run = 0; run < runs; ++run) {
            // Each run begins with another way, so that none always comes
            // first, after the removal of the last copy of the run before.
            std::vector<double> took(ways.size());
            for (std::size_t k = 0; k < ways.size(); ++k) {
                const std::size_t w = (std::size_t(run) + k) % ways.size();
                std::this_thread::sleep_for(std::chrono::duration<double>(pause));
                const auto start = Clock::now();
                ways[w].copy();
                took[w] = bench::seconds(Clock::now() - start);
                if (ways[w].after)
                    ways[w].after();
                const QString made = ways[w].made.isEmpty() ? target : ways[w].made;
                if (QFileInfo(made).size() != QFileInfo(file).size())
                    die(QStringLiteral("%1: the copy is not the file's size").arg(ways[w].name));
                if (!QFile::remove(made))
                    die(QStringLiteral("%1: no copy made").arg(ways[w].name));
            }
            for (std::size_t w = 0; w < ways.size(); ++w) {
                ways[w].seconds.push_back(took[w]);
                ways[w].ratios.push_back(took[w] / took.front());
            }
        }
    } catch (const engine::EngineError& e) {
        die(e.message());
    }
    QDir(names.folder()).removeRecursively();
    std::printf("load %s\n\n", qPrintable(loadAverage()));
    std::printf("%-34s %9s %9s %7s %9s\n", "way", "median s", "MB/s", "ratio", "over cfr");
    for (const Way& way : ways) {
        std::vector<double> overKernel;
        for (std::size_t run = 0; run < way.seconds.size(); ++run)
            overKernel.push_back(way.seconds[run] / ways[1].seconds[run]);
        std::printf("%-34s %9.3f %9.0f %7.2f %9.2f\n", way.name, median(way.seconds),
                    megabytes / median(way.seconds), median(way.ratios), median(overKernel));
    }
    const double ratio = median(ways[2].ratios);
    std::printf("\nratio: the median of each run's time over the plain copy's in that run; over "
                "cfr: the same over copy_file_range's (cp's way)\n"
                "target: Connection::copyTo at most 1.5 times the plain copy: %s (%.2f)\n",
                ratio <= 1.5 ? "met" : "NOT MET", ratio);
    return 0;
}
