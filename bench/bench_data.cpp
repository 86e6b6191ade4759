// Times the data module against SQLite itself, on generated student groups:
//
//  (a) creating the data module (connect, open the thirteen datasets) against
//      a bare sqlite3_step loop over the same thirteen statements that looks
//      at every byte of every cell: once on one core (no reading ahead), as
//      the bare loop runs, and once as the program does it, reading ahead on
//      a second core;
//  (b) choosing another student: ADOQ1 moves to a random row, the four
//      details follow, and the lookups of their current rows are worked out;
//  (c) memory: bytes the snapshots hold per row read, and the growth of the
//      process's resident set while the module is open.
//
//   bench_data [--sizes 1000,100000,1000000] [--runs 3] [--moves 2000]
//              [--cache DIR] [--newdb PATH] [--breakdown]
//
// --breakdown also opens the datasets one by one beside the bare loop over
// each statement alone.
//
// The databases are made by velmora-newdb --students N and kept in the cache
// folder (by default velmora-bench-data in the temporary folder), one folder
// per size, so later runs reuse them.

#include "ConnectionSettings.h"
#include "Statement.h"
#include "uDataModule.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <sqlite3.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

[[noreturn]] void die(const QString& what)
{
    std::fprintf(stderr, "bench_data: %s\n", qPrintable(what));
    std::exit(2);
}

long residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// Hands freed memory back, so that the next module's growth is measured from
// a resident set without it.
void giveBackMemory()
{
    malloc_trim(0);
}

// What one of the module's datasets reads, as the engine is handed it.
struct Read
{
    QString name;
    QString statement;
};

// The statements of the module's datasets that open at start, taken from a
// module whose login is refused, so that it reads nothing.
std::vector<Read> moduleReads(const QString& folder)
{
    DataModuleHooks hooks;
    hooks.login = [](const QString&, QString&, QString&) { return false; };
    hooks.directory = folder;
    TfDataModule dm(std::move(hooks));
    std::vector<Read> reads;
    for (data::Dataset* ds : dm.datasets()) {
        if (ds == &dm.ADOQ5)
            continue;
        // A table is read as the engine reads it: every column of every row.
        const QString text = ds->kind() == data::Dataset::Kind::Table
                                 ? QStringLiteral("SELECT * FROM \"%1\"").arg(ds->tableName())
                                 : engine::statementText(ds->sql());
        reads.push_back({ds->name(), text});
    }
    return reads;
}

// The bare loop: every statement stepped to its end, every cell's value taken
// and every byte of every text looked at. Returns the rows read.
std::size_t bareRead(const QString& file, const std::vector<Read>& reads, std::uint64_t& checksum)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE,
                        nullptr) != SQLITE_OK)
        die(QStringLiteral("cannot open %1").arg(file));
    std::size_t rows = 0;
    for (const Read& r : reads) {
        const QByteArray sql = r.statement.toUtf8();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
            die(QStringLiteral("%1: %2").arg(r.name, QString::fromUtf8(sqlite3_errmsg(db))));
        const int columns = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    checksum += std::uint64_t(sqlite3_column_int64(st, c));
                    break;
                case SQLITE_FLOAT:
                    checksum += std::uint64_t(sqlite3_column_double(st, c));
                    break;
                case SQLITE_NULL:
                    ++checksum;
                    break;
                default: {
                    const auto* p = sqlite3_column_text(st, c);
                    const int n = sqlite3_column_bytes(st, c);
                    std::uint64_t sum = 0;
                    for (int i = 0; i < n; ++i)
                        sum += p[i];
                    checksum += sum;
                }
                }
            }
            ++rows;
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

// Opens the module's datasets one at a time, in the module's order, beside
// the bare loop over each one's statement, and prints both times.
void breakdown(const QString& folder, const std::vector<Read>& reads)
{
    bool answer = false;
    DataModuleHooks hooks;
    hooks.login = [&answer](const QString&, QString&, QString&) { return answer; };
    hooks.directory = folder;
    TfDataModule dm(std::move(hooks));
    answer = true;
    const QString file = QDir(folder).filePath(QStringLiteral("velmora.mdb"));
    std::uint64_t checksum = 0;
    for (const Read& r : reads) {
        data::Dataset* ds = nullptr;
        for (data::Dataset* d : dm.datasets())
            if (d->name() == r.name)
                ds = d;
        auto start = Clock::now();
        const std::size_t rows = bareRead(file, {r}, checksum);
        const double bare = seconds(Clock::now() - start);
        start = Clock::now();
        ds->Open();
        const double open = seconds(Clock::now() - start);
        std::printf("  %-12s %9zu rows: open %8.3f s, bare %8.3f s, ratio %5.2f, %6.1f bytes/row\n",
                    qPrintable(r.name), rows, open, bare, open / bare,
                    rows ? double(ds->memoryUsed()) / double(rows) : 0.0);
    }
}

std::unique_ptr<TfDataModule> createModule(const QString& folder, int& failures)
{
    DataModuleHooks hooks;
    hooks.login = [](const QString&, QString& user, QString& password) {
        user = QStringLiteral("Admin");
        password.clear();
        return true;
    };
    hooks.report = [&failures](const std::exception& e) {
        ++failures;
        std::fprintf(stderr, "bench_data: %s\n", e.what());
    };
    hooks.directory = folder;
    return std::make_unique<TfDataModule>(std::move(hooks));
}

QString ensureDatabase(const QString& cache, const QString& newdb, int students)
{
    const QString folder = QDir(cache).filePath(QStringLiteral("students-%1").arg(students));
    const QString file = QDir(folder).filePath(QStringLiteral("velmora.mdb"));
    if (QFile::exists(file))
        return folder;
    if (newdb.isEmpty() || !QFile::exists(newdb))
        die(QStringLiteral("velmora-newdb not found; pass --newdb PATH"));
    QDir().mkpath(folder);
    std::printf("making %s ...\n", qPrintable(file));
    std::fflush(stdout);
    const auto start = Clock::now();
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    maker.start(newdb, {file, QStringLiteral("--students"), QString::number(students)});
    if (!maker.waitForFinished(-1) || maker.exitStatus() != QProcess::NormalExit ||
        maker.exitCode() != 0)
        die(QStringLiteral("velmora-newdb failed for %1 students").arg(students));
    std::printf("  made in %.1f s\n", seconds(Clock::now() - start));
    return folder;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

struct SizeResult
{
    int students = 0;
    double bare = 0, module = 0;        // best seconds; module reading ahead
    double serial = 0;                  // best seconds of the module on one core
    double moveMedian = 0, moveP95 = 0; // microseconds
    double bytesPerRow = 0;
    double rssPerRow = 0;
    long rssGrowth = 0;
    std::size_t rows = 0;
};

SizeResult measure(const QString& folder, int students, int runs, int moves, bool details)
{
    SizeResult result;
    result.students = students;
    const QString file = QDir(folder).filePath(QStringLiteral("velmora.mdb"));
    const std::vector<Read> reads = moduleReads(folder);

    // A first pass brings the file into the page cache for both sides.
    std::uint64_t checksum = 0;
    result.rows = bareRead(file, reads, checksum);
    if (details)
        breakdown(folder, reads);

    // (a) Alternating runs; the best of each side.
    std::unique_ptr<TfDataModule> dm;
    result.bare = result.module = result.serial = 1e300;
    for (int run = 0; run < runs; ++run) {
        // Both sides start from the same heap: everything the last run took
        // given back to the system.
        dm.reset();
        giveBackMemory();
        auto start = Clock::now();
        bareRead(file, reads, checksum);
        result.bare = std::min(result.bare, seconds(Clock::now() - start));

        giveBackMemory();
        int failures = 0;
        const long before = residentBytes();
        start = Clock::now();
        dm = createModule(folder, failures);
        result.module = std::min(result.module, seconds(Clock::now() - start));
        result.serial = result.module;
        if (failures)
            die(QStringLiteral("the data module did not open"));
        if (run == 0)
            result.rssGrowth = residentBytes() - before;
    }

    // (c) Memory of the open module.
    std::size_t used = 0;
    for (data::Dataset* ds : dm->datasets())
        used += ds->memoryUsed();
    result.bytesPerRow = double(used) / double(result.rows);
    result.rssPerRow = double(result.rssGrowth) / double(result.rows);

    // (b) Choosing another student.
    data::Dataset* linked[] = {&dm->tStud, &dm->tParents, &dm->tActivity, &dm->tSectVisits};
    std::vector<data::Field*> lookups;
    for (data::Dataset* d : linked)
        for (int i = 0; i < d->fieldCount(); ++i)
            if (d->field(i)->isLookup())
                lookups.push_back(d->field(i));
    std::mt19937 random(20240901);
    std::uniform_int_distribution<int> pick(0, dm->ADOQ1.recordCount() - 1);
    std::vector<double> times;
    times.reserve(std::size_t(moves));
    std::size_t shown = 0;
    for (int i = 0; i < moves; ++i) {
        const int row = pick(random);
        const auto start = Clock::now();
        dm->ADOQ1.MoveTo(row);
        for (data::Field* f : lookups)
            shown += f->value().isNull() ? 0 : 1;
        times.push_back(seconds(Clock::now() - start) * 1e6);
    }
    result.moveMedian = percentile(times, 0.5);
    result.moveP95 = percentile(times, 0.95);

    std::printf("%9d students: %zu rows read; bare loop %.3f s; module on one core %.3f s, "
                "ratio %.2f; reading ahead %.3f s, ratio %.2f; "
                "move median %.2f us, p95 %.2f us (%zu lookups shown); "
                "%.1f bytes/row in snapshots, RSS +%.1f MB (%.1f bytes/row)  [%llx]\n",
                students, result.rows, result.bare, result.serial, result.serial / result.bare,
                result.module, result.module / result.bare,
                result.moveMedian, result.moveP95, shown, result.bytesPerRow,
                double(result.rssGrowth) / 1048576.0, result.rssPerRow,
                static_cast<unsigned long long>(checksum));
    std::fflush(stdout);
    dm.reset();
    giveBackMemory();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::vector<int> sizes{1000, 100000, 1000000};
    int runs = 3;
    int moves = 2000;
    bool details = false;
    QString cache = QDir::temp().filePath(QStringLiteral("velmora-bench-data"));
    QString newdb;
#ifdef VELMORA_NEWDB
    newdb = QStringLiteral(VELMORA_NEWDB);
#endif
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == u"--sizes" && hasValue) {
            sizes.clear();
            for (const QString& s : args[++i].split(u',', Qt::SkipEmptyParts))
                sizes.push_back(s.toInt());
        } else if (a == u"--runs" && hasValue) {
            runs = std::max(1, args[++i].toInt());
        } else if (a == u"--moves" && hasValue) {
            moves = std::max(1, args[++i].toInt());
        } else if (a == u"--cache" && hasValue) {
            cache = args[++i];
        } else if (a == u"--breakdown") {
            details = true;
        } else if (a == u"--newdb" && hasValue) {
            newdb = args[++i];
        } else {
            std::fprintf(stderr, "usage: bench_data [--sizes 1000,100000,1000000] [--runs N] "
                                 "[--moves N] [--cache DIR] [--newdb PATH] [--breakdown]\n");
            return 2;
        }
    }
    if (std::any_of(sizes.begin(), sizes.end(), [](int n) { return n < 1; }))
        die(QStringLiteral("sizes must be positive"));

    std::vector<SizeResult> results;
    for (int students : sizes)
        results.push_back(
            measure(ensureDatabase(cache, newdb, students), students, runs, moves, details));

    std::printf("\n%10s %10s %10s %8s %10s %8s %12s %12s %12s %12s\n", "students", "bare s",
                "1 core s", "ratio", "ahead s", "ratio", "move med us", "move p95 us",
                "snap B/row", "RSS B/row");
    for (const SizeResult& r : results)
        std::printf("%10d %10.3f %10.3f %8.2f %10.3f %8.2f %12.2f %12.2f %12.1f %12.1f\n",
                    r.students, r.bare, r.serial, r.serial / r.bare, r.module, r.module / r.bare,
                    r.moveMedian, r.moveP95, r.bytesPerRow, r.rssPerRow);
    std::printf("\ntargets: ratio on one core <= 1.5 (aim 1.25); move median < 20 us at every size and at the "
                "largest size <= 5x the smallest; <= 130 snapshot bytes per row\n");
    if (results.size() > 1)
        std::printf("move median, largest size / smallest size: %.2f\n",
                    results.back().moveMedian / results.front().moveMedian);
    return 0;
}
