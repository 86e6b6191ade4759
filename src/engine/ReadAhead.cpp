#include "ReadAhead.h"

#include "Connection.h"

#include <system_error>

namespace engine {

namespace {

ResultSet readOne(Connection& conn, const ReadRequest& request)
{
    return request.kind == ReadRequest::Kind::Table ? conn.readTable(request.text)
                                                    : conn.runQuery(request.text);
}

} // namespace

ReadAhead::ReadAhead(Connection& source, std::vector<ReadRequest> plan) : m_source(source)
{
    m_entries.reserve(plan.size());
    for (ReadRequest& r : plan)
        m_entries.push_back(Entry{std::move(r), Slot::Waiting, ResultSet()});
    std::unique_ptr<Connection> reader;
    try {
        reader = source.openReader();
    } catch (...) {
        // Nothing is read ahead; the caller reads everything itself.
    }
    if (!reader)
        return;
    try {
        m_thread = std::thread(&ReadAhead::run, this, std::move(reader));
    } catch (const std::system_error&) {
        // No thread to be had: the caller reads everything itself.
    }
}

ReadAhead::~ReadAhead()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    if (m_thread.joinable())
        m_thread.join();
}

void ReadAhead::readEntry(std::unique_lock<std::mutex>& lock, Connection& conn, std::size_t i)
{
    const ReadRequest& request = m_entries[i].request; // never changes
    lock.unlock();
    std::optional<ResultSet> result;
    try {
        result = readOne(conn, request);
    } catch (...) {
        // Left to the caller, who reads it again and gets the failure itself.
    }
    lock.lock();
    Entry& e = m_entries[i];
    if (result) {
        e.result = std::move(*result);
        e.slot = Slot::Read;
    } else {
        e.slot = Slot::Failed;
    }
    m_changed.notify_all();
}

void ReadAhead::run(std::unique_ptr<Connection> reader)
{
    // From the last one backwards, while the caller goes forwards: the two
    // meet once, and only there may one wait for the other.
    std::unique_lock lock(m_mutex);
    for (std::size_t i = m_entries.size(); i-- > 0 && !m_stopping;) {
        if (m_entries[i].slot != Slot::Waiting)
            continue;
        m_entries[i].slot = Slot::Reading;
        readEntry(lock, *reader, i);
    }
    lock.unlock();
    reader.reset(); // closes the second connection before the thread ends
}

std::optional<ResultSet> ReadAhead::take(const ReadRequest& request)
{
    std::unique_lock lock(m_mutex);
    std::size_t i = 0;
    while (i < m_entries.size() &&
           (m_entries[i].slot == Slot::Taken || !(m_entries[i].request == request)))
        ++i;
    if (i == m_entries.size())
        return std::nullopt;
    for (;;) {
        Entry& e = m_entries[i];
        switch (e.slot) {
        case Slot::Read: {
            e.slot = Slot::Taken;
            ResultSet result = std::move(e.result);
            e.result = ResultSet();
            return result;
        }
        case Slot::Failed:
        case Slot::Taken:
            e.slot = Slot::Taken;
            return std::nullopt;
        case Slot::Waiting:
            // Not reached by the thread yet: read here.
            e.slot = Slot::Reading;
            readEntry(lock, m_source, i);
            continue;
        case Slot::Reading: break;
        }
        // The thread is reading this one: read the next waiting one here
        // meanwhile, or wait when there is none.
        std::size_t next = i + 1;
        while (next < m_entries.size() && m_entries[next].slot != Slot::Waiting)
            ++next;
        if (next < m_entries.size()) {
            m_entries[next].slot = Slot::Reading;
            readEntry(lock, m_source, next);
        } else {
            m_changed.wait(lock, [&] { return m_entries[i].slot != Slot::Reading; });
        }
    }
}

} // namespace engine
