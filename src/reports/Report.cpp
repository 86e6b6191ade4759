#include "Report.h"

#include "DateTimeCodec.h"

#include <cstdio>
#include <string>

namespace reports {

void Report::prepare(engine::RowReader& reader)
{
    m_reader = &reader;
    m_blockCount = 0;
    m_narrowedTo.clear();
    m_blockCount = prepareBlocks(reader);
}

std::string Report::dateText(std::string_view stored)
{
    const auto seconds = engine::parseStoredDateTime(stored);
    if (!seconds)
        return std::string(stored);
    // Paper is read by the school, whatever the tutor's own settings: the
    // Russian form, minutes being all a time on a report needs.
    const engine::CivilTime civil = engine::civilFromSeconds(*seconds);
    char text[32];
    int length =
        std::snprintf(text, sizeof text, "%02u.%02u.%04d", civil.day, civil.month, civil.year);
    if (civil.secondOfDay != 0)
        length += std::snprintf(text + length, sizeof text - std::size_t(length), " %02u:%02u",
                                civil.secondOfDay / 3600, civil.secondOfDay / 60 % 60);
    return std::string(text, std::size_t(length));
}

QString Report::heading(const QStringList& parts, const QString& separator)
{
    QStringList shown;
    for (const QString& part : parts)
        if (!part.isEmpty())
            shown << part;
    return shown.isEmpty() ? QStringLiteral("—") : shown.join(separator);
}

void Report::writeTable(TableWriter& out)
{
    // Rows of the first table; reports that mix tables write their own.
    const QStringList titles = groupTitles();
    out.writeTitles(titles + tables().front().titles);
    std::vector<CellKind> kinds = groupKinds();
    kinds.resize(std::size_t(titles.size()), CellKind::Text);
    kinds.insert(kinds.end(), tables().front().kinds.begin(), tables().front().kinds.end());

    class Sink : public BlockSink
    {
    public:
        Sink(TableWriter& out, std::span<const CellKind> kinds, std::size_t columns)
            : m_out(out), m_kinds(kinds), m_columns(columns)
        {
            m_cells.reserve(m_columns);
        }
        void begin(int, const QString&, Cells group) override
        {
            // The cells point into the reader's row only during this call.
            m_groupText.assign(group.begin(), group.end());
            m_group.assign(m_groupText.begin(), m_groupText.end());
            m_rows = 0;
        }
        void row(Cells cells) override
        {
            m_cells = m_group;
            m_cells.insert(m_cells.end(), cells.begin(), cells.end());
            m_out.writeRow(m_cells, m_kinds);
            ++m_rows;
        }
        // A group without rows still makes a line, its other cells empty, so
        // that a section nobody attends is in the file.
        void end()
        {
            if (m_rows == 0 && !m_group.empty()) {
                m_cells = m_group;
                m_cells.resize(m_columns);
                m_out.writeRow(m_cells, m_kinds);
            }
            m_group.clear();
            m_rows = 0;
        }

    private:
        TableWriter& m_out;
        std::span<const CellKind> m_kinds;
        std::size_t m_columns;
        std::vector<std::string> m_groupText;
        std::vector<std::string_view> m_group;
        std::vector<std::string_view> m_cells;
        int m_rows = 0;
    } sink(out, kinds, std::size_t(titles.size() + tables().front().titles.size()));

    for (int b = 0; b < blockCount(); ++b) {
        readBlock(b, sink);
        sink.end();
    }
}

} // namespace reports
