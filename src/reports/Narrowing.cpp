/*
 * Words what a report is narrowed to: a period from its own dates, an event or a section by
 * reading its row. The two lookups also serve as a check that the ID exists, since they raise when
 * no row comes back.
 */
#include "Narrowing.h"

#include "EngineError.h"
#include "RowReader.h"

#include "DateTimeCodec.h"

namespace reports {

namespace {

QString dayText(const QDate& day)
{
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

QString Narrowing::periodText() const
{
    // An open end adds no part, so a period open at both ends gives an empty text.
    QStringList parts;
    if (from.isValid())
        parts << QStringLiteral("с ") + dayText(from);
    if (to.isValid())
        parts << QStringLiteral("по ") + dayText(to);
    return parts.join(u' ');
}

QString eventName(engine::RowReader& reader, std::int64_t id)
{
    QString name;
    bool found = false;
    reader.prepare(QStringLiteral("SELECT Title, Date FROM Event WHERE ID = ?"))
        .forEach({engine::Value::integer(id)}, [&](const engine::RowView& row) {
            name = row.string(0);
            // An event whose date is missing or cannot be parsed is named by its title alone.
            if (const auto when = engine::parseStoredDateTime(row.text(1))) {
                const engine::CivilTime day = engine::civilFromSeconds(*when);
                name +=
                    QStringLiteral(", ") + dayText(QDate(day.year, int(day.month), int(day.day)));
            }
            found = true;
        });
    // Tests the flag and not the name, because an event that exists may have an empty title.
    if (!found)
        throw engine::EngineError(
            QStringLiteral("Мероприятия нет в базе данных: оно удалено или ещё не сохранено"));
    return name;
}

QString sectionName(engine::RowReader& reader, std::int64_t id)
{
    QString name;
    bool found = false;
    reader.prepare(QStringLiteral("SELECT Title FROM Sections WHERE ID = ?"))
        .forEach({engine::Value::integer(id)}, [&](const engine::RowView& row) {
            name = row.string(0);
            found = true;
        });
    if (!found)
        throw engine::EngineError(
            QStringLiteral("Секции нет в базе данных: она удалена или ещё не сохранена"));
    return name;
}

} // namespace reports
