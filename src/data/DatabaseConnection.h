#pragma once

#include "Connection.h"
#include "DailyBackup.h"
#include "ReadAhead.h"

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
    // The copy of the file made before the first change of each day.
    DailyBackup& backup() { return m_backup; }

    bool isConnected() const { return m_conn != nullptr; }
    // Connects if not connected. Raises DatabaseError (cancelled login,
    // missing file, refused login); stays unconnected then. Once connected,
    // the file is checked on a second core (see finishCheck()).
    void connect();
    // Waits for the check of the file that connecting began. Raises
    // engine::DamagedFileError when it found the file damaged; from then on
    // the connection writes nothing.
    void finishCheck();
    // Whether finishCheck() would return at once.
    bool isCheckFinished() const { return !m_conn || m_conn->isCheckFinished(); }
    void close();

    // The open engine connection, connecting first if need be.
    engine::Connection& engine();
    bool isReadOnly() const { return m_conn && m_conn->isReadOnly(); }

    // Starts reading the planned tables and queries ahead on a second core,
    // for a series of opens that will ask for them in this order. Only when
    // connected; stopped by stopReadAhead() and by close().
    void startReadAhead(std::vector<engine::ReadRequest> plan);
    void stopReadAhead();
    // Reads a table or a query, connecting first if need be: from what was
    // read ahead when it was, else now. Raises what the read raises, at the
    // moment of the call whichever way it is read.
    engine::ResultSet read(const engine::ReadRequest& request);

private:
    QString m_name;
    QString m_settings;
    QString m_directory;
    LoginPrompt m_prompt;
    std::function<void(bool)> m_waitHandler;
    DailyBackup m_backup;
    std::unique_ptr<engine::Connection> m_conn;
    std::unique_ptr<engine::ReadAhead> m_readAhead; // before m_conn goes
};

} // namespace data
