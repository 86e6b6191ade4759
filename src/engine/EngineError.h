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

// Removes trailing blanks, control characters and full stops from an engine
// message.
QString cleanEngineMessage(const QString& message);

} // namespace engine
