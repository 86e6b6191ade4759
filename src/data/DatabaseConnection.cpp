#include "DatabaseConnection.h"

#include "ConnectionSettings.h"
#include "EngineError.h"

namespace data {

DatabaseConnection::DatabaseConnection(QString name, QString settingsText)
    : m_name(std::move(name)), m_settings(std::move(settingsText))
{
}

DatabaseConnection::~DatabaseConnection() = default;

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
}

void DatabaseConnection::close()
{
    m_conn.reset();
}

engine::Connection& DatabaseConnection::engine()
{
    connect();
    return *m_conn;
}

} // namespace data
