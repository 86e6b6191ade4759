// The reader of delimited text (.csv): the encoding and the delimiter are
// found from the file itself, as spreadsheet programs save it: UTF-8, or
// Windows-1251 from a Russian Excel, separated by commas, semicolons or tabs.

#include "SheetFormats.h"

#include <QStringDecoder>

#include <array>
#include <map>

namespace data::sheetrows {

namespace {

constexpr std::array<char16_t, 3> kDelimiters{u',', u';', u'\t'};

// The lines read to find the delimiter.
constexpr int kSampleRecords = 50;

bool isText(const QByteArray& bytes)
{
    // Text has no control characters but tabs and line ends; a document, a
    // picture or an archive has them within its first bytes.
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            return false;
    }
    return true;
}

// Splits text into records of cells at `delimiter`, quotes kept as a
// spreadsheet program writes them: a quoted cell may hold delimiters and line
// breaks, and a doubled quote in it is one quote. `atRecord(cells)` returns
// false to stop. Raises a Damaged fault for a quoted cell left open.
template <typename AtRecord>
void splitRecords(QStringView text, char16_t delimiter, AtRecord&& atRecord)
{
    std::vector<QString> cells;
    QString cell;
    qsizetype i = 0;
    qint64 record = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const char16_t c = text[i].unicode();
        if (c == u'"' && cell.isEmpty()) {
            const qint64 opened = record + 1;
            ++i;
            for (;;) {
                if (i >= n)
                    throw Fault{
                        Fault::Damaged,
                        QStringLiteral("a quoted cell in its row %1 is not closed").arg(opened)};
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        cell += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // A line break in a cell is one, as in a workbook's cell,
                // whichever line ends the file was written with.
                if (text[i] == u'\r') {
                    cell += u'\n';
                    i += i + 1 < n && text[i + 1] == u'\n' ? 2 : 1;
                    continue;
                }
                cell += text[i++];
            }
            continue;
        }
        if (c == delimiter) {
            cells.push_back(std::move(cell));
            cell.clear();
            ++i;
            continue;
        }
        if (c == u'\n' || c == u'\r') {
            i += c == u'\r' && i + 1 < n && text[i + 1] == u'\n' ? 2 : 1;
            cells.push_back(std::move(cell));
            cell.clear();
            ++record;
            if (!atRecord(cells))
                return;
            cells.clear();
            continue;
        }
        cell += text[i++];
    }
    if (!cell.isEmpty() || !cells.empty()) {
        cells.push_back(std::move(cell));
        atRecord(cells);
    }
}

// The delimiter that splits the first lines most evenly into more than one
// cell each; a comma when none does (a file of one column).
char16_t findDelimiter(QStringView text)
{
    char16_t best = kDelimiters[0];
    int bestScore = 0;
    for (const char16_t delimiter : kDelimiters) {
        std::map<std::size_t, int> lineCounts; // cells in a line -> lines with as many
        int lines = 0;
        try {
            splitRecords(text, delimiter, [&](const std::vector<QString>& cells) {
                if (cells.size() > 1 || !cells[0].isEmpty())
                    ++lineCounts[cells.size()];
                return ++lines < kSampleRecords;
            });
        } catch (const Fault&) {
            // An open quote ends the sample; the reading says so later.
        }
        int score = 0;
        for (const auto& [cells, count] : lineCounts)
            if (cells > 1)
                score = std::max(score, count);
        if (score > bestScore) {
            bestScore = score;
            best = delimiter;
        }
    }
    return best;
}

} // namespace

QString csvText(const QByteArray& bytes)
{
    if (!isText(bytes))
        throw Fault{Fault::NotSpreadsheet, {}};
    // The decoder drops a byte order mark at the start.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder cp1251("windows-1251");
    if (!cp1251.isValid())
        throw Fault{Fault::NotSpreadsheet,
                    QStringLiteral("it is no UTF-8 text, and Windows-1251 text cannot be read "
                                   "without the ICU library")};
    return cp1251(bytes);
}

std::vector<std::vector<SheetCell>> readCsvRows(const QString& text, Ticker& ticker)
{
    RowBuilder rows(ticker);
    splitRecords(text, findDelimiter(text), [&](std::vector<QString>& cells) {
        rows.startRow(rows.nextRow());
        for (std::size_t c = 0; c < cells.size(); ++c)
            rows.putCell(qint64(c), SheetCell{std::move(cells[c]), {}});
        rows.endRow();
        return true;
    });
    return rows.take();
}

} // namespace data::sheetrows
