#pragma once

#include "ResultSet.h"

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace engine {

class Connection;

// One read a program means to make: a whole table by name, or a query.
struct ReadRequest
{
    enum class Kind
    {
        Table,
        Query
    };
    Kind kind = Kind::Table;
    QString text; // the table's name or the statement text

    bool operator==(const ReadRequest&) const = default;
};

// Reads a planned series of tables and queries on two cores: a thread of its
// own reads them from the last one backwards on a second, read-only
// connection to the same file, while the caller takes them in order, reading
// each one the thread has not reached yet itself. Should the caller find the
// one it wants still being read, it reads a later one meanwhile, if any is
// left, so that both cores stay busy.
//
// Only the time changes: a request that is not the plan's, or whose read
// failed, gets nullopt from take(), and the caller reads it itself, so that
// failures are raised at the moment the caller makes the request and with the
// message it would have had. Each planned result is handed out once.
class ReadAhead
{
public:
    // `source` must stay open, and be used by this thread only, while the
    // read-ahead lives. Starts reading at once. Raises nothing: when the
    // second connection cannot be opened, every take() gives nullopt.
    ReadAhead(Connection& source, std::vector<ReadRequest> plan);
    ~ReadAhead(); // stops the thread, dropping what was not taken
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    std::optional<ResultSet> take(const ReadRequest& request);

private:
    enum class Slot
    {
        Waiting,
        Reading,
        Read,
        Failed,
        Taken
    };
    struct Entry
    {
        ReadRequest request;
        Slot slot = Slot::Waiting;
        ResultSet result;
    };

    void run(std::unique_ptr<Connection> reader);
    // Reads entry i on `conn` with the lock released; the entry must be
    // marked Reading by the caller.
    void readEntry(std::unique_lock<std::mutex>& lock, Connection& conn, std::size_t i);

    Connection& m_source;
    std::vector<Entry> m_entries;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace engine
