#pragma once

#include "Connection.h"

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

    bool isConnected() const { return m_conn != nullptr; }
    // Connects if not connected. Raises DatabaseError (cancelled login,
    // missing file, refused login); stays unconnected then.
    void connect();
    void close();

    // The open engine connection, connecting first if need be.
    engine::Connection& engine();
    bool isReadOnly() const { return m_conn && m_conn->isReadOnly(); }

private:
    QString m_name;
    QString m_settings;
    QString m_directory;
    LoginPrompt m_prompt;
    std::unique_ptr<engine::Connection> m_conn;
};

} // namespace data
