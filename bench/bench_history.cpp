// Times what the history of changes costs and what the upgrade to it costs.
//
//   bench_history [--students N] [--posts N] [--newdb PATH]
//
// Posts: one field of one row written back at a time through the program's
// connection (engine::Connection::updateRow, as a dataset's post writes it),
// on a file of N students made by velmora-newdb, against the same posts on a
// copy of that file without the history's triggers, the two interleaved post
// by post so that the disk's and the machine's moods fall on both alike. The
// ratio of their medians is the history's cost (aim: 1.3 at most).
//
// Upgrade: the same file turned back into one of version 1 (the history's
// and the group's details' tables and triggers dropped, the version set to
// 1, which is what version 1 held) opened by the program's connection, which makes the day's copy,
// waits for the check of the file and upgrades it, against opening the file of this version, which
// does none of it; then opened once more, to show that the upgrade ran once. Each with the
// machine's load.

#include "BenchSupport.h"
#include "Connection.h"
#include "ConnectionSettings.h"
#include "DailyBackup.h"
#include "DatabaseConnection.h"
#include "DatabaseFormat.h"
#include "EngineError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using bench::Clock;
using bench::seconds;

[[noreturn]] void die(const QString& what)
{
    std::fprintf(stderr, "bench_history: %s\n", qPrintable(what));
    std::exit(2);
}

void exec(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    char* error = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK ||
        sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        die(QStringLiteral("%1: %2").arg(path,
                                         QString::fromUtf8(error ? error : sqlite3_errmsg(db))));
    sqlite3_close(db);
}

QString settingsFor(const QString& path)
{
    return engine::defaultConnectionString().replace(QStringLiteral("Data Source=velmora.mdb"),
                                                     QStringLiteral("Data Source=") + path);
}

std::unique_ptr<engine::Connection> open(const QString& path)
{
    return engine::Connection::open(settingsFor(path), QStringLiteral("Admin"), QString());
}

// What turns a file of this version, its history's triggers taken out, back
// into one of version 1: the later versions' tables dropped.
constexpr const char* kBackToVersion1 =
    "DROP TABLE History; DROP TABLE Group_details; PRAGMA user_version = 1;";

// The statements that take the history's triggers (and the group's details')
// out of a file.
QByteArray withoutHistory(const QString& path)
{
    QByteArray sql;
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE "
                       "'%\\_history\\_%' ESCAPE '\\'",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        sql += "DROP TRIGGER " +
               QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + ";";
    sqlite3_finalize(st);
    sqlite3_close(db);
    return sql;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double loadAverage()
{
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = -1;
        std::fclose(f);
    }
    return load;
}

void posts(const QString& with, const QString& without, int students, int count)
{
    auto history = open(with);
    auto bare = open(without);
    std::vector<double> on, off;
    // The value as read comes with the row, as a dataset holds it: only the
    // write back is timed.
    const auto post = [&](engine::Connection& conn, int i) {
        const qint64 id = 1 + (qint64(i) * 7919) % students;
        const engine::Value before =
            conn.runQuery(QStringLiteral("SELECT Phone FROM Student WHERE ID = ?"),
                          {engine::Value::integer(id)})
                .cells[0]
                .value(0);
        const std::vector<engine::ColumnChange> change{
            {QStringLiteral("Phone"), engine::FieldKind::WideString, before,
             engine::Value::text(QStringLiteral("+7 900 %1").arg(i))}};
        const auto start = Clock::now();
        conn.updateRow(QStringLiteral("Student"), QStringLiteral("ID"), id, change);
        return seconds(Clock::now() - start) * 1000;
    };
    for (int i = 0; i < count; ++i) {
        // Which goes first alternates, so neither always meets a warmer disk.
        if (i % 2) {
            on.push_back(post(*history, i));
            off.push_back(post(*bare, i));
        } else {
            off.push_back(post(*bare, i));
            on.push_back(post(*history, i));
        }
    }
    std::printf("post of one field, %d posts each (load %.2f):\n", count, loadAverage());
    std::printf("  with the history     median %.3f ms\n", median(on));
    std::printf("  without it           median %.3f ms\n", median(off));
    std::printf("  ratio                %.2f (aim: 1.3 at most)\n", median(on) / median(off));
}

double connectSeconds(const QString& path, int& version)
{
    data::DatabaseConnection db(QStringLiteral("adoc"), settingsFor(path));
    const auto start = Clock::now();
    db.connect();
    const double s = seconds(Clock::now() - start);
    version = db.engine().schemaVersion();
    return s;
}

void upgrade(const QString& current, const QString& folder)
{
    const QString older = QDir(folder).filePath(QStringLiteral("older.mdb"));
    QFile::remove(older);
    QDir(data::DailyBackup::folderFor(older)).removeRecursively();
    if (!QFile::copy(current, older))
        die(QStringLiteral("cannot copy %1").arg(current));
    QFile::setPermissions(older, QFile::ReadOwner | QFile::WriteOwner);
    exec(older, (withoutHistory(older) + kBackToVersion1).constData());
    // Both files come from the page cache alike.
    QFile(current).open(QIODevice::ReadOnly);

    int version = 0;
    const double plain = connectSeconds(current, version);
    const double first = connectSeconds(older, version);
    if (version != engine::kSchemaVersion)
        die(QStringLiteral("the older file was not upgraded"));
    const double again = connectSeconds(older, version);

    // The upgrade's transaction alone, on a fresh older file.
    QFile::remove(older);
    QFile::copy(current, older);
    QFile::setPermissions(older, QFile::ReadOwner | QFile::WriteOwner);
    exec(older, (withoutHistory(older) + kBackToVersion1).constData());
    auto conn = open(older);
    conn->finishCheck();
    const auto start = Clock::now();
    conn->upgradeSchema();
    const double alone = seconds(Clock::now() - start);

    std::printf("opening a file of version 1 (load %.2f):\n", loadAverage());
    std::printf("  file of this version      %.3f s\n", plain);
    std::printf("  version 1, upgraded       %.3f s (%.1f times; the day's copy, the check and "
                "the upgrade)\n",
                first, first / plain);
    std::printf("  the upgrade's transaction %.3f s\n", alone);
    std::printf("  the same file again       %.3f s (%.1f times: upgraded once)\n", again,
                again / plain);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int students = 1000000;
    int count = 400;
    QString newdb;
#ifdef VELMORA_NEWDB
    newdb = QStringLiteral(VELMORA_NEWDB);
#endif
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--students")
            students = args[i + 1].toInt();
        else if (args[i] == u"--posts")
            count = args[i + 1].toInt();
        else if (args[i] == u"--newdb")
            newdb = args[i + 1];
        else
            die(QStringLiteral("unknown option %1").arg(args[i]));
    }
    if (newdb.isEmpty() || students < 1 || count < 1)
        die(QStringLiteral("usage: bench_history [--students N] [--posts N] [--newdb PATH]"));

    QTemporaryDir dir;
    const QString with = dir.filePath(QStringLiteral("velmora.mdb"));
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    maker.start(newdb, {with, QStringLiteral("--students"), QString::number(students)});
    if (!maker.waitForFinished(-1) || maker.exitStatus() != QProcess::NormalExit ||
        maker.exitCode() != 0)
        die(QStringLiteral("velmora-newdb failed"));
    const QString without = dir.filePath(QStringLiteral("bare.mdb"));
    QFile::copy(with, without);
    exec(without, withoutHistory(without).constData());
    std::printf("%d students\n", students);
    try {
        posts(with, without, students, count);
        upgrade(with, dir.path());
    } catch (const engine::EngineError& e) {
        die(e.message());
    }
    return 0;
}
