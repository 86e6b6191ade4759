/*
 * Matches the beginning of a text against a prefix one folded code point at a time, for C++
 * callers and for SQL alike. The QString overload and the SQL callback both end in the string_view
 * overload, so the two ways of finding cannot drift apart. A statement built with findCondition()
 * needs addFindFunction() to have run on its connection first.
 */
#include "FindText.h"

#include "Connection.h"

#include <QChar>

#include <sqlite3.h>

namespace engine {

namespace {

// The next code point of `s` from `pos`, moving `pos` past it. A byte that
// starts no well-formed sequence is taken alone, as its own value.
char32_t nextCodePoint(std::string_view s, std::size_t& pos)
{
    const auto lead = static_cast<unsigned char>(s[pos]);
    int length = 1;
    char32_t c = lead;
    if (lead >= 0xF0 && lead < 0xF8) {
        length = 4;
        c = lead & 0x07;
    } else if (lead >= 0xE0) {
        // Bytes from 0xF8 up also land here and stay single, as they start no sequence.
        length = lead < 0xF0 ? 3 : 1;
        c = lead < 0xF0 ? char32_t(lead & 0x0F) : char32_t(lead);
    } else if (lead >= 0xC0) {
        length = 2;
        c = lead & 0x1F;
    }
    if (length > 1) {
        // A sequence cut off by the end of the text falls back to its lead byte, so pos never
        // passes the end.
        if (pos + std::size_t(length) > s.size())
            length = 1, c = lead;
        else
            for (int i = 1; i < length; ++i) {
                const auto next = static_cast<unsigned char>(s[pos + std::size_t(i)]);
                if ((next & 0xC0) != 0x80) {
                    length = 1;
                    c = lead;
                    break;
                }
                // Each following byte adds six bits: for D1 91, 0x11 shifted gives 0x440, and 0x11
                // more gives 0x451, "ё".
                c = (c << 6) | (next & 0x3F);
            }
    }
    pos += std::size_t(length);
    return c;
}

char32_t foldForFind(char32_t c)
{
    // Lowering comes first so that a capital "Ё" also reaches the replacement below.
    c = QChar::toLower(c);
    // "ё" is written as "е" as often as not.
    return c == U'\u0451' ? U'\u0435' : c;
}

void findBegins(sqlite3_context* context, int, sqlite3_value** args)
{
    // The text is fetched before its byte count because the fetch may convert the value to UTF-8
    // and change its length.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
    const auto* prefix = reinterpret_cast<const char*>(sqlite3_value_text(args[1]));
    const bool found =
        text && prefix &&
        beginsForFind(std::string_view(text, std::size_t(sqlite3_value_bytes(args[0]))),
                      std::string_view(prefix, std::size_t(sqlite3_value_bytes(args[1]))));
    sqlite3_result_int(context, found ? 1 : 0);
}

} // namespace

bool beginsForFind(std::string_view text, std::string_view prefix)
{
    if (prefix.empty())
        return false;
    std::size_t t = 0, p = 0;
    // Each side keeps its own offset, as letters that fold alike may differ in byte length. Prefix
    // "еж" against "Ёжик" matches twice, then runs out: found.
    while (p < prefix.size()) {
        if (t >= text.size())
            return false;
        if (foldForFind(nextCodePoint(text, t)) != foldForFind(nextCodePoint(prefix, p)))
            return false;
    }
    return true;
}

bool beginsForFind(const QString& text, const QString& prefix)
{
    const QByteArray t = text.toUtf8(), p = prefix.toUtf8();
    return beginsForFind(std::string_view(t.constData(), std::size_t(t.size())),
                         std::string_view(p.constData(), std::size_t(p.size())));
}

QString findCondition(const QStringList& columns)
{
    QStringList any;
    for (const QString& column : columns)
        any << QStringLiteral("find_begins(%1, ?1)").arg(quoteIdentifier(column));
    // The parentheses keep the OR terms together when a caller joins the condition to others with
    // AND.
    return u'(' + any.join(QStringLiteral(" OR ")) + u')';
}

int addFindFunction(sqlite3* db)
{
    return sqlite3_create_function_v2(db, "find_begins", 2,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY,
                                      nullptr, &findBegins, nullptr, nullptr, nullptr);
}

} // namespace engine
