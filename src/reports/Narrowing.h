#pragma once

#include <QDate>
#include <QString>

#include <cstdint>

namespace engine {
class RowReader;
}

namespace reports {

// What a report is narrowed to before it is made. Each report takes the parts
// its catalogue entry names (CatalogEntry::narrowBy) and leaves the others.
struct Narrowing
{
    std::int64_t event = 0;   // one event's ID; 0 for every event
    std::int64_t section = 0; // one section's ID; 0 for every section
    QDate from, to;           // a period, both days in it; a null day leaves that end open

    bool hasPeriod() const { return from.isValid() || to.isValid(); }
    // "с 01.09.2024 по 31.12.2024", "с 01.09.2024", "по 31.12.2024".
    QString periodText() const;
};

// Which parts of a Narrowing a report takes, as flags.
enum NarrowBy : unsigned
{
    ByNothing = 0,
    ByEvent = 1,
    ByPeriod = 2,
    BySection = 4,
    EventNeeded = 8 // made for one event only: without one, it raises
};

// The title and date of event `id` as a report's first page names it
// ("Поход, 20.05.2024"). Raises engine::EngineError when the event is not in
// the file, as the reads raise.
QString eventName(engine::RowReader& reader, std::int64_t id);
// The title of section `id`; raises as eventName() does.
QString sectionName(engine::RowReader& reader, std::int64_t id);

} // namespace reports
