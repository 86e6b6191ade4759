/*
 * Turns UTF-8 names and titles into collation keys, all made by one collator set up in the
 * constructor, so that they can be compared with each other. Sorting then compares ready keys
 * instead of collating the texts again at each comparison.
 */
#include "NameOrder.h"

#include "RowReader.h"

#include <QLocale>

#include <algorithm>

namespace reports {

namespace {

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

NameOrder::NameOrder() : m_collator(QLocale(QLocale::Russian, QLocale::Russia))
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_collator.setNumericMode(true); // "Школа 2" before "Школа 10"
}

QCollatorSortKey NameOrder::personKey(std::string_view surname, std::string_view name,
                                      std::string_view patronymic) const
{
    QString full;
    // Enough for the two blanks and any text: UTF-8 never has fewer bytes than UTF-16 has units. A
    // Cyrillic letter is two bytes and one unit.
    full.reserve(qsizetype(surname.size() + name.size() + patronymic.size() + 2));
    full += fromUtf8(surname);
    full += u' ';
    full += fromUtf8(name);
    full += u' ';
    full += fromUtf8(patronymic);
    return m_collator.sortKey(full);
}

QCollatorSortKey NameOrder::textKey(std::string_view text) const
{
    return m_collator.sortKey(fromUtf8(text));
}

std::vector<std::int64_t> NameOrder::students(engine::RowReader& reader) const
{
    std::vector<Keyed<>> keyed;
    engine::RowReader::Query names =
        reader.prepare(QStringLiteral("SELECT ID, Surnames, NameST, Middle_nameS FROM Student"));
    names.forEach({}, [&](const engine::RowView& row) {
        keyed.push_back({personKey(row.text(1), row.text(2), row.text(3)), row.integer(0), {}});
    });
    // Keyed puts namesakes in the order of their IDs.
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::int64_t> ids;
    ids.reserve(keyed.size());
    for (const auto& k : keyed)
        ids.push_back(k.id);
    return ids;
}

} // namespace reports
