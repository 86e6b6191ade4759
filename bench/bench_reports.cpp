// Times the reports window's class list on a large group against SQLite
// itself, in the same run:
//
//  (a) saving the class list as CSV (TfReports::exportCsv: Russian order,
//      rows read by key, streamed to the file) against a bare loop that steps
//      one SELECT over Student, keeps every row, sorts them with the same
//      collator and writes the same CSV with fwrite; the two files must be
//      byte for byte the same;
//  (b) the time to the first preview page ("Просмотр": the report prepared,
//      page 1 laid out and drawn, page 2 laid out), against the least any
//      preview in that order needs: a bare loop reading every student's
//      names and sorting them;
//  (c) for information, laying out every page (the "»" button).
//
// Runs alternate between the program and its baseline; medians are printed,
// with the load average before and after.
//
//   bench_reports [--students 100000] [--runs 5] [--cache DIR] [--newdb PATH]
//
// The database is made by velmora-newdb --students N and kept in the cache
// folder (by default velmora-bench-reports in the temporary folder).

#include "BenchSupport.h"
#include "GeneratedDatabase.h"
#include "ReportPages.h"
#include "ReportPreview.h"
#include "uDataModule.h"
#include "uReports.h"

#include <QApplication>
#include <QCollator>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QLocale>
#include <QProcess>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::seconds;

[[noreturn]] void die(const QString& what)
{
    std::fprintf(stderr, "bench_reports: %s\n", qPrintable(what));
    std::exit(2);
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(u' ', 0, 2);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ----------------------------------------------------------- the bare loops

QCollator russian()
{
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

QString text(sqlite3_stmt* st, int column)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, column)) : QString();
}

sqlite3* openFile(const QString& file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE,
                        nullptr) != SQLITE_OK)
        die(QStringLiteral("cannot open %1").arg(file));
    return db;
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        die(QString::fromUtf8(sqlite3_errmsg(db)));
    return st;
}

// A cell as the program's CSV writer writes it.
void appendCell(std::string& out, std::string_view cell)
{
    bool guard = false;
    if (!cell.empty()) {
        const char c = cell.front();
        guard = c == '=' || c == '@' || c == '\t' || c == '\r';
        if (c == '+' || c == '-')
            for (const char d : cell.substr(1))
                if (!(d >= '0' && d <= '9') && d != ' ' && d != '(' && d != ')' && d != '-' &&
                    d != '.' && d != ',')
                    guard = true;
    }
    const bool quote = guard || (!cell.empty() && (cell.front() == ' ' || cell.back() == ' ')) ||
                       cell.find_first_of(",\"\r\n") != std::string_view::npos;
    if (!quote) {
        out.append(cell);
        return;
    }
    out += '"';
    if (guard)
        out += '\'';
    for (const char c : cell) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// One SELECT over Student, every row kept, their order sorted, written with
// fwrite.
void bareCsv(const QString& file, const QString& out)
{
    struct Key
    {
        QCollatorSortKey key;
        sqlite3_int64 id;
        std::size_t row;
    };
    const QCollator collator = russian();
    sqlite3* db = openFile(file);
    sqlite3_stmt* st = prepare(db, "SELECT ID, Surnames, NameST, Middle_nameS, Phone, School, "
                                   "Where_lives, Family, Enrollment_date FROM Student");
    std::vector<std::array<std::string, 8>> rows;
    std::vector<Key> keys;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QString full = text(st, 1) + u' ' + text(st, 2) + u' ' + text(st, 3);
        keys.push_back({collator.sortKey(full), sqlite3_column_int64(st, 0), rows.size()});
        std::array<std::string, 8>& row = rows.emplace_back();
        for (int c = 0; c < 8; ++c) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c + 1));
            if (p)
                row[size_t(c)].assign(p, size_t(sqlite3_column_bytes(st, c + 1)));
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        const int c = a.key.compare(b.key);
        return c != 0 ? c < 0 : a.id < b.id;
    });

    FILE* f = std::fopen(QFile::encodeName(out).constData(), "wb");
    if (!f)
        die(QStringLiteral("cannot write %1").arg(out));
    std::string line = "\xEF\xBB\xBF";
    const char* titles[] = {"№",     "Фамилия", "Имя",   "Отчество",       "Телефон",
                            "Школа", "Адрес",   "Семья", "Дата зачисления"};
    for (int c = 0; c < 9; ++c) {
        if (c > 0)
            line += ',';
        appendCell(line, titles[c]);
    }
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), f);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        line = std::to_string(i + 1);
        for (const std::string& cell : rows[keys[i].row]) {
            line += ',';
            appendCell(line, cell);
        }
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), f);
    }
    std::fclose(f);
}

// Every student's names read and sorted: what any first page in that order
// needs at least.
std::size_t bareOrder(const QString& file)
{
    const QCollator collator = russian();
    sqlite3* db = openFile(file);
    sqlite3_stmt* st = prepare(db, "SELECT ID, Surnames, NameST, Middle_nameS FROM Student");
    std::vector<std::pair<QCollatorSortKey, sqlite3_int64>> keys;
    while (sqlite3_step(st) == SQLITE_ROW)
        keys.emplace_back(collator.sortKey(text(st, 1) + u' ' + text(st, 2) + u' ' + text(st, 3)),
                          sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        const int c = a.first.compare(b.first);
        return c != 0 ? c < 0 : a.second < b.second;
    });
    return keys.size();
}

QByteArray digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        die(QStringLiteral("cannot read %1").arg(path));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    int students = 100000;
    int runs = 5;
    QString cache = QDir::temp().filePath(QStringLiteral("velmora-bench-reports"));
    QString newdb;
#ifdef VELMORA_NEWDB
    newdb = QStringLiteral(VELMORA_NEWDB);
#endif
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == u"--students" && hasValue)
            students = std::max(1, args[++i].toInt());
        else if (a == u"--runs" && hasValue)
            runs = std::max(1, args[++i].toInt());
        else if (a == u"--cache" && hasValue)
            cache = args[++i];
        else if (a == u"--newdb" && hasValue)
            newdb = args[++i];
        else {
            std::fprintf(stderr, "usage: bench_reports [--students N] [--runs N] [--cache DIR] "
                                 "[--newdb PATH]\n");
            return 2;
        }
    }
    const QString folder = bench::generatedDatabase("bench_reports", cache, newdb, students);
    const QString file = QDir(folder).filePath(QStringLiteral("velmora.mdb"));
    const QString ours = QDir(folder).filePath(QStringLiteral("program.csv"));
    const QString bare = QDir(folder).filePath(QStringLiteral("bare.csv"));
    const QString loadBefore = loadAverage();

    // The program's windows as far as the reports window needs them: the data
    // module with its datasets open, and the reports window shown.
    DataModuleHooks hooks;
    hooks.login = [](const QString&, QString&, QString&) { return true; };
    hooks.report = [](const std::exception& e) { die(QString::fromUtf8(e.what())); };
    hooks.directory = folder;
    fDataModule = new TfDataModule(std::move(hooks));
    fReports = new TfReports(nullptr);
    fReports->show();
    QCoreApplication::processEvents();
    auto* preview = fReports->findChild<ReportPreview*>(QStringLiteral("Preview1"));

    std::vector<double> csvProgram, csvBare, firstPage, order, allPages;
    int pages = 0;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        bareCsv(file, bare);
        csvBare.push_back(seconds(Clock::now() - start));

        start = Clock::now();
        fReports->exportCsv(ours);
        csvProgram.push_back(seconds(Clock::now() - start));

        start = Clock::now();
        bareOrder(file);
        order.push_back(seconds(Clock::now() - start));

        start = Clock::now();
        fReports->BBPreviewClick();
        preview->repaint();
        firstPage.push_back(seconds(Clock::now() - start));
        if (preview->image().isNull())
            die(QStringLiteral("the preview drew no page"));

        start = Clock::now();
        pages = preview->pages()->pageCount();
        allPages.push_back(seconds(Clock::now() - start));
    }
    if (digest(ours) != digest(bare))
        die(QStringLiteral("the program's CSV and the bare loop's differ: %1, %2").arg(ours, bare));
    const double csvSize = double(QFileInfo(ours).size());

    delete fReports;
    delete fDataModule;

    std::printf("\n%d students, %d runs, medians; load average %s before, %s after\n", students,
                runs, qPrintable(loadBefore), qPrintable(loadAverage()));
    std::printf("CSV (%.1f MB, identical files): bare loop %.3f s, program %.3f s, ratio %.2f "
                "(target <= 1.5)\n",
                csvSize / 1e6, median(csvBare), median(csvProgram),
                median(csvProgram) / median(csvBare));
    std::printf("first preview page: %.3f s (target <= 0.5 s); bare order of the names %.3f s, "
                "ratio %.2f\n",
                median(firstPage), median(order), median(firstPage) / median(order));
    std::printf("all %d pages laid out: %.2f s\n", pages, median(allPages));
    return 0;
}
