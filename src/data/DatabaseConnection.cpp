#include "DatabaseConnection.h"

#include "ConnectionSettings.h"
#include "DatabaseFormat.h"
#include "EngineError.h"

#include <utility>

namespace data {

DatabaseConnection::DatabaseConnection(QString name, QString settingsText)
    : m_name(std::move(name)), m_settings(std::move(settingsText))
{
}

DatabaseConnection::~DatabaseConnection()
{
    // Done while the members still exist, since the callbacks given to the connection reach them
    // through `this`.
    close();
}

void DatabaseConnection::connect()
{
    if (m_conn)
        return;
    QString user = engine::loginUserName(m_settings);
    QString password;
    if (m_prompt && !m_prompt(m_name, user, password))
        throw engine::DatabaseError(QStringLiteral("Login cancelled by the user"));
    try {
        m_conn = engine::Connection::open(m_settings, user, password, m_directory);
    } catch (...) {
        password.fill(u'\0');
        throw;
    }
    password.fill(u'\0');
    m_conn->setWaitHandler(m_waitHandler);
    m_conn->setReadTicker([this](std::size_t rows) {
        if (m_readTicker)
            m_readTicker(m_reading, rows);
    });
    m_conn->setWaitTicker([this] {
        if (!m_waitTicker || m_readingPaused)
            return;
        m_readingPaused = true;
        struct Resume
        {
            bool& paused;
            ~Resume() { paused = false; }
        } resume{m_readingPaused};
        m_waitTicker();
    });
    m_conn->setBeforeChange([this] {
        if (!m_backup.isDue())
            return true;
        // Copying a large file takes a moment: the user sees the wait.
        if (m_waitHandler)
            m_waitHandler(true);
        const bool unlocked = m_backup.beforeChange(*m_conn);
        if (m_waitHandler)
            m_waitHandler(false);
        return unlocked;
    });
    m_conn->setAfterChange([this](bool done) { m_backup.afterChange(done); });
    // Checked once the first screen is shown (startCheck()), or before the
    // first write, whichever comes first: beside the start it would take the
    // second core from the window being shown.
    m_conn->deferCheck();
    upgradeOlderFile();
}

void DatabaseConnection::upgradeOlderFile()
{
    engine::Connection& conn = *m_conn;
    if (conn.schemaVersion() >= engine::kSchemaVersion)
        return;
    const QString path = conn.fileName();
    if (conn.isReadOnly())
        throw engine::EngineError(QStringLiteral("The file '%1' is of version %2 and cannot be "
                                                 "brought up to version %3 of velmora's files: "
                                                 "%4. The history of changes is off")
                                      .arg(path)
                                      .arg(conn.schemaVersion())
                                      .arg(engine::kSchemaVersion)
                                      .arg(conn.readOnlyReason()));
    try {
        // As any first change of a day, after the day's copy: the file as
        // it was is kept however the upgrade ends.
        conn.upgradeSchema();
    } catch (const engine::DamagedFileError&) {
        throw; // said as every damage is, once
    } catch (const engine::EngineError& e) {
        throw engine::EngineError(
            QStringLiteral("The file '%1' could not be brought up to version %2 of velmora's "
                           "files: %3. It is left as it was, and the history of changes is off")
                .arg(path)
                .arg(engine::kSchemaVersion)
                .arg(e.message()));
    }
}

void DatabaseConnection::startCheck()
{
    if (m_conn)
        m_conn->startCheck();
}

void DatabaseConnection::finishCheck()
{
    if (m_conn)
        m_conn->finishCheck();
}

void DatabaseConnection::setWaitHandler(std::function<void(bool)> handler)
{
    m_waitHandler = std::move(handler);
    if (m_conn)
        m_conn->setWaitHandler(m_waitHandler);
}

void DatabaseConnection::setWaitTicker(std::function<void()> ticker)
{
    m_waitTicker = std::move(ticker);
}

void DatabaseConnection::setReadTicker(ReadTicker ticker)
{
    m_readTicker = std::move(ticker);
}

DatabaseConnection::Reading::Reading(DatabaseConnection& connection, const QString& what)
    : m_connection(connection), m_previous(std::exchange(connection.m_reading, what))
{
}

DatabaseConnection::Reading::~Reading()
{
    // Readings nest: when one for "B" ends inside one for "A", ticks are reported under "A" again.
    m_connection.m_reading = m_previous;
}

void DatabaseConnection::readTogether(const std::function<void()>& work)
{
    if (!m_conn) {
        work();
        return;
    }
    m_conn->readTogether(work);
}

void DatabaseConnection::copyBeforeDeletion(const QString& what)
{
    copyShowingTheWait([&](engine::Connection& conn) { m_backup.beforeDeletion(conn, what); });
}

void DatabaseConnection::copyBeforeImport()
{
    copyShowingTheWait([&](engine::Connection& conn) { m_backup.beforeImport(conn); });
}

void DatabaseConnection::copyShowingTheWait(const std::function<void(engine::Connection&)>& copy)
{
    engine::Connection& conn = engine();
    // Copying a large file takes a moment: the user sees the wait.
    if (m_waitHandler)
        m_waitHandler(true);
    struct Done
    {
        const std::function<void(bool)>& handler;
        ~Done()
        {
            if (handler)
                handler(false);
        }
    } done{m_waitHandler};
    copy(conn);
}

void DatabaseConnection::close()
{
    // No wait is shown: at the end no window of the program is on the screen.
    if (m_conn)
        m_backup.atEnd(*m_conn);
    m_conn.reset();
}

engine::Connection& DatabaseConnection::engine()
{
    connect();
    // The reference is good only until close(); a later call opens a new connection, with a new
    // login.
    return *m_conn;
}

} // namespace data
