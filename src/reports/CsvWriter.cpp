#include "CsvWriter.h"

#include "EngineError.h"

#include <QIODevice>

#include <vector>

namespace reports {

namespace {

constexpr std::size_t kFlushSize = 1 << 16;

// Whether a spreadsheet could read the cell as a formula.
bool looksLikeFormula(std::string_view cell)
{
    if (cell.empty())
        return false;
    const char first = cell.front();
    if (first == '=' || first == '@' || first == '\t' || first == '\r')
        return true;
    if (first != '+' && first != '-')
        return false;
    // A number, a phone number or a lone dash is arithmetic at worst; a
    // letter or a reference character may call a function or a cell.
    for (const char c : cell.substr(1))
        if (!(c >= '0' && c <= '9') && c != ' ' && c != '(' && c != ')' && c != '-' && c != '.' &&
            c != ',')
            return true;
    return false;
}

bool needsQuotes(std::string_view cell)
{
    if (cell.empty())
        return false;
    if (cell.front() == ' ' || cell.back() == ' ')
        return true;
    // A semicolon too: a spreadsheet set to the Russian list separator
    // splits cells at it.
    return cell.find_first_of(",;\"\r\n") != std::string_view::npos;
}

} // namespace

CsvWriter::CsvWriter(QIODevice& device) : m_device(device)
{
    // A row is added whole before the size is checked, so the extra 4096 bytes take the overshoot
    // of ordinary rows without a reallocation.
    m_buffer.reserve(kFlushSize + 4096);
    m_buffer += "\xEF\xBB\xBF";
}

CsvWriter::~CsvWriter()
{
    // Written directly, as flush() can throw and an exception leaving a destructor ends the
    // program.
    if (!m_buffer.empty())
        m_device.write(m_buffer.data(), qint64(m_buffer.size()));
}

void CsvWriter::appendCell(std::string_view cell)
{
    const bool guard = looksLikeFormula(cell);
    if (!guard && !needsQuotes(cell)) {
        m_buffer.append(cell);
        return;
    }
    // A guarded cell is quoted as well, with the apostrophe inside the quotes: =1+"a" becomes
    // "'=1+""a""".
    m_buffer += '"';
    if (guard)
        m_buffer += '\'';
    for (const char c : cell) {
        if (c == '"')
            m_buffer += '"';
        m_buffer += c;
    }
    m_buffer += '"';
}

void CsvWriter::writeTitles(const QStringList& titles)
{
    std::vector<std::string> text;
    text.reserve(size_t(titles.size()));
    for (const QString& t : titles)
        text.push_back(t.toStdString());
    // The views point into text, so they are made only once it is full.
    std::vector<std::string_view> cells(text.begin(), text.end());
    writeRow(cells);
}

void CsvWriter::writeRow(std::span<const std::string_view> cells)
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            m_buffer += ',';
        appendCell(cells[i]);
    }
    m_buffer += "\r\n";
    if (m_buffer.size() >= kFlushSize)
        flush();
}

void CsvWriter::flush()
{
    if (m_buffer.empty())
        return;
    const qint64 written = m_device.write(m_buffer.data(), qint64(m_buffer.size()));
    // A short write counts as a failure too, since the rest of the buffer would be missing from
    // the output.
    if (written != qint64(m_buffer.size())) {
        const QString reason = m_device.errorString();
        m_buffer.clear(); // reported once; the destructor does not try again
        throw engine::EngineError(QStringLiteral("Cannot write the file: %1").arg(reason));
    }
    m_buffer.clear();
}

} // namespace reports
