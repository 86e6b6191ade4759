// Times a find keystroke in the student list of a large group, offscreen,
// against the same look-up done by SQLite alone:
//
//  (a) the program: the last letter of the text typed into the find field
//      of a grid over the student list (a list read in pieces, fresh for
//      every run, its first piece read), the list moved to the student found
//      and the grid repainted;
//  (b) SQLite alone: the statement that finds the student, run on a bare
//      connection of its own with the same SQL function.
//
// Two texts are typed: the beginning of a surname in the middle of the file
// (found among the first students) and a text that no student begins with,
// which SQLite reads the whole table to tell. Medians and their ratio are
// reported.
//
//   bench_find [--students 1000000] [--runs 30] [--cache DIR] [--newdb PATH]
//
// The database is made by velmora-newdb --students N and kept in the cache
// folder (shared with the other benchmarks).

#include "ConnectionSettings.h"
#include "DBGrid.h"
#include "DataSource.h"
#include "DatabaseConnection.h"
#include "Dataset.h"
#include "EngineError.h"
#include "FindText.h"
#include "GeneratedDatabase.h"
#include "GridFind.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

[[noreturn]] void die(const QString& what)
{
    std::fprintf(stderr, "bench_find: %s\n", qPrintable(what));
    std::exit(2);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const QStringList kFields{QStringLiteral("Surnames"), QStringLiteral("NameST"),
                          QStringLiteral("Middle_nameS")};

// The bare connection: the file read-only, the find's function, the statement.
struct Bare
{
    explicit Bare(const QString& file)
    {
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY,
                            nullptr) != SQLITE_OK ||
            engine::addFindFunction(db) != SQLITE_OK)
            die(QStringLiteral("cannot open %1").arg(file));
        const QByteArray text =
            QStringLiteral("SELECT ID FROM Student WHERE ID > ?2 AND %1 ORDER BY ID LIMIT 1")
                .arg(engine::findCondition(kFields))
                .toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), -1, &statement, nullptr) != SQLITE_OK)
            die(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    ~Bare()
    {
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
    // The key found, or -1.
    qint64 find(const QByteArray& prefix)
    {
        sqlite3_reset(statement);
        sqlite3_bind_text(statement, 1, prefix.constData(), int(prefix.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 2, std::numeric_limits<qint64>::min());
        const qint64 key =
            sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_reset(statement);
        return key;
    }
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
};

struct Program
{
    explicit Program(const QString& folder)
        : adoc(QStringLiteral("adoc"), engine::defaultConnectionString()),
          list(QStringLiteral("ADOQ1"), data::Dataset::Kind::Query, &adoc),
          source(QStringLiteral("DSADOQ1"), &list, false)
    {
        adoc.setDirectory(folder);
        list.addSql(QStringLiteral("SELECT *"));
        list.addSql(QStringLiteral("FROM Student"));
        top.resize(420, 320);
        grid = new controls::DBGrid(&top);
        grid->setGeometry(0, 0, 420, 289);
        grid->setColumns(QStringLiteral("Surnames:Фамилия:76;NameST:Имя:90"));
        find = new controls::GridFind(grid, kFields);
    }
    // A fresh list, its first piece read, the find open with all but the
    // last letter of `text`.
    void ready(const QString& text)
    {
        grid->setDataSource(nullptr);
        list.Close();
        try {
            list.Open();
            list.First();
        } catch (const engine::EngineError& e) {
            die(e.message());
        }
        grid->setDataSource(&source);
        top.show();
        find->open();
        find->setText(text.chopped(1));
        QApplication::processEvents();
    }
    // The last letter typed; returns the key the list then stands on.
    qint64 type(const QString& text)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text.right(1));
        QApplication::sendEvent(find, &press);
        grid->viewport()->repaint();
        const engine::Value id = list.fieldByName(QStringLiteral("ID"))->value();
        return id.isInteger() ? id.toInteger() : -1;
    }

    data::DatabaseConnection adoc;
    data::Dataset list;
    data::DataSource source;
    QWidget top;
    controls::DBGrid* grid;
    controls::GridFind* find;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int students = 1000000;
    int runs = 30;
    QString cache = QDir::temp().filePath(QStringLiteral("velmora-bench-data"));
    QString newdb;
#ifdef VELMORA_NEWDB
    newdb = QStringLiteral(VELMORA_NEWDB);
#endif
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == u"--students" && hasValue)
            students = std::max(2, args[++i].toInt());
        else if (a == u"--runs" && hasValue)
            runs = std::max(1, args[++i].toInt());
        else if (a == u"--cache" && hasValue)
            cache = args[++i];
        else if (a == u"--newdb" && hasValue)
            newdb = args[++i];
        else {
            std::fprintf(stderr, "usage: bench_find [--students N] [--runs N] [--cache DIR] "
                                 "[--newdb PATH]\n");
            return 2;
        }
    }
    const QString folder = bench::generatedDatabase("bench_find", cache, newdb, students);
    Bare bare(QDir(folder).filePath(QStringLiteral("velmora.mdb")));
    Program program(folder);

    // The beginning of the surname of the student in the middle of the file.
    program.ready(QStringLiteral("x"));
    program.list.MoveTo(students / 2);
    const QString surname = program.list.fieldByName(QStringLiteral("Surnames"))->asString();
    const QString texts[] = {surname.left(4), QStringLiteral("щъщ")};

    std::printf("%10s %-10s %10s %12s %12s %8s\n", "students", "text", "key", "program ms",
                "sqlite ms", "ratio");
    for (const QString& text : texts) {
        std::vector<double> typed, alone;
        qint64 key = 0;
        for (int run = 0; run <= runs; ++run) {
            program.ready(text);
            auto start = Clock::now();
            const qint64 moved = program.type(text);
            const double programMs = milliseconds(Clock::now() - start);
            start = Clock::now();
            key = bare.find(text.toUtf8());
            const double sqliteMs = milliseconds(Clock::now() - start);
            // Not found, the list stays on its first student.
            if (moved != (key < 0 ? 1 : key))
                die(QStringLiteral("the list stands on %1, SQLite found %2").arg(moved).arg(key));
            if (run > 0) {
                typed.push_back(programMs);
                alone.push_back(sqliteMs);
            }
        }
        std::printf("%10d %-10s %10lld %12.3f %12.3f %8.2f\n", students, qPrintable(text),
                    static_cast<long long>(key), median(typed), median(alone),
                    median(typed) / median(alone));
    }
    return 0;
}
