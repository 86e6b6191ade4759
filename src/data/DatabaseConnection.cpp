#include "DatabaseConnection.h"

#include "ConnectionSettings.h"
#include "EngineError.h"

namespace data {

DatabaseConnection::DatabaseConnection(QString name, QString settingsText)
    : m_name(std::move(name)), m_settings(std::move(settingsText))
{
}

DatabaseConnection::~DatabaseConnection()
{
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
    m_conn->setBeforeChange([this] {
        if (!m_backup.isDue())
            return;
        // Copying a large file takes a moment: the user sees the wait.
        if (m_waitHandler)
            m_waitHandler(true);
        m_backup.beforeChange(*m_conn);
        if (m_waitHandler)
            m_waitHandler(false);
    });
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

void DatabaseConnection::close()
{
    m_readAhead.reset();
    m_conn.reset();
}

void DatabaseConnection::startReadAhead(std::vector<engine::ReadRequest> plan)
{
    m_readAhead.reset();
    if (m_conn)
        m_readAhead = std::make_unique<engine::ReadAhead>(*m_conn, std::move(plan));
}

void DatabaseConnection::stopReadAhead()
{
    m_readAhead.reset();
}

engine::ResultSet DatabaseConnection::read(const engine::ReadRequest& request)
{
    engine::Connection& conn = engine();
    if (m_readAhead)
        if (std::optional<engine::ResultSet> ahead = m_readAhead->take(request))
            return std::move(*ahead);
    return request.kind == engine::ReadRequest::Kind::Table ? conn.readTable(request.text)
                                                            : conn.runQuery(request.text);
}

engine::Connection& DatabaseConnection::engine()
{
    connect();
    return *m_conn;
}

} // namespace data
