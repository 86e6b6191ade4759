#pragma once

#include "EngineError.h"

#include <QString>
#include <QStringList>
#include <QTest>

#include <QVariantList>

#include <memory>
#include <optional>

class QProcess;
struct sqlite3;

namespace testsupport {

// The user's configuration folder of this test process: a temporary folder
// of its own, made when the application object is, that QSettings' user scope
// points to from then on, so that no test reads or changes the real user's
// configuration (where the windows stood, how long the history is kept).
QString configurationFolder();
// Empties it, as for a user who never started the program.
void forgetConfiguration();

// Makes a velmora database at `path` with the program's database maker,
// passing `args` (for example "--demo"). Fails the calling test on error.
bool makeDatabase(const QString& path, const QStringList& args = {});

// The settings text that opens `fileName` (relative to the working directory
// or absolute) with the program's usual pairs.
QString settingsFor(const QString& fileName);

// "INSERT INTO Student (ID, Surnames, ..., Enrollment_date) VALUES": the head
// of a fixture's students, every column in the file's order.
QString studentRowsInsert();

// A database file opened with SQLite directly, behind the program's back, as
// another program would use it; it waits up to `busyWaitMs` for another
// connection's lock before a step fails.
class DirectFile
{
public:
    enum Mode
    {
        ReadOnly,
        ReadWrite,
        ReadWriteCreate // makes the file when it is missing
    };
    explicit DirectFile(const QString& path, Mode mode = ReadWrite, int busyWaitMs = 5000);
    ~DirectFile();
    DirectFile(const DirectFile&) = delete;
    DirectFile& operator=(const DirectFile&) = delete;

    bool isOpen() const { return m_open; }
    // SQLite's message about the last failure.
    QString error() const;
    // Runs the statements; SQLite's message on failure, the empty text on
    // success.
    QString exec(const QString& sql);
    // The first column of every row, in the order the query gives: a missing
    // value as a null QVariant, an integer as qint64, anything else as its
    // text. Nothing when the query cannot run (error() says why).
    std::optional<QVariantList> column(const QString& sql);
    qint64 lastInsertId() const;
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
    bool m_open = false;
};

// The same on a file opened for one call.
// Runs the statements; false (with a warning saying why) on failure. Makes
// the file when it is missing.
bool execSql(const QString& path, const QString& sql);
// The first column of the first row: "<null>" for a missing value, "<none>"
// without a row, "<error>" (with a warning) when the query fails.
QString querySql(const QString& path, const QString& sql);
// The first column of every row, in the order the query gives ("<null>" for
// a missing value); empty, with a warning, when the query fails.
QStringList queryColumn(const QString& path, const QString& sql);

// Damages the file as a failing disk would: every byte of the first page of
// each named table or index is overwritten. Fails the calling test (false)
// when a name is unknown or the file cannot be written.
bool damagePages(const QString& path, const QStringList& tablesOrIndexes);

// Damages one page of a table's rows as a failing disk would: every byte of
// the leaf of the table's tree that is `which`-th in the order of the keys
// (counted from the end when negative) is overwritten, while the pages above
// it stay whole. Returns the keys of the rows the page held, in order; none,
// with a warning, when the table has no such leaf below its root or the file
// cannot be read or written.
QList<qint64> damageLeaf(const QString& path, const QString& table, int which);

// The same for the first page that the row of `key` runs on to, past its
// leaf, when it is too long for one page. False, with a warning, when the
// table has no such row or it is held whole in its leaf.
bool damageRowOverflow(const QString& path, const QString& table, qint64 key);

// The bytes of a file; empty when it cannot be read.
QByteArray fileContents(const QString& path);

// Another program holding a lock on a database file: a real second process
// that takes the lock when this is made and gives it up when it goes.
class OtherProgramsLock
{
public:
    enum Kind
    {
        Write,    // a write transaction begun: other writers wait, readers do not
        Exclusive // a transaction writing: readers wait as well
    };
    OtherProgramsLock(const QString& path, Kind kind);
    ~OtherProgramsLock();
    OtherProgramsLock(const OtherProgramsLock&) = delete;
    OtherProgramsLock& operator=(const OtherProgramsLock&) = delete;

    // Whether the lock was taken (a warning says why not).
    bool isHeld() const { return m_held; }
    // Gives the lock up and waits for the program to end.
    void release();

private:
    std::unique_ptr<QProcess> m_program;
    bool m_held = false;
};

} // namespace testsupport

// Runs a step that may raise an engine error; on error the test fails with
// the engine's message.
#define VERIFY_ENGINE(statement)                                                                   \
    do {                                                                                           \
        try {                                                                                      \
            statement;                                                                             \
        } catch (const engine::EngineError& e_) {                                                  \
            QFAIL(qPrintable(                                                                      \
                QStringLiteral("%1 failed: %2").arg(QStringLiteral(#statement), e_.message())));   \
        }                                                                                          \
    } while (false)

// Runs a step that must raise an engine error with exactly `expected`.
#define EXPECT_ENGINE_ERROR(statement, expected)                                                   \
    do {                                                                                           \
        QString got_;                                                                              \
        bool raised_ = false;                                                                      \
        try {                                                                                      \
            statement;                                                                             \
        } catch (const engine::EngineError& e_) {                                                  \
            raised_ = true;                                                                        \
            got_ = e_.message();                                                                   \
        }                                                                                          \
        QVERIFY2(raised_, qPrintable(QStringLiteral("%1 did not fail").arg(#statement)));          \
        QCOMPARE(got_, QString(expected));                                                         \
    } while (false)
