#pragma once

#include <QString>

namespace engine {

// The program's connection settings: 18 key=value pairs joined by ";".
QString defaultConnectionString();

// What the engine takes from a settings text. Keys are matched without regard
// to case; a value written as "" is empty.
struct ConnectionSettings
{
    QString dataSource; // the database file; relative names are in the working directory
    QString userId;
    QString mode; // "Share Deny None", "Read", "ReadWrite", "Share Exclusive", ...

    // The database file's absolute path, a relative name taken in
    // `directory` (empty: the working directory); empty when the settings
    // name no file.
    QString filePath(const QString& directory) const;

    bool readOnlyMode() const;  // the mode asks for reading only
    bool exclusiveMode() const; // the mode denies other processes

    static ConnectionSettings parse(const QString& text);
};

// The user name that the login dialog offers: the text after the first
// "USER ID=" (any case) up to the next ";", or empty when there is no such
// text or no ";" follows it.
QString loginUserName(const QString& settingsText);

} // namespace engine
