// The reader of Office Open XML workbooks (.xlsx): the workbook names the
// sheets and, through its relationships, their parts; the shared strings hold
// the texts, the styles tell which numbers are dates.

#include "SheetFormats.h"
#include "SheetXml.h"

#include <QDir>
#include <QHash>

#include <cmath>

namespace data::sheetrows {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kWorkbook = QStringLiteral("xl/workbook.xml");
const QString kWorkbookRelationships = QStringLiteral("xl/_rels/workbook.xml.rels");

// The two lists run side by side: entry i of both comes from the same sheet element, and i is the
// index that readXlsxSheet() is given.
struct Workbook
{
    QStringList names;
    QStringList relationshipIds;
    bool date1904 = false; // day 0 is 1 January 1904 (files of old Excel for the Mac)
};

struct Relationship
{
    QString id;
    QString type;
    QString part; // the path inside the archive
};

// The relationship id of a sheet (r:id), whatever prefix its namespace has.
QString relationshipId(const QXmlStreamAttributes& attributes)
{
    for (const QXmlStreamAttribute& a : attributes)
        if (a.name() == u"id" && !a.namespaceUri().isEmpty())
            return a.value().toString();
    return {};
}

Workbook readWorkbook(ZipArchive& zip)
{
    XmlPart part(zip, kWorkbook);
    QXmlStreamReader& r = part.reader();
    Workbook book;
    if (part.nextChild() && r.name() == u"workbook") {
        // nextChild() goes down into the current element and returns false at its end. So each
        // child has to be used up, by skipCurrentElement() or by a loop of its own, before the
        // next call, which would otherwise go into that child instead of past it.
        while (part.nextChild()) {
            if (r.name() == u"workbookPr") {
                const QStringView date1904 = r.attributes().value("date1904"_L1);
                book.date1904 = date1904 == u"1" || date1904 == u"true";
                r.skipCurrentElement();
            } else if (r.name() == u"sheets") {
                while (part.nextChild()) {
                    if (r.name() == u"sheet") {
                        book.names.append(r.attributes().value("name"_L1).toString());
                        book.relationshipIds.append(relationshipId(r.attributes()));
                    }
                    r.skipCurrentElement();
                }
            } else {
                r.skipCurrentElement();
            }
        }
    }
    // nextChild() returns false on broken XML as well as at an end, so check() comes first: a
    // damaged part is then reported as such and not as one that names no sheet.
    part.check();
    if (book.names.isEmpty())
        part.raise(QStringLiteral("names no sheet"));
    return book;
}

std::vector<Relationship> readRelationships(ZipArchive& zip)
{
    std::vector<Relationship> found;
    XmlPart part(zip, kWorkbookRelationships);
    QXmlStreamReader& r = part.reader();
    if (part.nextChild() && r.name() == u"Relationships") {
        while (part.nextChild()) {
            if (r.name() == u"Relationship") {
                const QXmlStreamAttributes a = r.attributes();
                const QString target = a.value("Target"_L1).toString();
                // A target is relative to the workbook's folder unless it
                // begins at the archive's root.
                const QString path =
                    target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
                // cleanPath() resolves the dots, so that the path can match a name in the archive:
                // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", and
                // "../customXml/item1.xml" becomes "customXml/item1.xml".
                found.push_back({a.value("Id"_L1).toString(), a.value("Type"_L1).toString(),
                                 QDir::cleanPath(path)});
            }
            r.skipCurrentElement();
        }
    }
    part.check();
    return found;
}

// Compares only the end of the type, because the transitional and strict forms of the format begin
// it differently. Gives the first match, or null; the pointer is into `all` and lasts only while
// that vector is unchanged.
const Relationship* relationshipOfType(const std::vector<Relationship>& all, QStringView type)
{
    for (const Relationship& rel : all)
        if (rel.type.endsWith(type))
            return &rel;
    return nullptr;
}

// Excel writes a character that XML cannot carry as _xHHHH_.
QString decodeEscapes(QString text)
{
    if (!text.contains(u"_x"))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape is seven characters, so its second underscore is at i + 6. In "a_x000D_b" the
        // code 000D is 13: a carriage return goes out, i moves to the closing underscore and the
        // loop steps on to b. "_x005F_x000D_" gives the plain text "_x000D_", since the scan goes
        // on after the first escape and does not look at its own output.
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = false;
            const uint code = QStringView(text).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The text of a string item (<si>, <is>): its own <t>, or the <t> of each of
// its runs; the phonetic runs (<rPh>) are not shown.
QString readStringItem(XmlPart& part)
{
    // Begins on the item's start and leaves the reader on its end. readElementText() also stops at
    // the end of its element, so a t needs no skip after it.
    QXmlStreamReader& r = part.reader();
    QString text;
    while (part.nextChild()) {
        if (r.name() == u"t") {
            text += r.readElementText();
        } else if (r.name() == u"r") {
            while (part.nextChild()) {
                if (r.name() == u"t")
                    text += r.readElementText();
                else
                    r.skipCurrentElement();
            }
        } else {
            r.skipCurrentElement();
        }
    }
    return decodeEscapes(std::move(text));
}

std::vector<QString> readSharedStrings(ZipArchive& zip, const QString& name, Ticker& ticker)
{
    std::vector<QString> strings;
    XmlPart part(zip, name);
    QXmlStreamReader& r = part.reader();
    if (part.nextChild() && r.name() == u"sst") {
        while (part.nextChild()) {
            // Each item adds an entry, even one with no text, because cells refer to the strings
            // by their position here.
            if (r.name() == u"si")
                strings.push_back(readStringItem(part));
            else
                r.skipCurrentElement();
            // No row has been read yet, hence 0; the call lets a long list of texts be stopped.
            ticker.tick(0);
        }
    }
    part.check();
    return strings;
}

// Whether a number format shows a date: it has a day or a year, or a month
// without hours or seconds beside it (m is also the minutes of h:mm).
// Quoted text, escaped characters and bracketed parts ([Red], [$-419]) are
// not the format's own letters; [h], [mm], [ss] are elapsed times.
bool isDateFormatCode(QStringView code)
{
    // "dd.mm.yyyy" has a day and "mmm" a month alone: both are dates. "[h]:mm" has a month letter
    // beside a time, and "General" and "0.00" have none of the letters: these are not.
    bool day = false, month = false, year = false, time = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const char16_t c = code[i].toLower().unicode();
        if (c == u'"') {
            i = code.indexOf(u'"', i + 1);
            if (i < 0)
                break;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            if (end < 0)
                break;
            const QStringView inside = code.mid(i + 1, end - i - 1);
            // The empty test matters: all_of() is true for an empty range, so "[]" would count as
            // a time.
            if (!inside.isEmpty() && std::all_of(inside.begin(), inside.end(), [](QChar ch) {
                    const char16_t l = ch.toLower().unicode();
                    return l == u'h' || l == u'm' || l == u's';
                }))
                time = true;
            i = end;
        } else if (c == u'd') {
            day = true;
        } else if (c == u'y') {
            year = true;
        } else if (c == u'm') {
            month = true;
        } else if (c == u'h' || c == u's') {
            time = true;
        }
    }
    return day || year || (month && !time);
}

// The built-in formats that show a date (14 to 17: d/m/y in its forms, 22:
// date and time); 18 to 21 and 45 to 47 show times alone.
bool isBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 17) || id == 22;
}

// For each cell style (the s of a cell), whether its number format is a date.
std::vector<char> readDateStyles(ZipArchive& zip, const QString& name)
{
    // Formats and styles are gathered first and joined once the part is read, so their order in
    // the file does not matter. styleFormats keeps the order of cellXfs, as a cell's s is a
    // position in it: the ids 0, 14 and 164, with 164 given as "dd.mm.yyyy", lead to no, yes, yes.
    QHash<int, QString> codes;
    std::vector<int> styleFormats;
    XmlPart part(zip, name);
    QXmlStreamReader& r = part.reader();
    if (part.nextChild() && r.name() == u"styleSheet") {
        while (part.nextChild()) {
            const bool formats = r.name() == u"numFmts";
            const bool styles = r.name() == u"cellXfs";
            if (!formats && !styles) {
                r.skipCurrentElement();
                continue;
            }
            while (part.nextChild()) {
                const QXmlStreamAttributes a = r.attributes();
                if (formats && r.name() == u"numFmt")
                    codes.insert(a.value("numFmtId"_L1).toInt(),
                                 a.value("formatCode"_L1).toString());
                else if (styles && r.name() == u"xf")
                    styleFormats.push_back(a.value("numFmtId"_L1).toInt());
                r.skipCurrentElement();
            }
        }
    }
    part.check();
    std::vector<char> isDate;
    isDate.reserve(styleFormats.size());
    for (const int id : styleFormats) {
        const auto code = codes.constFind(id);
        isDate.push_back(code != codes.cend() ? isDateFormatCode(*code) : isBuiltInDateFormat(id));
    }
    return isDate;
}

// The day a date-formatted number stands for, without its time of day.
QDate serialDate(double serial, bool date1904)
{
    constexpr double kLastDay = 2958465; // 31 December 9999 in the 1900 system
    // Checked before the cast, since converting a double that does not fit a qint64 is undefined.
    if (!std::isfinite(serial) || serial < 0 || serial > kLastDay)
        return {};
    const qint64 day = qint64(std::floor(serial));
    if (date1904)
        return QDate(1904, 1, 1).addDays(day);
    // Day 60 is 29 February 1900, a day that never was: Excel kept Lotus
    // 1-2-3's leap year, so the days after it are counted one too many.
    if (day < 1 || day == 60)
        return {};
    // Two base days bridge the gap: 59 gives 28 February 1900, 61 gives 1 March 1900 and 45000
    // gives 15 March 2023.
    return QDate(1899, 12, day < 60 ? 31 : 30).addDays(day);
}

// Column A is 0; a reference past the last column gives kMaxColumns.
qint64 columnOf(QStringView reference)
{
    // Reads the letters as digits from 1 to 26: AA10 goes 1, 27 and gives 26; XFD goes 24, 630,
    // 16384 and gives 16383, the last column. The cap at each step keeps a long run of letters
    // from overflowing. No letter at all gives -1, which readRow() refuses.
    qint64 column = 0;
    for (const QChar c : reference) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        column = std::min(column * 26 + (u - u'A' + 1), kMaxColumns + 1);
    }
    return column - 1;
}

// Holds references, so the strings and styles must outlive it.
struct SheetContext
{
    const std::vector<QString>& strings;
    const std::vector<char>& dateStyles;
    bool date1904;
};

SheetCell makeCell(const XmlPart& part, const SheetContext& context, QStringView type, int style,
                   const QString& value, QString inlineText)
{
    SheetCell cell;
    if (type == u"s") {
        bool ok = false;
        const qint64 index = value.toLongLong(&ok);
        if (!ok || index < 0 || index >= qint64(context.strings.size()))
            part.raise(QStringLiteral("refers to a shared text %1 that is not there").arg(value));
        // Already decoded by readStringItem(), as inlineText is below. A second pass would spoil a
        // text that only looks like an escape: "_x005F_x000D_", decoded to "_x000D_", would end as
        // a carriage return.
        cell.text = context.strings[std::size_t(index)];
    } else if (type == u"inlineStr") {
        cell.text = std::move(inlineText);
    } else if (type == u"str" || type == u"e") {
        cell.text = decodeEscapes(value);
    } else if (type == u"b") {
        if (!value.isEmpty())
            cell.text = value == u"1" || value == u"true" ? QStringLiteral("TRUE")
                                                          : QStringLiteral("FALSE");
    } else if (type == u"d") {
        // Only the day is kept: "2024-03-05T10:30:00" is cut to its first ten characters and shown
        // as "05.03.2024". A value that is no date stays as written.
        cell.date = QDate::fromString(value.left(10), Qt::ISODate);
        cell.text = cell.date.isValid() ? dateText(cell.date) : value;
    } else if (!value.isEmpty()) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok) {
            cell.text = value;
            return cell;
        }
        // A style past the list counts as no date. A number that serialDate() gives no day for,
        // such as 0.5 in the 1900 system, falls back to its own text.
        if (style >= 0 && style < int(context.dateStyles.size()) &&
            context.dateStyles[std::size_t(style)])
            cell.date = serialDate(number, context.date1904);
        cell.text = cell.date.isValid() ? dateText(cell.date) : numberText(number);
    }
    return cell;
}

void readRow(XmlPart& part, const SheetContext& context, RowBuilder& rows)
{
    QXmlStreamReader& r = part.reader();
    bool ok = false;
    const qint64 number = r.attributes().value("r"_L1).toLongLong(&ok);
    // The file counts rows from 1; a row without a usable number follows the one before. A number
    // past the limit is cut to kMaxRows, an index that endRow() refuses once the row holds a cell.
    rows.startRow(ok && number >= 1 ? std::min(number - 1, kMaxRows) : rows.nextRow());
    qint64 column = 0;
    while (part.nextChild()) {
        if (r.name() != u"c") {
            r.skipCurrentElement();
            continue;
        }
        const QXmlStreamAttributes a = r.attributes();
        const QStringView reference = a.value("r"_L1);
        // A cell without a reference takes the column after the cell before it: B2, a cell with
        // none, then F2 go to columns 1, 2 and 5.
        if (!reference.isEmpty())
            column = columnOf(reference);
        if (column < 0)
            part.raise(QStringLiteral("has a cell with no column (%1)").arg(reference));
        const QStringView type = a.value("t"_L1);
        const QStringView style = a.value("s"_L1);
        QString value;
        QString inlineText;
        while (part.nextChild()) {
            if (r.name() == u"v")
                value = r.readElementText();
            else if (r.name() == u"is")
                inlineText = readStringItem(part);
            else
                r.skipCurrentElement();
        }
        rows.putCell(column, makeCell(part, context, type, style.isEmpty() ? 0 : style.toInt(),
                                      value, std::move(inlineText)));
        ++column;
    }
    rows.endRow();
}

} // namespace

QStringList xlsxSheetNames(ZipArchive& zip)
{
    return readWorkbook(zip).names;
}

Sheet readXlsxSheet(ZipArchive& zip, int index, Ticker& ticker)
{
    const Workbook book = readWorkbook(zip);
    if (index < 0 || index >= book.names.size())
        throw Fault{Fault::NoSuchSheet, {}, int(book.names.size())};
    const std::vector<Relationship> relationships = readRelationships(zip);
    const Relationship* sheetPart = nullptr;
    for (const Relationship& rel : relationships)
        if (rel.id == book.relationshipIds[index])
            sheetPart = &rel;
    if (!sheetPart || !zip.contains(sheetPart->part))
        throw Fault{Fault::Damaged,
                    QStringLiteral("the part of its sheet '%1' is missing").arg(book.names[index])};

    // Strings and styles must be complete before the first row, as makeCell() looks into both. A
    // workbook may lack either: with no strings a cell of type s raises a fault, with no styles a
    // number stays a number.
    std::vector<QString> strings;
    if (const Relationship* rel = relationshipOfType(relationships, u"/sharedStrings"))
        strings = readSharedStrings(zip, rel->part, ticker);
    std::vector<char> dateStyles;
    if (const Relationship* rel = relationshipOfType(relationships, u"/styles"))
        dateStyles = readDateStyles(zip, rel->part);
    const SheetContext context{strings, dateStyles, book.date1904};

    RowBuilder rows(ticker);
    XmlPart part(zip, sheetPart->part);
    QXmlStreamReader& r = part.reader();
    if (part.nextChild() && r.name() == u"worksheet") {
        while (part.nextChild()) {
            if (r.name() != u"sheetData") {
                r.skipCurrentElement();
                continue;
            }
            while (part.nextChild()) {
                if (r.name() == u"row")
                    readRow(part, context, rows);
                else
                    r.skipCurrentElement();
            }
        }
    }
    // Has to come before take(): a part cut short ends the loops just as a whole one does, and the
    // rows read so far would pass for the full sheet.
    part.check();
    return Sheet{book.names[index], rows.take()};
}

} // namespace data::sheetrows
