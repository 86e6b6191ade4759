#pragma once

#include <QString>

#include <exception>
#include <string>

namespace engine {

// A failure reported by the database engine. The message is the engine's own
// description, cleaned by cleanEngineMessage(); it is what the user sees.
class EngineError : public std::exception
{
public:
    explicit EngineError(const QString& message);

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// A failed connect, row write or row deletion: the same message, raised as a
// database error.
class DatabaseError : public EngineError
{
public:
    using EngineError::EngineError;
};

// The file is damaged: raised by the first request that finds it so; from then
// on the connection writes nothing.
class DamagedFileError : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

// Another program's lock kept the file from being read for a copy
// (Connection::copyTo), after the usual wait; nothing was copied, and a later
// copy may succeed.
class LockedFileError : public EngineError
{
public:
    using EngineError::EngineError;
};

// Why a call of the system failed, in words for the user, from its error
// number ("velmora has no access to it or to its folder", "the disk is
// full"); the system's own text for an error without words of ours.
QString systemCause(int errorNumber);

// Removes trailing blanks, control characters and full stops from an engine
// message.
QString cleanEngineMessage(const QString& message);

} // namespace engine
