// Times the import of a class from a spreadsheet against SQLite itself:
//
//  (a) the import as the program's window runs it: the sheet read
//      (data::readSheet), the file's facts read and the rows built with their
//      checks (data::ClassImport), and every row written in one transaction
//      (ClassImport::write) after the copy before the import and the day's
//      copy, on a fresh copy of an empty database each run;
//  (b) beside it, the bare loop: the same students and parents, already in
//      memory, inserted into another fresh copy by two statements kept
//      prepared between BEGIN and COMMIT, which is as little as SQLite lets
//      the writing cost;
//  (c) the peak resident set of this process during (a) (the kernel's
//      high-water mark, reset before each run), and the longest gap between
//      two calls of the progress the window is told, while the sheet is read
//      and while the rows are written, and the time the rows take to be
//      built, which tells nothing in between.
//
//   bench_import [--students 10000] [--runs 5] [--cache DIR] [--newdb PATH]
//
// The class file, N students each with a mother and a father, is written in
// the header the whole-class export writes (data::classHeader) as a CSV file
// in the cache folder (by default velmora-bench-import in the temporary
// folder); the empty database is made by velmora-newdb there. Runs alternate
// between (a) and (b); medians are printed.

#include "ClassColumns.h"
#include "ClassImport.h"
#include "ConnectionSettings.h"
#include "DatabaseConnection.h"
#include "EngineError.h"
#include "Sheet.h"
#include "StudentColumns.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sqlite3.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

[[noreturn]] void die(const QString& what)
{
    std::fprintf(stderr, "bench_import: %s\n", qPrintable(what));
    std::exit(2);
}

long peakResidentBytes()
{
    long kb = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld", &kb) == 1)
                break;
        std::fclose(f);
    }
    return kb < 0 ? -1 : kb * 1024;
}

bool resetPeakResident()
{
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The cells of one row of the class file, in the header's order: the
// student's ten columns, then a mother's and a father's five.
QStringList classRow(int i)
{
    const QString n = QString::number(i);
    return {QStringLiteral("Фамилия") + n,
            QStringLiteral("Имя") + n,
            QStringLiteral("Отчество"),
            QStringLiteral("+7 916 %1").arg(i, 7, 10, QChar(u'0')),
            QStringLiteral("4,5"),
            QStringLiteral("Школа № %1").arg(i % 50),
            QStringLiteral("г. Москва, ул. Ленина, д. %1").arg(i % 200),
            QStringLiteral("Полная"),
            QStringLiteral("Благополучная"),
            QStringLiteral("01.09.2025"),
            QStringLiteral("Мать") + n,
            QStringLiteral("Мария"),
            QStringLiteral("Петровна"),
            QStringLiteral("+7 917 %1").arg(i, 7, 10, QChar(u'0')),
            QStringLiteral("работает"),
            QStringLiteral("Отец") + n,
            QStringLiteral("Сергей"),
            QStringLiteral("Иванович"),
            QStringLiteral("+7 918 %1").arg(i, 7, 10, QChar(u'0')),
            QString()};
}

// A cell of CSV: quoted when it holds the separator or a quote.
QString csvCell(const QString& text)
{
    if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u','))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

void writeCsv(const QString& path, const QStringList& header, int students)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        die(QStringLiteral("cannot write %1").arg(path));
    const auto line = [&file](const QStringList& cells) {
        QStringList quoted;
        for (const QString& cell : cells)
            quoted << csvCell(cell);
        file.write((quoted.join(u';') + u'\n').toUtf8());
    };
    line(header);
    for (int i = 1; i <= students; ++i)
        line(classRow(i));
}

QString freshCopy(const QString& empty, const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/velmora.mdb");
    if (!QFile::copy(empty, path))
        die(QStringLiteral("cannot copy %1").arg(empty));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

struct ImportRun
{
    double read = 0, build = 0, write = 0, total = 0;
    double readGap = 0, writeGap = 0; // longest gaps between progress calls
    long peak = -1;
    std::size_t students = 0;
};

ImportRun runImport(const QString& sheetPath, const QString& database)
{
    ImportRun run;
    malloc_trim(0);
    const bool peakKnown = resetPeakResident();
    const Clock::time_point start = Clock::now();
    Clock::time_point told = start;
    const auto gap = [&told](double& longest) {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, seconds(now - told));
        told = now;
    };

    data::Sheet sheet;
    data::readSheet(sheetPath, 0, sheet, [&](int) {
        gap(run.readGap);
        return true;
    });
    gap(run.readGap);
    const Clock::time_point read = Clock::now();

    QString settings = engine::defaultConnectionString();
    settings.replace(QStringLiteral("Data Source=velmora.mdb"),
                     QStringLiteral("Data Source=") + database);
    data::DatabaseConnection db(QStringLiteral("bench"), settings);
    db.connect();
    const data::ClassImport import(std::move(sheet), data::ImportFacts::read(db.engine()));
    const Clock::time_point built = Clock::now();

    told = built;
    const data::ImportResult result = import.write(db, [&](int, int) {
        gap(run.writeGap);
        return true;
    });
    const Clock::time_point written = Clock::now();
    run.students = result.students.size();
    run.peak = peakKnown ? peakResidentBytes() : -1;
    db.close();
    run.read = seconds(read - start);
    run.build = seconds(built - read);
    run.write = seconds(written - built);
    run.total = seconds(written - start);
    return run;
}

[[noreturn]] void failed(sqlite3* db, const char* what)
{
    die(QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(db))));
}

// The same students and parents, already in memory, inserted by SQLite alone.
double runBare(const std::vector<std::vector<QByteArray>>& rows, const QString& database)
{
    const Clock::time_point start = Clock::now();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK)
        failed(db, "open");
    QByteArray student = "INSERT INTO Student (";
    for (std::size_t c = 0; c < engine::kStudentColumns.size(); ++c)
        student += QByteArray(c ? ", " : "") + engine::kStudentColumns[c].name;
    student += ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
    const char* parent = "INSERT INTO Parents (SurnameP, NameP, Middle_NameP, Phohe, Data, "
                         "ID_stud, ID_legal) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
    sqlite3_stmt* insertStudent = nullptr;
    sqlite3_stmt* insertParent = nullptr;
    if (sqlite3_prepare_v2(db, student.constData(), -1, &insertStudent, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, parent, -1, &insertParent, nullptr) != SQLITE_OK)
        failed(db, "prepare");
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        failed(db, "begin");
    for (const std::vector<QByteArray>& row : rows) {
        for (int c = 0; c < 10; ++c)
            sqlite3_bind_text(insertStudent, c + 1, row[size_t(c)].constData(),
                              int(row[size_t(c)].size()), SQLITE_STATIC);
        if (sqlite3_step(insertStudent) != SQLITE_DONE)
            failed(db, "insert");
        sqlite3_reset(insertStudent);
        const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
        for (int p = 0; p < 2; ++p) {
            for (int c = 0; c < 5; ++c) {
                const QByteArray& cell = row[size_t(10 + 5 * p + c)];
                sqlite3_bind_text(insertParent, c + 1, cell.constData(), int(cell.size()),
                                  SQLITE_STATIC);
            }
            sqlite3_bind_int64(insertParent, 6, id);
            sqlite3_bind_int64(insertParent, 7, p + 1);
            if (sqlite3_step(insertParent) != SQLITE_DONE)
                failed(db, "insert");
            sqlite3_reset(insertParent);
        }
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        failed(db, "commit");
    sqlite3_finalize(insertStudent);
    sqlite3_finalize(insertParent);
    sqlite3_close(db);
    return seconds(Clock::now() - start);
}

} // namespace

int main(int argc, char** argv)
{
    int students = 10'000;
    int runs = 5;
    QString cache = QDir::temp().filePath(QStringLiteral("velmora-bench-import"));
#ifdef VELMORA_NEWDB
    QString newdb = QStringLiteral(VELMORA_NEWDB);
#else
    QString newdb = QStringLiteral("velmora-newdb");
#endif
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--students") == 0 && hasValue)
            students = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--runs") == 0 && hasValue)
            runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--cache") == 0 && hasValue)
            cache = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--newdb") == 0 && hasValue)
            newdb = QString::fromLocal8Bit(argv[++i]);
        else
            die(QStringLiteral("usage: bench_import [--students N] [--runs N] [--cache DIR] "
                               "[--newdb PATH]"));
    }
    if (students < 1 || runs < 1)
        die(QStringLiteral("--students and --runs take a positive number"));

    QDir().mkpath(cache);
    const QString empty = cache + QStringLiteral("/empty.mdb");
    if (!QFile::exists(empty) && QProcess::execute(newdb, {empty}) != 0)
        die(QStringLiteral("%1 could not make %2").arg(newdb, empty));
    const QStringList header = data::classHeader({{0, 1}, {1, 1}});
    const QString csv = cache + QStringLiteral("/class-%1.csv").arg(students);
    if (!QFile::exists(csv))
        writeCsv(csv, header, students);
    std::vector<std::vector<QByteArray>> rows;
    for (int i = 1; i <= students; ++i) {
        std::vector<QByteArray> row;
        for (const QString& cell : classRow(i))
            row.push_back(cell.toUtf8());
        rows.push_back(std::move(row));
    }

    std::printf("bench_import: %d students with 2 parents each, %d runs, medians\n", students,
                runs);
    std::vector<double> reads, builds, writes, totals, bares, readGaps, writeGaps, peaks;
    try {
        for (int r = 0; r < runs; ++r) {
            const ImportRun run =
                runImport(csv, freshCopy(empty, cache + QStringLiteral("/import")));
            if (run.students != std::size_t(students))
                die(QStringLiteral("%1 students written of %2").arg(run.students).arg(students));
            reads.push_back(run.read);
            builds.push_back(run.build);
            writes.push_back(run.write);
            totals.push_back(run.total);
            readGaps.push_back(run.readGap);
            writeGaps.push_back(run.writeGap);
            peaks.push_back(double(run.peak));
            bares.push_back(runBare(rows, freshCopy(empty, cache + QStringLiteral("/bare"))));
        }
    } catch (const engine::EngineError& e) {
        die(e.message());
    }
    const double bare = median(bares);
    const double total = median(totals);
    std::printf("| format | read | built | written | import | bare loop | ratio | peak memory | "
                "longest gap read / written |\n");
    std::printf("| CSV | %.3f s | %.3f s | %.3f s | %.3f s | %.3f s | %.2f | %.0f MB | %.0f / %.0f "
                "ms |\n",
                median(reads), median(builds), median(writes), total, bare, total / bare,
                median(peaks) / 1e6, *std::max_element(readGaps.begin(), readGaps.end()) * 1e3,
                *std::max_element(writeGaps.begin(), writeGaps.end()) * 1e3);
    std::printf("(the longest gaps are the largest of all runs)\n");
    return 0;
}
