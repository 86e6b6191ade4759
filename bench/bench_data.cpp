// Times the data module against SQLite itself, on generated student groups:
//
//  (a) opening: creating the data module (connect, open the thirteen
//      datasets). Opening prepares each statement and checks its columns; a
//      dataset reads its rows on the first request that needs them. Here no
//      control is bound, so the student list, its details and the queries
//      read nothing; the four lookup tables the details' lookups show
//      (sections, events and two lists of statuses, 1,111 rows at every
//      size) are read when the lookups are told of the open. The rows held
//      after it are counted, by dataset. Then the first screen: the module
//      created, the student list (ADOQ1) asked for its rows and the first
//      student's four details (tStud, tParents, tSectVisits, tActivity) for
//      theirs and every value of them, their lookups' included, which is what
//      the main window's bound controls ask for. Then the rest of the list
//      read ahead piece by piece, as the program reads it once its window is
//      shown, with the check of the file running beside it on a second
//      thread, as in the program. Beside it, the bare loop: a sqlite3_step
//      loop over the student list's statement that looks at every byte of
//      every cell;
//  (b) choosing another student: ADOQ1 moves to a random row, then the four
//      details are asked for their rows and every value of them, lookups
//      included, as the main window's grids and edit boxes do. A detail reads
//      a student's rows through its index the first time that student is
//      current, so most moves over a large group include those reads (the
//      medians of moves onto a new student and onto one read before are
//      printed apart). After them, as many times, the bare switch: on a
//      connection of its own with the engine's page cache, the same four
//      keyed statements kept prepared, run for another random student
//      between BEGIN and COMMIT, every cell's value taken, which is as little
//      as SQLite lets a switch cost;
//  (c) memory: bytes the snapshots hold per row held, and the peak resident
//      set of this process from the first timed run of a size to its last
//      move (the kernel's high-water mark, reset before each size).
//
//   bench_data [--sizes 1000,100000,1000000] [--runs 3] [--moves 2000]
//              [--cache DIR] [--newdb PATH] [--breakdown]
//
// --breakdown also reads the datasets one by one, each on its own with every
// row, beside the bare loop over its statement alone.
//
// The databases are made by velmora-newdb --students N and kept in the cache
// folder (by default velmora-bench-data in the temporary folder), one folder
// per size, so later runs reuse them.

#include "BenchSupport.h"
#include "ConnectionSettings.h"
#include "GeneratedDatabase.h"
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

using bench::Clock;
using bench::seconds;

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

// The kernel's high-water mark of this process's resident set, in bytes, and
// its reset (Linux 4.0 and later); -1 and false where they are missing.
long peakResidentBytes()
{
    return bench::statusBytes("VmHWM");
}

bool resetPeakResident()
{
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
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

sqlite3* openBare(const QString& file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE,
                        nullptr) != SQLITE_OK)
        die(QStringLiteral("cannot open %1").arg(file));
    return db;
}

// Takes every cell's value of the row `st` is on, and looks at every byte of
// every text, into `checksum`.
void takeRow(sqlite3_stmt* st, int columns, std::uint64_t& checksum)
{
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
}

// The bare loop: every statement stepped to its end, every cell's value taken
// and every byte of every text looked at. Returns the rows read.
std::size_t bareRead(const QString& file, const std::vector<Read>& reads, std::uint64_t& checksum)
{
    sqlite3* db = openBare(file);
    std::size_t rows = 0;
    for (const Read& r : reads) {
        const QByteArray sql = r.statement.toUtf8();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
            die(QStringLiteral("%1: %2").arg(r.name, QString::fromUtf8(sqlite3_errmsg(db))));
        const int columns = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            takeRow(st, columns, checksum);
            ++rows;
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

// The bare switch: a student's rows of the four details read by their link
// through statements kept prepared, inside one read transaction, every cell's
// value taken and every byte of every text looked at.
class BareSwitch
{
public:
    BareSwitch(const QString& file, const std::vector<std::pair<QString, QString>>& tablesAndLinks)
    {
        m_db = openBare(file);
        // The page cache the engine asks for.
        sqlite3_exec(m_db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
        m_begin = prepare(QStringLiteral("BEGIN"));
        m_commit = prepare(QStringLiteral("COMMIT"));
        for (const auto& [table, link] : tablesAndLinks)
            m_reads.push_back(
                prepare(QStringLiteral("SELECT * FROM \"%1\" WHERE \"%2\" = ?").arg(table, link)));
    }
    ~BareSwitch()
    {
        for (sqlite3_stmt* st : m_reads)
            sqlite3_finalize(st);
        sqlite3_finalize(m_begin);
        sqlite3_finalize(m_commit);
        sqlite3_close(m_db);
    }
    BareSwitch(const BareSwitch&) = delete;
    BareSwitch& operator=(const BareSwitch&) = delete;

    void to(qint64 key, std::uint64_t& checksum)
    {
        run(m_begin);
        for (sqlite3_stmt* st : m_reads) {
            sqlite3_bind_int64(st, 1, key);
            const int columns = sqlite3_column_count(st);
            while (sqlite3_step(st) == SQLITE_ROW)
                takeRow(st, columns, checksum);
            sqlite3_reset(st);
        }
        run(m_commit);
    }

private:
    sqlite3_stmt* prepare(const QString& text)
    {
        const QByteArray sql = text.toUtf8();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
            die(QStringLiteral("%1: %2").arg(text, QString::fromUtf8(sqlite3_errmsg(m_db))));
        return st;
    }
    void run(sqlite3_stmt* st)
    {
        sqlite3_step(st);
        sqlite3_reset(st);
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_begin = nullptr;
    sqlite3_stmt* m_commit = nullptr;
    std::vector<sqlite3_stmt*> m_reads;
};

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
        ds->recordCount(); // opening reads nothing; this reads every row
        const double open = seconds(Clock::now() - start);
        std::printf("  %-12s %9zu rows: read %8.3f s, bare %8.3f s, ratio %5.2f, %6.1f bytes/row\n",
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

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

struct SizeResult
{
    int students = 0;
    double open = 0;            // best seconds: the module created
    std::size_t heldAtOpen = 0; // rows held just after
    QString heldAtOpenBy;       // and by which datasets
    double firstScreen = 0;     // best seconds: created, list and first details read
    double bareList = 0;        // best seconds: the bare loop over the list's statement
    double rest = 0;            // seconds: the rest of the list read ahead, piece by piece
    double moveMedian = 0, moveP95 = 0, moveMax = 0; // microseconds
    int moves = 0, newStudents = 0;          // moves, and those onto a student not current before
    double freshMedian = 0, againMedian = 0; // medians of those and of the others, microseconds
    double bareMedian = 0, bareP95 = 0;      // the bare switch, microseconds
    std::size_t rowsHeld = 0;                // after the moves
    double bytesPerRow = 0;
    long rssFirstScreen = 0; // growth of the resident set to the first screen
    long rssAfterMoves = 0;  // growth from before the module to the last move
    long peak = -1;          // peak resident set, bytes
};

// The four details of the student list, as the main window shows them.
std::vector<data::Dataset*> details(TfDataModule& dm)
{
    return {&dm.tStud, &dm.tParents, &dm.tSectVisits, &dm.tActivity};
}

// What the main window's bound controls ask of the details of the current
// student: their rows, and every value of every row, lookups included.
// Returns the values that are not null.
std::size_t askDetails(const std::vector<data::Dataset*>& linked)
{
    std::size_t shown = 0;
    for (data::Dataset* d : linked) {
        const int rows = d->recordCount();
        for (int r = 0; r < rows; ++r)
            for (int i = 0; i < d->fieldCount(); ++i)
                shown += d->field(i)->valueAt(r).isNull() ? 0 : 1;
    }
    return shown;
}

std::size_t rowsHeld(TfDataModule& dm)
{
    std::size_t held = 0;
    for (data::Dataset* ds : dm.datasets())
        held += ds->rowsHeld();
    return held;
}

// "name rows, ..." of the datasets that hold rows.
QString heldBy(TfDataModule& dm)
{
    QStringList parts;
    for (data::Dataset* ds : dm.datasets())
        if (ds->rowsHeld())
            parts << QStringLiteral("%1 %2").arg(ds->name()).arg(ds->rowsHeld());
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}

SizeResult measure(const QString& folder, int students, int runs, int moves, bool breakdownToo)
{
    SizeResult result;
    result.students = students;
    const QString file = QDir(folder).filePath(QStringLiteral("velmora.mdb"));
    const std::vector<Read> reads = moduleReads(folder);
    std::vector<Read> listRead;
    for (const Read& r : reads)
        if (r.name == u"ADOQ1")
            listRead.push_back(r);

    // A first pass brings the file into the page cache.
    std::uint64_t checksum = 0;
    bareRead(file, reads, checksum);
    if (breakdownToo)
        breakdown(folder, reads);

    std::unique_ptr<TfDataModule> dm;
    giveBackMemory();
    const bool peakReset = resetPeakResident();

    // (a) Alternating runs; the best of each.
    result.open = result.firstScreen = result.bareList = 1e300;
    std::size_t shown = 0;
    for (int run = 0; run < runs; ++run) {
        // Every side starts from the same heap: everything the last run took
        // given back to the system.
        dm.reset();
        giveBackMemory();
        auto start = Clock::now();
        bareRead(file, listRead, checksum);
        result.bareList = std::min(result.bareList, seconds(Clock::now() - start));

        giveBackMemory();
        int failures = 0;
        start = Clock::now();
        dm = createModule(folder, failures);
        result.open = std::min(result.open, seconds(Clock::now() - start));
        if (failures)
            die(QStringLiteral("the data module did not open"));
        result.heldAtOpen = rowsHeld(*dm);
        if (run == 0)
            result.heldAtOpenBy = heldBy(*dm);

        dm.reset();
        giveBackMemory();
        const long before = residentBytes();
        start = Clock::now();
        dm = createModule(folder, failures);
        dm->ADOQ1.recordCount();
        shown += askDetails(details(*dm));
        result.firstScreen = std::min(result.firstScreen, seconds(Clock::now() - start));
        if (failures)
            die(QStringLiteral("the data module did not open"));
        if (run == 0)
            result.rssFirstScreen = residentBytes() - before;
    }
    // The resident set before the last module, taken as the first run's.
    const long beforeModule = residentBytes() - result.rssFirstScreen;

    // The rest of the list, read a piece at a time as the program reads it
    // while idle after the first screen.
    {
        dm->adoc.startCheck();
        const auto start = Clock::now();
        while (dm->ADOQ1.readAhead()) {
        }
        result.rest = seconds(Clock::now() - start);
        // The switches are timed once the check has its answer: while it
        // runs, on the other core, they take about twice as long here.
        dm->adoc.finishCheck();
    }

    // (b) Choosing another student; the module of the last run has read the
    // first student's details and the whole list.
    const std::vector<data::Dataset*> linked = details(*dm);
    std::mt19937 random(20240901);
    std::uniform_int_distribution<int> pick(0, dm->ADOQ1.recordCount() - 1);
    std::vector<char> seen(std::size_t(dm->ADOQ1.recordCount()), 0);
    seen[0] = 1;
    std::vector<double> times, fresh, again; // all moves; onto new students; onto others
    times.reserve(std::size_t(moves));
    for (int i = 0; i < moves; ++i) {
        const int row = pick(random);
        const bool isNew = !seen[std::size_t(row)];
        result.newStudents += isNew ? 1 : 0;
        seen[std::size_t(row)] = 1;
        const auto start = Clock::now();
        dm->ADOQ1.MoveTo(row);
        shown += askDetails(linked);
        times.push_back(seconds(Clock::now() - start) * 1e6);
        (isNew ? fresh : again).push_back(times.back());
    }
    result.freshMedian = fresh.empty() ? 0 : percentile(fresh, 0.5);
    result.againMedian = again.empty() ? 0 : percentile(again, 0.5);
    result.moves = moves;
    result.moveMedian = percentile(times, 0.5);
    result.moveP95 = percentile(times, 0.95);
    result.moveMax = percentile(times, 1.0);
    result.rssAfterMoves = residentBytes() - beforeModule;
    result.peak = peakReset ? peakResidentBytes() : -1;

    // The bare switch, as many times, onto students of its own drawing; after
    // the peak is taken, so that its page cache is not counted in it.
    {
        BareSwitch bare(file, {{dm->tStud.tableName(), QStringLiteral("ID")},
                               {dm->tParents.tableName(), QStringLiteral("ID_stud")},
                               {dm->tSectVisits.tableName(), QStringLiteral("ID_stud")},
                               {dm->tActivity.tableName(), QStringLiteral("ID_stud")}});
        const data::Field* listKey = dm->ADOQ1.fieldByName(QStringLiteral("ID"));
        std::mt19937 bareRandom(20240902);
        std::vector<double> bareTimes;
        bareTimes.reserve(std::size_t(moves));
        for (int i = 0; i < moves; ++i) {
            const engine::Value key = listKey->valueAt(pick(bareRandom));
            const auto start = Clock::now();
            bare.to(key.isInteger() ? key.toInteger() : 0, checksum);
            bareTimes.push_back(seconds(Clock::now() - start) * 1e6);
        }
        result.bareMedian = percentile(bareTimes, 0.5);
        result.bareP95 = percentile(bareTimes, 0.95);
    }

    // (c) Memory of the module.
    std::size_t used = 0;
    for (data::Dataset* ds : dm->datasets())
        used += ds->memoryUsed();
    result.rowsHeld = rowsHeld(*dm);
    result.bytesPerRow = result.rowsHeld ? double(used) / double(result.rowsHeld) : 0.0;

    std::printf(
        "%9d students: open %.4f s, %zu rows held (%s); first screen %.3f s against "
        "the bare loop over the list %.3f s, ratio %.2f; the rest of the list read ahead "
        "%.3f s, with the first screen %.2f times the bare loop; switch (%d moves, %d onto "
        "students not current before) median %.1f us, p95 %.1f us, max %.1f us (%zu "
        "values shown; median onto a new student %.1f us, onto one read before %.1f us; bare "
        "switch median %.1f us, p95 %.1f us, ratio of the medians %.2f); "
        "%zu rows held after, %.1f bytes/row in snapshots; RSS +%.1f MB at the first "
        "screen, +%.1f MB after the moves; peak RSS %.1f MB  [%llx]\n",
        students, result.open, result.heldAtOpen, qPrintable(result.heldAtOpenBy),
        result.firstScreen, result.bareList, result.firstScreen / result.bareList, result.rest,
        (result.firstScreen + result.rest) / result.bareList, result.moves, result.newStudents,
        result.moveMedian, result.moveP95, result.moveMax, shown, result.freshMedian,
        result.againMedian, result.bareMedian, result.bareP95,
        result.moveMedian / result.bareMedian, result.rowsHeld, result.bytesPerRow,
        double(result.rssFirstScreen) / 1048576.0, double(result.rssAfterMoves) / 1048576.0,
        double(result.peak) / 1048576.0, static_cast<unsigned long long>(checksum));
    std::fflush(stdout);
    dm.reset();
    giveBackMemory();
    return result;
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll().split(' ').mid(0, 3).join(' '));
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
    bool breakdownToo = false;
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
            breakdownToo = true;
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
    for (int students : sizes) {
        const QString folder = bench::generatedDatabase("bench_data", cache, newdb, students);
        std::printf("load %s\n", qPrintable(loadAverage()));
        results.push_back(measure(folder, students, runs, moves, breakdownToo));
    }
    std::printf("load %s\n", qPrintable(loadAverage()));

    std::printf("\n%10s %9s %6s %9s %9s %6s %9s %6s %9s %9s %9s %9s %6s %9s %8s\n", "students",
                "open ms", "held", "first s", "bare s", "ratio", "rest s", "ratio", "sw med us",
                "sw p95 us", "sw max us", "bare sw us", "ratio", "B/row", "peak MB");
    for (const SizeResult& r : results)
        std::printf("%10d %9.2f %6zu %9.3f %9.3f %6.2f %9.3f %6.2f %9.1f %9.1f %9.1f %9.1f %6.2f "
                    "%9.1f %8.1f\n",
                    r.students, r.open * 1e3, r.heldAtOpen, r.firstScreen, r.bareList,
                    r.firstScreen / r.bareList, r.rest, (r.firstScreen + r.rest) / r.bareList,
                    r.moveMedian, r.moveP95, r.moveMax, r.bareMedian, r.moveMedian / r.bareMedian,
                    r.bytesPerRow, double(r.peak) / 1048576.0);
    std::printf("\nopen: the module created; held: the rows it holds then; first: created, the "
                "list's count and first screen and the first student's details read; bare: "
                "sqlite3_step over the list's statement; rest: the rest of the list read ahead "
                "piece by piece (its ratio: first screen and rest against the bare loop); sw: a "
                "student switch with the details' reads and values; bare sw: the four keyed "
                "statements alone in one read transaction (its ratio: the switch's median against "
                "it); peak: this process's peak "
                "resident set over the size's measurement\n");
    for (const SizeResult& r : results)
        if (r.students == 1000000)
            std::printf("targets at 1,000,000 students: switch median < 50 us: %s (%.1f); "
                        "p95 < 1 ms: %s (%.1f us)\n",
                        r.moveMedian < 50 ? "met" : "NOT MET", r.moveMedian,
                        r.moveP95 < 1000 ? "met" : "NOT MET", r.moveP95);
    return 0;
}
