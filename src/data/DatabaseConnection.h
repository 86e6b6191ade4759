#pragma once

#include "Connection.h"
#include "DailyBackup.h"

#include <QString>

#include <functional>
#include <memory>

namespace data {

// Asks the user for a login: shows the database's name and a user name,
// lets the user change the user name and type a password. Returns false when
// the user cancels.
using LoginPrompt =
    std::function<bool(const QString& databaseName, QString& userName, QString& password)>;

// The program's connection to its database. It connects on first need,
// asking for the login every time it connects, and stays connected until it
// is closed.
class DatabaseConnection
{
public:
    DatabaseConnection(QString name, QString settingsText);
    ~DatabaseConnection();

    const QString& name() const { return m_name; }
    const QString& settingsText() const { return m_settings; }

    // Without a prompt the login is answered with the settings' user name and
    // an empty password.
    void setLoginPrompt(LoginPrompt prompt) { m_prompt = std::move(prompt); }
    // The folder relative file names are looked for in; empty for the working
    // directory.
    void setDirectory(const QString& dir) { m_directory = dir; }

    // Told with true when a request starts to wait for another program's
    // lock, and with false once it has its answer.
    void setWaitHandler(std::function<void(bool waiting)> handler);
    // Called again and again while a request waits (see
    // engine::Connection::setWaitTicker), with the datasets' reading paused
    // meanwhile: what it makes them show (a window painted) shows what they
    // hold. It must not use this connection.
    void setWaitTicker(std::function<void()> ticker);
    // The copies of the file: before the first change of each day, before a
    // deletion (copyBeforeDeletion()), before an import (copyBeforeImport())
    // and at the end (close()).
    DailyBackup& backup() { return m_backup; }
    // Just before a deletion that `what` names ("student-17"), with no
    // transaction open: the copy of the file as it is (see
    // DailyBackup::beforeDeletion), the wait shown while it is made.
    // Connects first if need be. Raises EngineError saying why when no copy
    // can be made: the deletion must not go ahead then.
    void copyBeforeDeletion(const QString& what);
    // The same just before an import of a class (DailyBackup::beforeImport):
    // the import must not go ahead when this raises.
    void copyBeforeImport();

    bool isConnected() const { return m_conn != nullptr; }
    // Connects if not connected. Raises DatabaseError (cancelled login,
    // missing file, refused login); stays unconnected then. Once connected,
    // the file is owed a check, which startCheck() begins on a second core.
    // A file of an older version is then brought up to this one
    // (engine::Connection::upgradeSchema: the check's answer first, the day's
    // copy, one transaction); when it cannot be (the file can only be read,
    // the check found it damaged, the upgrade failed), the connection stays
    // made, to the file as it was, and EngineError is raised saying so
    // (DamagedFileError for the damage).
    void connect();
    void startCheck();
    // Waits for the check of the file, beginning it if nothing did. Raises
    // engine::DamagedFileError when it found the file damaged; from then on
    // the connection writes nothing.
    void finishCheck();
    // Whether finishCheck() would return at once.
    bool isCheckFinished() const { return !m_conn || m_conn->isCheckFinished(); }
    // Closes the connection. When changes took effect through it, first the
    // copy of the day's last state is made (DailyBackup::atEnd); a failure to
    // make it goes to the backup's end failure handler, and the connection
    // closes all the same. Raises nothing.
    void close();

    // The open engine connection, connecting first if need be.
    engine::Connection& engine();
    bool isReadOnly() const { return m_conn && m_conn->isReadOnly(); }
    // Whether the connection has found the file damaged (see
    // engine::Connection::isDamaged); false before it connects.
    bool isDamaged() const { return m_conn && m_conn->isDamaged(); }

    // Called during long reads between rows, about every 4,096 rows, with
    // what is being read (see Reading) and the rows read so far. It must not
    // use this connection.
    using ReadTicker = std::function<void(const QString& reading, std::size_t rows)>;
    void setReadTicker(ReadTicker ticker);
    // Runs `work` with its reads sharing one read of the file (see
    // engine::Connection::readTogether); without a connection, only runs it.
    void readTogether(const std::function<void()>& work);

    // From now on the datasets read no rows they do not hold yet: they show
    // what they hold. For a program that is closing.
    void stopReading() { m_readingStopped = true; }
    // Whether the datasets read no rows now: stopped, or paused while the
    // wait ticker runs.
    bool isReadingStopped() const { return m_readingStopped || m_readingPaused; }
    // Whether reading is paused for the wait ticker: the datasets work out
    // nothing new, reading or not, and show what they hold.
    bool isReadingPaused() const { return m_readingPaused; }

    // Names what the reads made while it lives are reading, for the ticker.
    class Reading
    {
    public:
        Reading(DatabaseConnection& connection, const QString& what);
        ~Reading();
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;

    private:
        DatabaseConnection& m_connection;
        QString m_previous;
    };

private:
    void upgradeOlderFile();
    // Runs `copy`, a copy made before a change, with the wait shown.
    void copyShowingTheWait(const std::function<void(engine::Connection&)>& copy);

    QString m_name;
    QString m_settings;
    QString m_directory;
    LoginPrompt m_prompt;
    std::function<void(bool)> m_waitHandler;
    std::function<void()> m_waitTicker;
    DailyBackup m_backup;
    ReadTicker m_readTicker;
    QString m_reading;
    bool m_readingStopped = false;
    bool m_readingPaused = false;
    std::unique_ptr<engine::Connection> m_conn;
};

} // namespace data
