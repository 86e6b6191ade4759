#include "XlsxWriter.h"

#include "DateTimeCodec.h"
#include "EngineError.h"
#include "FieldText.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace reports {

namespace {

// What a spreadsheet's cell holds as text; the rest raises.
constexpr int kMaxCellCharacters = 32767;

// The C locale's numbers for this thread while it lives. The library prints
// the workbook's numbers (cell values, widths, margins) with the C library,
// which follows the user's locale since Qt set it: a Russian one would write
// "4,25", which no spreadsheet reads.
class CNumbers
{
public:
    CNumbers() : m_before(uselocale(cLocale())) {}
    ~CNumbers() { uselocale(m_before); }
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;

private:
    static locale_t cLocale()
    {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        return c;
    }
    locale_t m_before;
};

// The characters of the longest line of UTF-8 text, as a column's width
// counts them.
int longestLine(std::string_view text)
{
    int longest = 0;
    int line = 0;
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            line = 0;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            longest = std::max(longest, ++line);
        }
    }
    return longest;
}

// A number as the report writes it: digits, a minus in front, a full stop
// between. Nothing for any other text, which stays text.
std::optional<double> plainNumber(std::string_view text)
{
    const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty() || digits.front() == '.' || digits.back() == '.' ||
        std::count(digits.begin(), digits.end(), '.') > 1 ||
        !std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// How a date cell is shown, by what it holds.
enum class DateShape
{
    Day,
    Minutes,
    Seconds,
};

struct DateCell
{
    lxw_datetime when;
    DateShape shape;
};

// The shown texts of the shapes, which give a date column its width.
constexpr int shownLength(DateShape shape)
{
    return shape == DateShape::Day ? 10 : shape == DateShape::Minutes ? 16 : 19;
}

std::optional<DateCell> dayCell(const QDate& day)
{
    // Spreadsheets count days from 1900; an earlier date stays text.
    if (!day.isValid() || day.year() < 1900 || day.year() > 9999)
        return std::nullopt;
    return DateCell{{day.year(), day.month(), day.day(), 0, 0, 0.0}, DateShape::Day};
}

// A date-time as the windows show it, read back by the same conversion.
std::optional<DateCell> shownDateTime(std::string_view text)
{
    engine::Value value;
    try {
        value = data::parseText(QString::fromUtf8(text.data(), qsizetype(text.size())),
                                engine::FieldKind::DateTime);
    } catch (const engine::EngineError&) {
        return std::nullopt; // no date-time: written as the text it is
    }
    if (!value.isDateTime())
        return std::nullopt;
    const engine::CivilTime civil = engine::civilFromSeconds(value.toDateTime());
    auto cell = dayCell(QDate(civil.year, int(civil.month), int(civil.day)));
    if (!cell)
        return std::nullopt;
    const int second = int(civil.secondOfDay);
    cell->when.hour = second / 3600;
    cell->when.min = second / 60 % 60;
    cell->when.sec = second % 60;
    if (second != 0)
        cell->shape = second % 60 != 0 ? DateShape::Seconds : DateShape::Minutes;
    return cell;
}

// Text typed into a date's field: a date when it is one in the form shown.
std::optional<DateCell> typedDate(std::string_view text)
{
    if (text.size() != 10)
        return std::nullopt;
    return dayCell(
        QDate::fromString(QString::fromLatin1(text.data(), 10), QStringLiteral("dd.MM.yyyy")));
}

} // namespace

struct XlsxWriter::Book
{
    QIODevice& device;
    QTemporaryFile file;
    lxw_workbook* workbook = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* bold = nullptr;
    lxw_format* dates[3] = {}; // by DateShape
    std::vector<int> widths;   // characters, by column
    lxw_row_t rows = 0;        // written, titles included
    std::string cell;          // the cell being written, ended by a zero

    explicit Book(QIODevice& out) : device(out) {}

    [[noreturn]] static void fail(const QString& what, lxw_error error)
    {
        throw engine::EngineError(
            QStringLiteral("%1: %2").arg(what, QString::fromUtf8(lxw_strerror(error))));
    }

    void widen(std::size_t column, int characters)
    {
        if (widths.size() <= column)
            widths.resize(column + 1, 0);
        widths[column] = std::max(widths[column], characters);
    }

    void check(lxw_error error, std::size_t column)
    {
        if (error == LXW_NO_ERROR)
            return;
        if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
            throw engine::EngineError(
                QStringLiteral("Cannot write the workbook: the cell in row %1, column %2 holds "
                               "more than the %3 characters a spreadsheet's cell takes")
                    .arg(rows + 1)
                    .arg(column + 1)
                    .arg(kMaxCellCharacters));
        if (error == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)
            throw engine::EngineError(
                QStringLiteral("Cannot write the workbook: it has more rows or columns than a "
                               "spreadsheet's sheet takes (%1 rows, %2 columns)")
                    .arg(LXW_ROW_MAX)
                    .arg(LXW_COL_MAX));
        fail(QStringLiteral("Cannot write the workbook"), error);
    }

    void writeCell(std::size_t column, std::string_view text, CellKind kind)
    {
        if (text.empty())
            return;
        const auto col = lxw_col_t(std::min<std::size_t>(column, LXW_COL_MAX));
        std::optional<DateCell> date;
        if (kind == CellKind::DateTime)
            date = shownDateTime(text);
        else if (kind == CellKind::DateText)
            date = typedDate(text);
        if (date) {
            widen(column, shownLength(date->shape));
            check(worksheet_write_datetime(sheet, rows, col, &date->when, dates[int(date->shape)]),
                  column);
            return;
        }
        widen(column, longestLine(text));
        if (kind == CellKind::Number) {
            if (const auto number = plainNumber(text)) {
                check(worksheet_write_number(sheet, rows, col, *number, nullptr), column);
                return;
            }
        }
        cell.assign(text);
        check(worksheet_write_string(sheet, rows, col, cell.c_str(), nullptr), column);
    }
};

XlsxWriter::XlsxWriter(QIODevice& device, const QString& sheetName)
    : m_book(std::make_unique<Book>(device))
{
    const CNumbers numbers;
    Book& b = *m_book;
    b.file.setFileTemplate(QDir(QDir::tempPath()).filePath(QStringLiteral("velmora-XXXXXX.xlsx")));
    if (!b.file.open())
        throw engine::EngineError(
            QStringLiteral("Cannot make a temporary file for the workbook in '%1': %2")
                .arg(QDir::toNativeSeparators(QDir::tempPath()), b.file.errorString()));
    // The library writes the file by its name; it stays until the writer goes.
    b.file.close();
    const QByteArray name = QFile::encodeName(b.file.fileName());
    // Each row goes to the library's temporary file as soon as the next one
    // starts: a report of any length is never held whole.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    b.workbook = workbook_new_opt(name.constData(), &options);
    if (!b.workbook)
        throw engine::EngineError(QStringLiteral("Cannot start the workbook '%1'")
                                      .arg(QDir::toNativeSeparators(b.file.fileName())));
    const QByteArray sheet = XlsxWriter::sheetName(sheetName).toUtf8();
    b.sheet = workbook_add_worksheet(b.workbook, sheet.constData());
    if (!b.sheet)
        throw engine::EngineError(
            QStringLiteral("Cannot add the sheet '%1' to the workbook").arg(sheetName));
    b.bold = workbook_add_format(b.workbook);
    format_set_bold(b.bold);
    const char* const shapes[] = {"dd.mm.yyyy", "dd.mm.yyyy hh:mm", "dd.mm.yyyy hh:mm:ss"};
    for (int s = 0; s < 3; ++s) {
        b.dates[s] = workbook_add_format(b.workbook);
        format_set_num_format(b.dates[s], shapes[s]);
    }
}

XlsxWriter::~XlsxWriter()
{
    if (m_book->workbook) {
        const CNumbers numbers;
        lxw_workbook_free(m_book->workbook);
    }
}

void XlsxWriter::writeTitles(const QStringList& titles)
{
    Book& b = *m_book;
    if (!b.workbook || b.rows != 0)
        throw engine::EngineError(QStringLiteral("The workbook's titles come before its rows"));
    const CNumbers numbers;
    for (qsizetype c = 0; c < titles.size(); ++c) {
        b.cell = titles[c].toStdString();
        b.widen(std::size_t(c), longestLine(b.cell));
        b.check(worksheet_write_string(b.sheet, 0, lxw_col_t(c), b.cell.c_str(), b.bold),
                std::size_t(c));
    }
    // The titles stay in view over the rows.
    worksheet_freeze_panes(b.sheet, 1, 0);
    b.rows = 1;
}

void XlsxWriter::writeRow(std::span<const std::string_view> cells, std::span<const CellKind> kinds)
{
    Book& b = *m_book;
    if (!b.workbook)
        throw engine::EngineError(QStringLiteral("The workbook is already finished"));
    const CNumbers numbers;
    for (std::size_t c = 0; c < cells.size(); ++c)
        b.writeCell(c, cells[c], c < kinds.size() ? kinds[c] : CellKind::Text);
    ++b.rows;
}

void XlsxWriter::finish()
{
    Book& b = *m_book;
    if (!b.workbook)
        throw engine::EngineError(QStringLiteral("The workbook is already finished"));
    const CNumbers numbers;
    for (std::size_t c = 0; c < b.widths.size(); ++c)
        worksheet_set_column(b.sheet, lxw_col_t(c), lxw_col_t(c),
                             std::min(b.widths[c] + 2, kMaxColumnWidth), nullptr);
    if (!b.widths.empty() && b.rows > 0)
        worksheet_autofilter(b.sheet, 0, 0, b.rows - 1, lxw_col_t(b.widths.size() - 1));

    lxw_workbook* workbook = std::exchange(b.workbook, nullptr);
    const lxw_error closed = workbook_close(workbook); // frees it, whatever the outcome
    if (closed != LXW_NO_ERROR)
        Book::fail(QStringLiteral("Cannot write the workbook"), closed);

    QFile whole(b.file.fileName());
    if (!whole.open(QIODevice::ReadOnly))
        throw engine::EngineError(
            QStringLiteral("Cannot read the workbook back from '%1': %2")
                .arg(QDir::toNativeSeparators(whole.fileName()), whole.errorString()));
    QByteArray piece;
    while (!(piece = whole.read(1 << 16)).isEmpty()) {
        if (b.device.write(piece) != piece.size())
            throw engine::EngineError(
                QStringLiteral("Cannot write the file: %1").arg(b.device.errorString()));
    }
    if (whole.error() != QFileDevice::NoError)
        throw engine::EngineError(
            QStringLiteral("Cannot read the workbook back from '%1': %2")
                .arg(QDir::toNativeSeparators(whole.fileName()), whole.errorString()));
}

QString XlsxWriter::sheetName(const QString& title)
{
    QString name;
    for (const char32_t c : title.toUcs4()) {
        const bool forbidden =
            c < 0x20 || (c >= 0x7F && c < 0xA0) ||
            std::u32string_view(U"[]:*?/\\").find(c) != std::u32string_view::npos;
        name += forbidden ? QStringLiteral(" ") : QString::fromUcs4(&c, 1);
    }
    name = name.simplified();
    auto trim = [&name] {
        while (name.startsWith(u'\'') || name.startsWith(u' '))
            name.remove(0, 1);
        while (name.endsWith(u'\'') || name.endsWith(u' '))
            name.chop(1);
    };
    trim();
    // At most 31 characters, a character being what the name's code points are.
    const QList<uint> points = name.toUcs4();
    if (points.size() > 31) {
        name = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 31);
        trim();
    }
    return name.isEmpty() ? QStringLiteral("Лист1") : name;
}

} // namespace reports
