#pragma once

#include <QCollator>
#include <QString>

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {
class RowReader;
}

namespace reports {

// The order in which reports list people and titles: Russian alphabetical
// order as QCollator gives it for the Russian locale, without regard to case,
// with ё sorted together with е, Cyrillic before Latin letters, and numbers
// by their value ("Школа 2" before "Школа 10"). Byte order would put Ё before
// А and ё after я. The order is the same whatever the user's or the default
// locale: the collator is made for Russian, never from either of them.
class NameOrder
{
public:
    NameOrder();

    // The key of a person's full name: surname, then name, then patronymic.
    // The parts are joined with blanks, which sort before every letter, so a
    // shorter surname comes before a longer one that begins with it ("Иван
    // Ованесов" before "Иванов Антон"), and a surname spelt with ё stands
    // among those with е, the name deciding between them.
    QCollatorSortKey personKey(std::string_view surname, std::string_view name,
                               std::string_view patronymic) const;
    // The key of one text (a section's or an event's title).
    QCollatorSortKey textKey(std::string_view text) const;

    // Every student's ID in the order of their full names; namesakes in the
    // order of their IDs. One read of Student's names.
    std::vector<std::int64_t> students(engine::RowReader& reader) const;

private:
    QCollator m_collator;
};

// Something put in order by a key, ties broken by `id` (the order of entry).
template <typename T = std::monostate> struct Keyed
{
    QCollatorSortKey key;
    std::int64_t id;
    T item;

    friend bool operator<(const Keyed& a, const Keyed& b)
    {
        const int c = a.key.compare(b.key);
        return c != 0 ? c < 0 : a.id < b.id;
    }
};

} // namespace reports
