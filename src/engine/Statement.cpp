/*
 * Builds SQL text: O'Neil becomes the literal 'O''Neil', and statement lines are joined with a
 * line end after each, so no lines give empty text.
 */
#include "Statement.h"

namespace engine {

QString quoteText(const QString& value)
{
    QString out;
    out.reserve(value.size() + 2);
    out += u'\'';
    for (const QChar c : value) {
        out += c;
        if (c == u'\'')
            out += u'\'';
    }
    out += u'\'';
    return out;
}

QString statementText(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    return text;
}

} // namespace engine
