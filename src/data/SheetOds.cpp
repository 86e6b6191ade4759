// The reader of OpenDocument spreadsheets (.ods): content.xml holds every
// table, its rows and cells, equal neighbours written once with a count.

#include "SheetFormats.h"
#include "SheetXml.h"

namespace data::sheetrows {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kContent = QStringLiteral("content.xml");
const QString kMimetype = QStringLiteral("mimetype");

// The namespaces of the attributes read, whatever prefixes a file gives them.
constexpr QLatin1StringView kTableNs("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
constexpr QLatin1StringView kOfficeNs("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
constexpr QLatin1StringView kTextNs("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

qint64 repeatOf(const QXmlStreamAttributes& a, QLatin1StringView name, qint64 limit)
{
    bool ok = false;
    const qint64 n = a.value(kTableNs, name).toLongLong(&ok);
    return ok && n > 1 ? std::min(n, limit) : 1;
}

// The text of a paragraph or a span in it: runs of blanks are written as
// <text:s text:c="n"/>, tabs and line breaks as elements of their own.
void readText(XmlPart& part, QString& text)
{
    QXmlStreamReader& r = part.reader();
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::Characters:
            text += r.text();
            break;
        case QXmlStreamReader::StartElement:
            if (r.name() == u"s") {
                bool ok = false;
                const int n = r.attributes().value(kTextNs, "c"_L1).toInt(&ok);
                text += QString(ok && n > 1 ? std::min(n, 1024) : 1, u' ');
                r.skipCurrentElement();
            } else if (r.name() == u"tab") {
                text += u'\t';
                r.skipCurrentElement();
            } else if (r.name() == u"line-break") {
                text += u'\n';
                r.skipCurrentElement();
            } else if (r.name() == u"span" || r.name() == u"a") {
                readText(part, text);
            } else {
                // A note, a field's hidden parts, a frame: not the cell's text.
                r.skipCurrentElement();
            }
            break;
        case QXmlStreamReader::EndElement:
            return;
        default:
            break;
        }
    }
}

SheetCell readCell(XmlPart& part, const QXmlStreamAttributes& a)
{
    QXmlStreamReader& r = part.reader();
    QString shown;
    bool firstParagraph = true;
    while (part.nextChild()) {
        // A comment (office:annotation) has paragraphs of its own.
        if (r.name() != u"p") {
            r.skipCurrentElement();
            continue;
        }
        if (!firstParagraph)
            shown += u'\n';
        firstParagraph = false;
        readText(part, shown);
    }

    SheetCell cell;
    const QStringView type = a.value(kOfficeNs, "value-type"_L1);
    if (type == u"float" || type == u"percentage" || type == u"currency") {
        bool ok = false;
        const double number = a.value(kOfficeNs, "value"_L1).toDouble(&ok);
        cell.text = ok ? numberText(number) : shown;
    } else if (type == u"date") {
        cell.date =
            QDate::fromString(a.value(kOfficeNs, "date-value"_L1).left(10).toString(), Qt::ISODate);
        cell.text = cell.date.isValid() ? dateText(cell.date) : shown;
    } else if (type == u"boolean") {
        const QStringView value = a.value(kOfficeNs, "boolean-value"_L1);
        cell.text = value == u"true" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    } else if (!a.value(kOfficeNs, "string-value"_L1).isNull()) {
        cell.text = a.value(kOfficeNs, "string-value"_L1).toString();
    } else {
        cell.text = shown;
    }
    return cell;
}

void readRow(XmlPart& part, RowBuilder& rows)
{
    QXmlStreamReader& r = part.reader();
    const qint64 repeat = repeatOf(r.attributes(), "number-rows-repeated"_L1, kMaxRows);
    rows.startRow(rows.nextRow());
    qint64 column = 0;
    while (part.nextChild()) {
        if (r.name() != u"table-cell" && r.name() != u"covered-table-cell") {
            r.skipCurrentElement();
            continue;
        }
        const QXmlStreamAttributes a = r.attributes();
        const qint64 columns = repeatOf(a, "number-columns-repeated"_L1, kMaxColumns);
        rows.putCell(column, readCell(part, a), columns);
        column += columns;
    }
    rows.endRow(repeat);
}

// The rows of a table, also those grouped (table:table-row-group) or kept
// as a header (table:table-header-rows, table:table-rows).
void readRows(XmlPart& part, RowBuilder& rows)
{
    QXmlStreamReader& r = part.reader();
    while (part.nextChild()) {
        if (r.name() == u"table-row")
            readRow(part, rows);
        else if (r.name() == u"table-row-group" || r.name() == u"table-header-rows" ||
                 r.name() == u"table-rows")
            readRows(part, rows);
        else
            r.skipCurrentElement();
    }
}

// Goes through the tables of content.xml: `atTable(name)` is called at the
// start of each and returns whether it has read it; the others are skipped.
template <typename AtTable> void forEachTable(XmlPart& part, AtTable&& atTable)
{
    QXmlStreamReader& r = part.reader();
    if (!part.nextChild() || r.name() != u"document-content")
        return;
    while (part.nextChild()) {
        if (r.name() != u"body") {
            r.skipCurrentElement();
            continue;
        }
        while (part.nextChild()) {
            if (r.name() != u"spreadsheet") {
                r.skipCurrentElement();
                continue;
            }
            while (part.nextChild()) {
                if (r.name() != u"table" ||
                    !atTable(r.attributes().value(kTableNs, "name"_L1).toString()))
                    r.skipCurrentElement();
            }
        }
    }
}

} // namespace

bool isOdsArchive(ZipArchive& zip)
{
    if (!zip.contains(kContent) || !zip.contains(kMimetype))
        return false;
    return zip.read(kMimetype).trimmed().startsWith(
        "application/vnd.oasis.opendocument.spreadsheet");
}

QStringList odsSheetNames(ZipArchive& zip)
{
    QStringList names;
    XmlPart part(zip, kContent);
    forEachTable(part, [&](const QString& name) {
        names.append(name);
        return false;
    });
    part.check();
    return names;
}

Sheet readOdsSheet(ZipArchive& zip, int index, Ticker& ticker)
{
    XmlPart part(zip, kContent);
    RowBuilder rows(ticker);
    Sheet sheet;
    int tables = 0;
    bool found = false;
    forEachTable(part, [&](const QString& name) {
        if (tables++ != index)
            return false;
        sheet.name = name;
        readRows(part, rows);
        found = true;
        return true;
    });
    part.check();
    if (!found)
        throw Fault{Fault::NoSuchSheet, {}, tables};
    sheet.rows = rows.take();
    return sheet;
}

} // namespace data::sheetrows
