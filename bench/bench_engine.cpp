// Times the engine's table read against a bare SQLite loop over the same rows,
// and reports how many bytes a snapshot holds per row.
//
//   bench_engine [--runs N] [--sizes 1000,1000000] [--newdb PATH] [--students N]
//                [--posts N]
//
// First a student-like table (an auto-numbered ID and ten short Cyrillic text
// columns) of each size, then, when velmora-newdb is built, all eight tables
// of a database it generates for N students. For each: the best of several
// runs of Connection::readTable into a snapshot and of a bare sqlite3_step
// loop that fetches every column as text, their ratio (aim: 1.3 at most), the
// snapshot's bytes per row (aim: 130 at most over the program's eight tables
// together), and the same two times as CPU time of the thread, which a busy
// machine disturbs less than the clock. Then, on that database, N (default
// 1,000) posts of one changed field of a student (Connection::updateRow, as
// the data module posts an edit: the field's value as read checked in the
// same statement) against as many bare UPDATEs of one field of a student by
// its key on a connection of its own, kept prepared: each a transaction of
// its own synced to the disk; they alternate, on other random students, and
// the figure is the ratio of their medians. Whatever the file's triggers do
// on a change is in both.
//
// The tables are made afresh in a temporary folder on every run, from a fixed
// sequence of values, so two runs read the same bytes.

#include "Connection.h"
#include "ConnectionSettings.h"
#include "EngineError.h"
#include "ResultSet.h"
#include "Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const char* what, sqlite3* db)
{
    std::fprintf(stderr, "bench_engine: %s: %s\n", what, db ? sqlite3_errmsg(db) : "");
    std::exit(2);
}

void exec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "bench_engine: %s: %s\n", sql, err ? err : "");
        sqlite3_free(err);
        std::exit(2);
    }
}

// A fixed pseudo-random sequence (Knuth's MMIX constants), the same everywhere.
class Sequence
{
public:
    std::uint32_t next(std::uint32_t bound)
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return std::uint32_t(m_state >> 33) % bound;
    }

private:
    std::uint64_t m_state = 20240901;
};

const char* const kSurnames[] = {"Иванов",  "Петрова",  "Сидоров", "Кузнецова", "Смирнов",
                                 "Попова",  "Волков",   "Козлова", "Новиков",   "Морозова",
                                 "Лебедев", "Соколова", "Егоров",  "Павлова",   "Орлов"};
const char* const kNames[] = {"Анна", "Иван", "Олег", "Мария", "Пётр", "Юлия", "Денис", "Ольга"};
const char* const kMiddle[] = {"Ивановна", "Петрович", "Олегович", "Сергеевна", "Юрьевич"};
const char* const kSchools[] = {"Лицей 2", "Школа 14", "Гимназия 5", "Школа 31"};
const char* const kStreets[] = {"Ленина", "Мира", "Садовая", "Лесная", "Школьная"};
const char* const kFamily[] = {"полная", "неполная"};
const char* const kStatus[] = {"холост", "не замужем", "женат"};

template <std::size_t N> const char* pick(Sequence& seq, const char* const (&list)[N])
{
    return list[seq.next(N)];
}

// Makes `path` as a velmora database with one student-like table of `rows` rows:
// an auto-numbered ID and ten short Cyrillic text columns.
void makeStudentTable(const std::string& path, int rows)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        die("open", db);
    exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;");
    exec(db, engine::schema::fileMark().c_str());
    exec(db, "CREATE TABLE Student (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
             " Surnames NVARCHAR(50), NameST NVARCHAR(50), Middle_nameS NVARCHAR(50),"
             " Phone NVARCHAR(50), Average_score NVARCHAR(50), School NVARCHAR(50),"
             " Where_lives NVARCHAR(50), Family NVARCHAR(50), Family_status NVARCHAR(50),"
             " Enrollment_date NVARCHAR(50))");
    exec(db, "BEGIN");
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO Student VALUES (NULL,?,?,?,?,?,?,?,?,?,?)", -1, &st,
                           nullptr) != SQLITE_OK)
        die("prepare insert", db);
    Sequence seq;
    char phone[32], score[16], place[64], date[16];
    for (int r = 0; r < rows; ++r) {
        std::snprintf(phone, sizeof phone, "8-9%02u-%03u-%02u", seq.next(100), seq.next(1000),
                      seq.next(100));
        std::snprintf(score, sizeof score, "%u,%u", 3 + seq.next(3), seq.next(10));
        std::snprintf(place, sizeof place, "ул. %s, %u", pick(seq, kStreets), 1 + seq.next(99));
        std::snprintf(date, sizeof date, "01.09.%u", 2015 + seq.next(10));
        const char* values[10] = {pick(seq, kSurnames),
                                  pick(seq, kNames),
                                  pick(seq, kMiddle),
                                  phone,
                                  score,
                                  pick(seq, kSchools),
                                  place,
                                  pick(seq, kFamily),
                                  pick(seq, kStatus),
                                  date};
        for (int c = 0; c < 10; ++c)
            sqlite3_bind_text(st, c + 1, values[c], -1, SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_DONE)
            die("insert", db);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

// The floor the engine is measured against: every row stepped, every column's
// bytes fetched as text, nothing kept.
std::uint64_t bareRead(sqlite3* db, const char* sql, std::size_t& rows)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        die("prepare read", db);
    const int ncol = sqlite3_column_count(st);
    std::uint64_t sum = 0;
    rows = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < ncol; ++c) {
            const unsigned char* p = sqlite3_column_text(st, c);
            const int n = sqlite3_column_bytes(st, c);
            sum += std::uint64_t(n) + (p && n ? p[n - 1] : 0);
        }
        ++rows;
    }
    if (rc != SQLITE_DONE)
        die("step", db);
    sqlite3_finalize(st);
    return sum;
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll().split(' ').mid(0, 3).join(' '));
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of this thread, user and system: on a busy machine it shows what a
// read costs apart from the time spent waiting for a processor.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

std::unique_ptr<engine::Connection> openEngine(const QString& file)
{
    QString settings = engine::defaultConnectionString();
    settings.replace(QStringLiteral("Data Source=velmora.mdb"),
                     QStringLiteral("Data Source=") + file);
    return engine::Connection::open(settings, QStringLiteral("Admin"), QString());
}

struct Figures
{
    std::size_t rows = 0;
    double engineMs = std::numeric_limits<double>::max();
    double bareMs = std::numeric_limits<double>::max();
    double engineCpuMs = std::numeric_limits<double>::max();
    double bareCpuMs = std::numeric_limits<double>::max();
    std::size_t bytes = 0;
};

// Best of `runs` alternating runs of the engine read and the bare loop.
Figures measureTable(const QString& file, const char* table, int runs)
{
    Figures f;
    auto conn = openEngine(file);
    sqlite3* bare = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &bare,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE,
                        nullptr) != SQLITE_OK)
        die("open bare", bare);
    const std::string sql = std::string("SELECT * FROM \"") + table + "\"";
    volatile std::uint64_t sink = 0;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        double cpu = threadCpuMs();
        {
            const engine::ResultSet rs = conn->readTable(QString::fromUtf8(table));
            f.engineMs = std::min(f.engineMs, msSince(start));
            f.engineCpuMs = std::min(f.engineCpuMs, threadCpuMs() - cpu);
            f.rows = rs.rowCount;
            f.bytes = rs.memoryUsed();
        }
        start = Clock::now();
        cpu = threadCpuMs();
        std::size_t rows = 0;
        sink = sink + bareRead(bare, sql.c_str(), rows);
        f.bareMs = std::min(f.bareMs, msSince(start));
        f.bareCpuMs = std::min(f.bareCpuMs, threadCpuMs() - cpu);
        if (rows != f.rows) {
            std::fprintf(stderr, "bench_engine: %s: engine read %zu rows, bare loop %zu\n", table,
                         f.rows, rows);
            std::exit(2);
        }
    }
    sqlite3_close(bare);
    return f;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double percentile95(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 95 / 100)];
}

// One changed field of a student posted through the engine, against the same
// change by a bare UPDATE, `posts` of each.
void measurePosts(const QString& file, int students, int posts)
{
    auto conn = openEngine(file);
    sqlite3* bare = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &bare,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE,
                        nullptr) != SQLITE_OK)
        die("open bare", bare);
    sqlite3_busy_timeout(bare, 5000);
    sqlite3_stmt* update = nullptr;
    if (sqlite3_prepare_v2(bare, "UPDATE Student SET Phone = ?1 WHERE ID = ?2", -1, &update,
                           nullptr) != SQLITE_OK)
        die("prepare update", bare);
    const QString readPhone = QStringLiteral("SELECT Phone FROM Student WHERE ID = ?");
    Sequence seq;
    std::vector<double> engineMs, bareMs;
    for (int i = 0; i < posts; ++i) {
        const qint64 key = 1 + qint64(seq.next(std::uint32_t(students)));
        // As read before the edit, as the data module holds it.
        const engine::ResultSet rs = conn->runQuery(readPhone, {engine::Value::integer(key)});
        if (rs.rowCount != 1) {
            std::fprintf(stderr, "bench_engine: no student %lld\n", static_cast<long long>(key));
            std::exit(2);
        }
        const engine::Value before = rs.cells[0].value(0);
        const engine::Value after = engine::Value::text(QStringLiteral("8-900-%1").arg(i));
        auto start = Clock::now();
        conn->updateRow(QStringLiteral("Student"), QStringLiteral("ID"), key,
                        {{QStringLiteral("Phone"), engine::FieldKind::WideString, before, after}});
        engineMs.push_back(msSince(start));

        const qint64 other = 1 + qint64(seq.next(std::uint32_t(students)));
        const std::string phone = "8-901-" + std::to_string(i);
        start = Clock::now();
        sqlite3_bind_text(update, 1, phone.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(update, 2, other);
        if (sqlite3_step(update) != SQLITE_DONE)
            die("update", bare);
        sqlite3_reset(update);
        bareMs.push_back(msSince(start));
    }
    sqlite3_finalize(update);
    sqlite3_close(bare);
    std::printf("%-24s %9s %9s %7s %9s %9s\n", "one field posted", "posts", "median ms", "ratio",
                "p95 ms", "bare p95");
    std::printf("%-24s %9d %9.3f %7.2f %9.3f %9.3f\n", "Connection::updateRow", posts,
                median(engineMs), median(engineMs) / median(bareMs), percentile95(engineMs),
                percentile95(bareMs));
    std::printf("%-24s %9d %9.3f %7.2f %9.3f\n", "bare UPDATE", posts, median(bareMs), 1.0,
                percentile95(bareMs));
}

void printRow(const char* label, const Figures& f)
{
    const double ratio = f.bareMs > 0 ? f.engineMs / f.bareMs : 0;
    const double cpuRatio = f.bareCpuMs > 0 ? f.engineCpuMs / f.bareCpuMs : 0;
    std::printf("%-24s %9zu %11.2f %10.2f %7.2f %11.1f   %9.2f %9.2f %7.2f\n", label, f.rows,
                f.engineMs, f.bareMs, ratio, f.rows ? double(f.bytes) / double(f.rows) : 0.0,
                f.engineCpuMs, f.bareCpuMs, cpuRatio);
}

void printHeader()
{
    std::printf("%-24s %9s %11s %10s %7s %11s   %9s %9s %7s\n", "table", "rows", "engine ms",
                "bare ms", "ratio", "bytes/row", "eng cpu", "bare cpu", "ratio");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    std::vector<int> sizes{1000, 1000000};
    QString newdb;
#ifdef VELMORA_NEWDB
    newdb = QStringLiteral(VELMORA_NEWDB);
#endif
    int students = 100000;
    int posts = 1000;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == u"--runs" && hasValue) {
            runs = std::max(1, args[++i].toInt());
        } else if (a == u"--sizes" && hasValue) {
            sizes.clear();
            for (const QString& s : args[++i].split(u',', Qt::SkipEmptyParts))
                sizes.push_back(s.toInt());
        } else if (a == u"--newdb" && hasValue) {
            newdb = args[++i];
        } else if (a == u"--students" && hasValue) {
            students = args[++i].toInt();
        } else if (a == u"--posts" && hasValue) {
            posts = std::max(1, args[++i].toInt());
        } else {
            std::fprintf(stderr, "usage: bench_engine [--runs N] [--sizes A,B,...] "
                                 "[--newdb PATH] [--students N] [--posts N]\n");
            return 2;
        }
    }

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_engine: no temporary folder\n");
        return 2;
    }

    try {
        std::printf("Student-like table: ID + 10 Cyrillic NVARCHAR(50) columns; best of %d runs\n",
                    runs);
        printHeader();
        for (int size : sizes) {
            const QString file = dir.filePath(QStringLiteral("students-%1.db").arg(size));
            makeStudentTable(QFile::encodeName(file).toStdString(), size);
            // Small tables are timed more often: one run is below the clock's noise.
            const int tableRuns = size < 100000 ? runs * 20 : runs;
            const Figures f = measureTable(file, "Student", tableRuns);
            printRow(qPrintable(QStringLiteral("Student x %1").arg(size)), f);
        }

        if (newdb.isEmpty() || !QFile::exists(newdb)) {
            std::printf("\nvelmora-newdb not built: the program's tables were not measured\n");
            return 0;
        }
        const QString file = dir.filePath(QStringLiteral("velmora.mdb"));
        QProcess maker;
        maker.start(newdb, {file, QStringLiteral("--students"), QString::number(students)});
        if (!maker.waitForFinished(-1) || maker.exitStatus() != QProcess::NormalExit ||
            maker.exitCode() != 0) {
            std::fprintf(stderr, "bench_engine: velmora-newdb failed: %s\n",
                         maker.readAllStandardError().constData());
            return 2;
        }
        std::printf("\nvelmora-newdb --students %d; best of %d runs\n", students, runs);
        printHeader();
        const char* const tables[] = {
            "Student",        "Parents", "Legal_representative",  "Sections",
            "Section_visits", "Event",   "Statutes_of_the_event", "Activity"};
        Figures total;
        total.engineMs = total.bareMs = total.engineCpuMs = total.bareCpuMs = 0;
        for (const char* table : tables) {
            const Figures f = measureTable(file, table, runs);
            printRow(table, f);
            total.rows += f.rows;
            total.bytes += f.bytes;
            total.engineMs += f.engineMs;
            total.bareMs += f.bareMs;
            total.engineCpuMs += f.engineCpuMs;
            total.bareCpuMs += f.bareCpuMs;
        }
        printRow("all eight tables", total);

        std::printf("\nload %s\n", qPrintable(loadAverage()));
        measurePosts(file, students, posts);
        std::printf("load %s\n", qPrintable(loadAverage()));
    } catch (const engine::EngineError& e) {
        std::fprintf(stderr, "bench_engine: %s\n", e.what());
        return 1;
    }
    return 0;
}
