#include "TextEntry.h"

#include "FieldText.h"
#include "RussianCount.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace controls {

namespace {

bool isLineBreak(char32_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// One character of `text` at `at`: its code point and how many code units it
// takes. A half of a surrogate pair stands alone.
char32_t codePointAt(QStringView text, qsizetype at, qsizetype& units)
{
    const QChar c = text[at];
    if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(c, text[at + 1]);
    }
    units = 1;
    return c.unicode();
}

// "1 символ", "3 символа", "10 символов", "21 символ".
QString characters(int n)
{
    return russianCount(n, "символ", "символа", "символов");
}

} // namespace

bool boxHolds(char32_t c, bool multiLine)
{
    if (multiLine && (c == u'\t' || isLineBreak(c)))
        return true;
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029)
        return false;
    return !QChar::isSurrogate(c);
}

qint64 firstUnheld(QStringView text, bool multiLine)
{
    for (qsizetype i = 0, units = 0; i < text.size(); i += units) {
        const char32_t c = codePointAt(text, i, units);
        if (!boxHolds(c, multiLine))
            return qint64(c);
    }
    return -1;
}

TextEntry enterText(QStringView before, QStringView added, QStringView after, int size,
                    bool multiLine)
{
    TextEntry entry;
    QString& held = entry.text;
    held.reserve(added.size());
    for (qsizetype i = 0, units = 0; i < added.size(); i += units) {
        const char32_t c = codePointAt(added, i, units);
        if (boxHolds(c, multiLine))
            held += added.mid(i, units);
        else
            ++entry.refused;
    }
    if (size <= 0 || held.isEmpty())
        return entry;

    // Where each character of what is held ends, as the user sees them.
    std::vector<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, held);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        ends.push_back(at);
    const int total = int(ends.size());
    auto lengthWith = [&](int taken) {
        QString whole;
        whole.reserve(before.size() + held.size() + after.size());
        whole.append(before);
        whole.append(QStringView(held).left(taken ? ends[size_t(taken - 1)] : 0));
        whole.append(after);
        return data::visibleLength(whole);
    };

    int taken = std::clamp(size - lengthWith(0), 0, total);
    // Beside the box's text, characters may join or part: an accent goes onto
    // the letter before it, a letter between the halves of a flag parts
    // them. So the whole is counted, never what is added alone.
    while (taken > 0 && lengthWith(taken) > size)
        --taken;
    while (taken < total && lengthWith(taken + 1) <= size)
        ++taken;
    entry.cut = total - taken;
    held.truncate(taken ? ends[size_t(taken - 1)] : 0);
    return entry;
}

QString leftOutMessage(const TextEntry& entry, int size)
{
    QStringList parts;
    if (entry.refused > 0)
        parts << QStringLiteral("Управляющие символы в поле не хранятся: не вставлено %1.")
                     .arg(characters(entry.refused));
    if (entry.cut > 0)
        parts << QStringLiteral("Поле вмещает %1: не вставлено %2.")
                     .arg(characters(size), characters(entry.cut));
    return parts.join(u' ');
}

} // namespace controls
