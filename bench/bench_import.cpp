// Times the import of a class from a spreadsheet against SQLite itself, for
// each of the three kinds of file the import reads (.xlsx, .ods, CSV):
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
//  (c) the peak resident set of the import, which runs in a child process
//      of its own for each file and run (this program started again with
//      --child): the child's high-water mark at its end, and its growth over
//      the child's resident set just before the import began; the longest
//      gap between two calls of the progress the window is told, while the
//      sheet is read and while the rows are written; and the time the rows
//      take to be built, which tells nothing in between.
//
//   bench_import [--students 10000] [--runs 5] [--cache DIR] [--newdb PATH]
//
// The class file, N students each with a mother and a father, in the header
// the whole-class export writes (data::classHeader), is written three times
// in the cache folder (by default velmora-bench-import in the temporary
// folder): as .xlsx by the program's own workbook writer (reports::XlsxWriter,
// the enrolment date a date cell as the class export writes it), as .ods by a
// minimal OpenDocument writer here (libzip and QXmlStreamWriter), and as CSV.
// Each is read back once by data::readSheet and compared with the rows it was
// written from before anything is timed. The empty database is made by
// velmora-newdb there. Runs alternate between (a) and (b), the formats in
// turn; medians are printed.

#include "BenchSupport.h"
#include "ClassColumns.h"
#include "ClassImport.h"
#include "ConnectionSettings.h"
#include "DatabaseConnection.h"
#include "DatabaseFormat.h"
#include "EngineError.h"
#include "Sheet.h"
#include "StudentColumns.h"
#include "XlsxWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QXmlStreamWriter>

#include <sqlite3.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using bench::Clock;
using bench::seconds;

[[noreturn]] void die(const QString& what)
{
    std::fprintf(stderr, "bench_import: %s\n", qPrintable(what));
    std::exit(2);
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
    if (!file.flush())
        die(QStringLiteral("cannot write %1").arg(path));
}

// The workbook the class export would write of these students, by the same
// writer and cell kinds; rows in the order of their numbers.
void writeXlsx(const QString& path, const QStringList& header, int students)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        die(QStringLiteral("cannot write %1").arg(path));
    reports::XlsxWriter out(file, QStringLiteral("Класс"));
    out.writeTitles(header);
    std::vector<reports::CellKind> kinds(std::size_t(header.size()), reports::CellKind::Text);
    for (std::size_t c = 0; c < engine::kStudentColumns.size(); ++c)
        if (engine::kStudentColumns[c].holdsDate)
            kinds[c] = reports::CellKind::DateText;
    std::vector<QByteArray> texts;
    std::vector<std::string_view> cells;
    for (int i = 1; i <= students; ++i) {
        texts.clear();
        cells.clear();
        for (const QString& cell : classRow(i))
            texts.push_back(cell.toUtf8());
        for (const QByteArray& text : texts)
            cells.emplace_back(text.constData(), std::size_t(text.size()));
        out.writeRow(cells, kinds);
    }
    out.finish();
    if (!file.flush())
        die(QStringLiteral("cannot write %1").arg(path));
}

// content.xml of a one-table OpenDocument spreadsheet: every cell a string
// but the student's date columns, written as date cells shown dd.mm.yyyy.
QByteArray odsContent(const QStringList& header, int students)
{
    const QString office = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
    const QString table = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
    const QString text = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
    const QString style = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
    const QString number = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0");
    QByteArray content;
    QXmlStreamWriter xml(&content);
    xml.writeNamespace(office, QStringLiteral("office"));
    xml.writeNamespace(table, QStringLiteral("table"));
    xml.writeNamespace(text, QStringLiteral("text"));
    xml.writeNamespace(style, QStringLiteral("style"));
    xml.writeNamespace(number, QStringLiteral("number"));
    xml.writeStartDocument();
    xml.writeStartElement(office, QStringLiteral("document-content"));
    xml.writeAttribute(office, QStringLiteral("version"), QStringLiteral("1.2"));
    // The date cells' style, dd.mm.yyyy, as Calc shows a Russian date.
    xml.writeStartElement(office, QStringLiteral("automatic-styles"));
    xml.writeStartElement(number, QStringLiteral("date-style"));
    xml.writeAttribute(style, QStringLiteral("name"), QStringLiteral("N1"));
    for (const char* part : {"day", ".", "month", ".", "year"}) {
        if (part[0] == '.') {
            xml.writeTextElement(number, QStringLiteral("text"), QStringLiteral("."));
            continue;
        }
        xml.writeEmptyElement(number, QLatin1String(part));
        xml.writeAttribute(number, QStringLiteral("style"), QStringLiteral("long"));
    }
    xml.writeEndElement();
    xml.writeEmptyElement(style, QStringLiteral("style"));
    xml.writeAttribute(style, QStringLiteral("name"), QStringLiteral("ce1"));
    xml.writeAttribute(style, QStringLiteral("family"), QStringLiteral("table-cell"));
    xml.writeAttribute(style, QStringLiteral("data-style-name"), QStringLiteral("N1"));
    xml.writeEndElement();
    xml.writeStartElement(office, QStringLiteral("body"));
    xml.writeStartElement(office, QStringLiteral("spreadsheet"));
    xml.writeStartElement(table, QStringLiteral("table"));
    xml.writeAttribute(table, QStringLiteral("name"), QStringLiteral("Класс"));
    const auto row = [&](const QStringList& cells, bool dates) {
        xml.writeStartElement(table, QStringLiteral("table-row"));
        for (qsizetype c = 0; c < cells.size(); ++c) {
            xml.writeStartElement(table, QStringLiteral("table-cell"));
            const QString& cell = cells[c];
            if (!cell.isEmpty()) {
                const QDate date = QDate::fromString(cell, QStringLiteral("dd.MM.yyyy"));
                if (dates && std::size_t(c) < engine::kStudentColumns.size() &&
                    engine::kStudentColumns[std::size_t(c)].holdsDate && date.isValid()) {
                    xml.writeAttribute(table, QStringLiteral("style-name"), QStringLiteral("ce1"));
                    xml.writeAttribute(office, QStringLiteral("value-type"),
                                       QStringLiteral("date"));
                    xml.writeAttribute(office, QStringLiteral("date-value"),
                                       date.toString(Qt::ISODate));
                } else {
                    xml.writeAttribute(office, QStringLiteral("value-type"),
                                       QStringLiteral("string"));
                }
                xml.writeTextElement(text, QStringLiteral("p"), cell);
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
    };
    row(header, false);
    for (int i = 1; i <= students; ++i)
        row(classRow(i), true);
    xml.writeEndDocument();
    return content;
}

// A minimal OpenDocument spreadsheet: the mimetype first and stored
// unpacked, as the format asks, then the manifest and the content.
void writeOds(const QString& path, const QStringList& header, int students)
{
    const QByteArray mimetype = "application/vnd.oasis.opendocument.spreadsheet";
    const QByteArray manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "manifest:version=\"1.2\">\n"
        " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>\n"
        " <manifest:file-entry manifest:full-path=\"content.xml\" "
        "manifest:media-type=\"text/xml\"/>\n"
        "</manifest:manifest>\n";
    const QByteArray content = odsContent(header, students);

    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        die(QStringLiteral("cannot write %1: %2").arg(path, why));
    }
    const auto add = [&](const char* name, const QByteArray& data, bool stored) {
        // The buffers outlive zip_close, which is when libzip reads them.
        zip_source_t* source =
            zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = source ? zip_file_add(zip, name, source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(source);
            die(QStringLiteral("cannot write %1: %2")
                    .arg(path, QString::fromUtf8(zip_strerror(zip))));
        }
        if (stored && zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0) != 0)
            die(QStringLiteral("cannot write %1: %2")
                    .arg(path, QString::fromUtf8(zip_strerror(zip))));
    };
    add("mimetype", mimetype, true);
    add("META-INF/manifest.xml", manifest, false);
    add("content.xml", content, false);
    if (zip_close(zip) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(zip));
        zip_discard(zip);
        die(QStringLiteral("cannot write %1: %2").arg(path, why));
    }
}

// Writes the file unless the cache holds it: under another name first, so
// that a run stopped halfway leaves no file cut short.
void make(const QString& path, const QStringList& header, int students,
          void (*write)(const QString&, const QStringList&, int))
{
    if (QFile::exists(path))
        return;
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    write(part, header, students);
    if (!QFile::rename(part, path))
        die(QStringLiteral("cannot rename %1 to %2").arg(part, path));
}

// Reads the file back as the import does and dies unless it gives the header
// and every student's row, cell for cell.
void checkReadsBack(const QString& path, const QStringList& header, int students)
{
    data::Sheet sheet;
    data::readSheet(path, 0, sheet);
    const auto differs = [&](std::size_t r, QStringList expected) {
        while (!expected.isEmpty() && expected.last().isEmpty())
            expected.removeLast(); // the reader drops a row's trailing empty cells
        if (r >= sheet.rows.size())
            return true;
        const std::vector<data::SheetCell>& cells = sheet.rows[r];
        if (cells.size() != std::size_t(expected.size()))
            return true;
        for (std::size_t c = 0; c < cells.size(); ++c)
            if (cells[c].text != expected[qsizetype(c)])
                return true;
        return false;
    };
    if (sheet.rows.size() != std::size_t(students) + 1)
        die(QStringLiteral("%1 reads back as %2 rows, not %3")
                .arg(path)
                .arg(sheet.rows.size())
                .arg(students + 1));
    if (differs(0, header))
        die(QStringLiteral("%1 reads back with another header").arg(path));
    for (int i = 1; i <= students; ++i)
        if (differs(std::size_t(i), classRow(i)))
            die(QStringLiteral("%1 reads back otherwise in row %2").arg(path).arg(i + 1));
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
    long peak = -1;                   // the child's high-water mark at its end
    long growth = -1;                 // that over its resident set before the import
    std::size_t students = 0;
};

// The import itself, run in the child process.
ImportRun runImport(const QString& sheetPath, const QString& database)
{
    ImportRun run;
    const long before = bench::statusBytes("VmRSS");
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
    // The commit after the last call tells nothing either.
    gap(run.writeGap);
    const Clock::time_point written = Clock::now();
    run.students = result.students.size();
    db.close();
    run.peak = bench::statusBytes("VmHWM");
    run.growth = run.peak < 0 || before < 0 ? -1 : run.peak - before;
    run.read = seconds(read - start);
    run.build = seconds(built - read);
    run.write = seconds(written - built);
    run.total = seconds(written - start);
    return run;
}

// The import of one file into one database in a child process of its own,
// so that its peak memory is its own: this program with --child.
ImportRun runChild(const QString& sheetPath, const QString& database)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--child"), sheetPath, database});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        die(QStringLiteral("the import of %1 failed in its child process").arg(sheetPath));
    ImportRun run;
    const QByteArray out = child.readAllStandardOutput();
    if (std::sscanf(out.constData(), "%lf %lf %lf %lf %lf %lf %ld %ld %zu", &run.read, &run.build,
                    &run.write, &run.total, &run.readGap, &run.writeGap, &run.peak, &run.growth,
                    &run.students) != 9)
        die(QStringLiteral("the child importing %1 said: %2")
                .arg(sheetPath, QString::fromLocal8Bit(out)));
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
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        try {
            const ImportRun run =
                runImport(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
            std::printf("%.9f %.9f %.9f %.9f %.9f %.9f %ld %ld %zu\n", run.read, run.build,
                        run.write, run.total, run.readGap, run.writeGap, run.peak, run.growth,
                        run.students);
        } catch (const engine::EngineError& e) {
            die(e.message());
        }
        return 0;
    }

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

    struct Format
    {
        const char* name;
        QString path;
        void (*write)(const QString&, const QStringList&, int);
        std::vector<double> reads, builds, writes, totals, readGaps, writeGaps, peaks, growths;
    };
    QDir().mkpath(cache);
    const QString file = cache + QStringLiteral("/class-%1.").arg(students);
    std::vector<Format> formats;
    formats.push_back(
        {".xlsx", file + QStringLiteral("xlsx"), writeXlsx, {}, {}, {}, {}, {}, {}, {}, {}});
    formats.push_back(
        {".ods", file + QStringLiteral("ods"), writeOds, {}, {}, {}, {}, {}, {}, {}, {}});
    formats.push_back(
        {"CSV", file + QStringLiteral("csv"), writeCsv, {}, {}, {}, {}, {}, {}, {}, {}});

    // Named by the file's version: one an earlier velmora made is not this
    // version's empty file.
    const QString empty =
        cache + QStringLiteral("/empty-version-%1.mdb").arg(engine::kSchemaVersion);
    if (!QFile::exists(empty) && QProcess::execute(newdb, {empty}) != 0)
        die(QStringLiteral("%1 could not make %2").arg(newdb, empty));
    const QStringList header = data::classHeader({{0, 1}, {1, 1}});
    std::vector<std::vector<QByteArray>> rows;
    try {
        for (const Format& format : formats) {
            make(format.path, header, students, format.write);
            checkReadsBack(format.path, header, students);
        }
    } catch (const engine::EngineError& e) {
        die(e.message());
    }
    for (int i = 1; i <= students; ++i) {
        std::vector<QByteArray> row;
        for (const QString& cell : classRow(i))
            row.push_back(cell.toUtf8());
        rows.push_back(std::move(row));
    }

    std::printf("bench_import: %d students with 2 parents each, %d runs, medians\n", students,
                runs);
    std::vector<double> bares;
    for (int r = 0; r < runs; ++r) {
        for (Format& format : formats) {
            const ImportRun run =
                runChild(format.path, freshCopy(empty, cache + QStringLiteral("/import")));
            if (run.students != std::size_t(students))
                die(QStringLiteral("%1 students written of %2 from %3")
                        .arg(run.students)
                        .arg(students)
                        .arg(format.path));
            format.reads.push_back(run.read);
            format.builds.push_back(run.build);
            format.writes.push_back(run.write);
            format.totals.push_back(run.total);
            format.readGaps.push_back(run.readGap);
            format.writeGaps.push_back(run.writeGap);
            format.peaks.push_back(double(run.peak));
            format.growths.push_back(double(run.growth));
            bares.push_back(runBare(rows, freshCopy(empty, cache + QStringLiteral("/bare"))));
        }
    }
    const double bare = median(bares);
    std::printf("| format | read | built | written | import | bare loop | ratio | peak memory "
                "(growth) | longest gap read / written |\n");
    for (const Format& format : formats) {
        const double total = median(format.totals);
        std::printf("| %s | %.3f s | %.3f s | %.3f s | %.3f s | %.3f s | %.2f | %.0f MB (+%.0f MB) "
                    "| %.0f / %.0f ms |\n",
                    format.name, median(format.reads), median(format.builds), median(format.writes),
                    total, bare, total / bare, median(format.peaks) / 1e6,
                    median(format.growths) / 1e6,
                    *std::max_element(format.readGaps.begin(), format.readGaps.end()) * 1e3,
                    *std::max_element(format.writeGaps.begin(), format.writeGaps.end()) * 1e3);
    }
    std::printf("(the bare loop is the median of all runs, one after each import; peak memory is "
                "the import's child process's, its growth that over the child's start; the "
                "longest gaps are the largest of all runs)\n");
    return 0;
}
