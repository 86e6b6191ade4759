#include "ReportPages.h"

#include "EngineError.h"
#include "Report.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <numeric>

namespace {

constexpr double kPadX = 10;      // inside a cell, left and right
constexpr double kPadY = 5;       // inside a cell, above and below
constexpr double kBlockGap = 24;  // above a heading that follows a table
constexpr double kHeaderGap = 28; // below the page's title lines
constexpr int kMaxLines = 12;     // a cell shows at most this many lines
// Dots in a millimetre: 300 / 25.4 is about 11.81.
constexpr double kMm = ReportPages::kDotsPerInch / 25.4;

const QColor kRuleColour(0x9a, 0x9a, 0x9a);
const QColor kHeaderFill(0xe6, 0xe6, 0xe6);
const QColor kQuietColour(0x55, 0x55, 0x55);
const QColor kNoteColour(0x9c, 0x1c, 0x1c);

// The program's font when it has a bold face of its own, else a common one
// that has: a bold face made up from the regular one smears on paper.
QString reportFamily()
{
    // Worked out once, at the first call; a later change of the application's font has no effect
    // on reports.
    static const QString family = [] {
        auto hasBold = [](const QString& f) {
            // A substring test over all style names, so "Bold Italic" or "SemiBold" counts as
            // well.
            return QFontDatabase::styles(f).join(u' ').contains(u"Bold", Qt::CaseInsensitive);
        };
        const QString own = QGuiApplication::font().family();
        if (hasBold(own))
            return own;
        for (const char* other : {"DejaVu Sans", "Liberation Sans", "Arial", "Noto Sans"}) {
            const QString f = QString::fromLatin1(other);
            if (QFontDatabase::hasFamily(f) && hasBold(f))
                return f;
        }
        return own;
    }();
    return family;
}

// Cell text with its line breaks as the text layout takes them.
QString cellText(std::string_view utf8)
{
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    if (text.contains(u'\r') || text.contains(u'\n')) {
        // The pair goes first: with the single characters replaced first, "a\r\nb" would get two
        // line breaks instead of one.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        text.replace(u'\n', QChar::LineSeparator);
    }
    return text;
}

// The text laid out in lines of `width`, at most kMaxLines of them.
void layOut(QTextLayout& layout, double width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    // createLine() gives an invalid line once the text is used up. Text beyond the last allowed
    // line is not laid out, so it is neither measured nor drawn.
    for (int n = 0; n < kMaxLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

} // namespace

ReportPages::Face::Face(double points, bool bold, bool italic)
    : font(reportFamily()), metrics(font), lineHeight(0)
{
    // The size is set in pixels, so the resolution of the device painted on does not scale the
    // text a second time. 9 points are 9 * 300 / 72 = 37.5 dots, rounded to 38.
    font.setPixelSize(int(points * kDotsPerInch / 72 + 0.5));
    font.setBold(bold);
    font.setItalic(italic);
    // Unhinted glyphs have the same advances on the screen, in a PDF and on a
    // printer, so a page breaks its lines the same way wherever it is drawn.
    font.setHintingPreference(QFont::PreferNoHinting);
    // Measured again now that the font is final; the metrics made in the initialiser list belong
    // to the font before its size and weight were set.
    metrics = QFontMetricsF(font);
    lineHeight = metrics.height();
}

bool ReportPages::Face::isOneLine(const QString& text, double width) const
{
    // A line break makes several lines however short the text is, and the widths below would not
    // show it.
    if (text.contains(QChar::LineSeparator))
        return false;
    // Shaping a text is most of the time a layout takes; most cells are short
    // and need none. Kerning only brings characters closer.
    double sum = 0;
    for (const QChar c : text) {
        auto it = advances.constFind(c.unicode());
        if (it == advances.constEnd())
            it = advances.insert(c.unicode(), metrics.horizontalAdvance(c));
        sum += *it;
    }
    // The whole text is measured only when the sum is too wide: with a width of 400, a sum of 410
    // still passes if kerning brings the text down to 398.
    return sum <= width || metrics.horizontalAdvance(text) <= width;
}

double ReportPages::Face::textHeight(const QString& text, double width) const
{
    // An empty text counts as one line, so a row of empty cells keeps its height.
    if (text.isEmpty() || isOneLine(text, width))
        return lineHeight;
    // paint() wraps with the same layOut() and makes the same isOneLine() choice, so the height
    // reserved here is the height drawn there.
    QTextLayout layout(text, font);
    layOut(layout, width);
    return std::max(layout.boundingRect().height(), lineHeight);
}

// A block as read from the report, its cells as text.
struct ReportPages::Block
{
    int index = -1;
    // Set by the sink's begin(); a block for which the report never calls it stays false and takes
    // no room on the page.
    bool exists = false;
    int table = 0;
    QString heading;
    std::vector<QStringList> rows;
};

// One thing drawn on a page.
struct ReportPages::Op
{
    enum Kind
    {
        Text,
        Fill,
        Frame
    };
    Kind kind;
    QRectF rect;
    QString text;
    // Points at one of the Face members of ReportPages, so ops may not outlive it; null for fills
    // and frames.
    const Face* face = nullptr;
    QColor colour;
    Qt::Alignment align = Qt::AlignLeft;
};

ReportPages::ReportPages(reports::Report& report, QSizeF area, QString note, QStringList group,
                         QDateTime made)
    : m_report(report), m_area(area), m_note(std::move(note)), m_group(std::move(group)),
      m_made(std::move(made)), m_title(13, true), m_heading(10.5, true), m_body(9), m_bold(9, true),
      m_small(8), m_noteFace(9, false, true)
{
    m_starts.push_back({0, 0});
}

// Defined here because the unique_ptr needs Block complete to delete it, and the header only
// declares it.
ReportPages::~ReportPages() = default;

QSizeF ReportPages::a4(bool landscape)
{
    const QSizeF portrait(210 * kMm, 297 * kMm);
    return landscape ? portrait.transposed() : portrait;
}

double ReportPages::a4Margin()
{
    return 15 * kMm;
}

bool ReportPages::hasPage(int index)
{
    if (index < 0)
        return false;
    // The last entry is the start of a page not yet laid out, and laying that page out gives the
    // entry after it. For index 2 on a fresh object, pages 0 and 1 are laid out and page 2 is then
    // known from its start alone. A read that throws adds no entry, so the next call tries the
    // same page again.
    while (!m_complete && int(m_starts.size()) <= index) {
        const int last = int(m_starts.size()) - 1;
        const Position next = layoutPage(last, m_starts.back(), nullptr);
        m_starts.push_back(next);
        if (next.block >= m_report.blockCount())
            m_complete = true;
    }
    return index < knownPages();
}

int ReportPages::pageCount()
{
    // The index asked for is one past the last known start, so each call lays out exactly one more
    // page.
    while (!m_complete)
        hasPage(int(m_starts.size()));
    return knownPages();
}

// The returned reference holds until a block with another index is asked for, which replaces the
// cache.
const ReportPages::Block& ReportPages::block(int index)
{
    if (m_cached && m_cached->index == index)
        return *m_cached;

    class Sink : public reports::BlockSink
    {
    public:
        explicit Sink(Block& block) : m_block(block) {}
        void begin(int table, const QString& heading, reports::Cells) override
        {
            m_block.exists = true;
            m_block.table = table;
            m_block.heading = heading;
        }
        void row(reports::Cells cells) override
        {
            QStringList row;
            row.reserve(qsizetype(cells.size()));
            for (const std::string_view cell : cells)
                row << cellText(cell);
            m_block.rows.push_back(std::move(row));
        }

    private:
        Block& m_block;
    };

    // Read into a new object, so a read that throws leaves the cached block whole.
    auto fresh = std::make_unique<Block>();
    Sink sink(*fresh);
    m_report.readBlock(index, sink);
    fresh->index = index;
    m_cached = std::move(fresh);
    return *m_cached;
}

ReportPages::Position ReportPages::layoutPage(int index, Position start, std::vector<Op>* ops)
{
    const double width = m_area.width();
    auto add = [&](Op op) {
        if (ops)
            ops->push_back(std::move(op));
    };
    auto text = [&](QRectF rect, const QString& s, const Face& face, QColor colour = Qt::black,
                    Qt::Alignment align = Qt::AlignLeft) {
        add({Op::Text, rect, s, &face, colour, align});
    };

    // The title lines.
    double y = 0;
    const double titleHeight = m_title.textHeight(m_report.title(), width);
    text({0, y, width, titleHeight}, m_report.title(), m_title);
    y += titleHeight;
    if (index == 0) {
        for (const QString& line : m_group) {
            const double h = m_body.textHeight(line, width);
            text({0, y + 6, width, h}, line, m_body);
            y += 6 + h;
        }
        const QString made = QStringLiteral("Составлен ") +
                             QLocale().toString(m_made, QStringLiteral("dd.MM.yyyy HH:mm"));
        const double h = m_small.lineHeight;
        text({0, y + 6, width, h}, made, m_small, kQuietColour);
        y += 6 + h;
        if (!m_note.isEmpty()) {
            const double noteHeight = m_noteFace.textHeight(m_note, width);
            text({0, y + 6, width, noteHeight}, m_note, m_noteFace, kNoteColour);
            y += 6 + noteHeight;
        }
    }
    y += kHeaderGap;

    // The page number at the foot.
    const double footHeight = m_small.lineHeight;
    // Only a count laid out to the end is known; the foot takes the same
    // height either way, so the pages break alike before and after.
    const QString number =
        m_complete ? QStringLiteral("Страница %1 из %2").arg(index + 1).arg(knownPages())
                   : QStringLiteral("Страница %1").arg(index + 1);
    text({0, m_area.height() - footHeight, width, footHeight}, number, m_small, kQuietColour,
         Qt::AlignHCenter);
    const double bottom = m_area.height() - footHeight - kHeaderGap;

    const std::vector<reports::Table>& tables = m_report.tables();
    auto columnWidths = [&](const reports::Table& table) {
        const double total = std::accumulate(table.widths.begin(), table.widths.end(), 0.0);
        std::vector<double> w;
        for (const int share : table.widths)
            w.push_back(width * share / total);
        return w;
    };
    auto rowHeight = [&](const QStringList& cells, const std::vector<double>& w, const Face& face) {
        double h = face.lineHeight;
        for (qsizetype c = 0; c < cells.size() && size_t(c) < w.size(); ++c)
            h = std::max(h, face.textHeight(cells[c], w[size_t(c)] - 2 * kPadX));
        return h + 2 * kPadY;
    };
    auto drawRow = [&](const QStringList& cells, const std::vector<double>& w, const Face& face,
                       double height, bool header) {
        double x = 0;
        for (size_t c = 0; c < w.size(); ++c) {
            const QRectF cell(x, y, w[c], height);
            if (header)
                add({Op::Fill, cell, QString(), nullptr, kHeaderFill});
            add({Op::Frame, cell, QString(), nullptr, kRuleColour});
            if (qsizetype(c) < cells.size())
                text(cell.adjusted(kPadX, kPadY, -kPadX, -kPadY), cells[qsizetype(c)], face);
            x += w[c];
        }
        y += height;
    };

    bool placed = false;  // anything below the title lines yet
    int headerTable = -1; // whose column titles stand above the rows now
    // What does not fit on a page that is still empty fits on no page: left
    // for the next one, the report would never move on; drawn past the foot,
    // it would be cut off the paper. So every page moves the report on by a
    // row or an empty block at least, or the paper is too small for it.
    auto fits = [&](double h) {
        if (y + h <= bottom)
            return true;
        if (placed)
            return false;
        throw engine::EngineError(
            QStringLiteral("The paper is too small for the report: a page does not hold one row"));
    };

    Position pos = start;
    const int count = m_report.blockCount();
    while (pos.block < count) {
        const Block& b = block(pos.block);
        if (!b.exists) {
            pos = {pos.block + 1, 0};
            continue;
        }
        if (pos.row == 0 && placed && m_report.startsPage(pos.block))
            break;
        const reports::Table& table = tables[size_t(b.table)];
        const std::vector<double> w = columnWidths(table);
        const double headingHeight =
            b.heading.isEmpty() ? 0 : m_heading.textHeight(b.heading, width) + 8;

        if (pos.row == 0) {
            double need = headingHeight + (placed && !b.heading.isEmpty() ? kBlockGap : 0);
            if (b.rows.empty())
                need += m_noteFace.textHeight(table.emptyText, width) + 2 * kPadY;
            else
                need += rowHeight(table.titles, w, m_bold) + rowHeight(b.rows[0], w, m_body);
            if (!fits(need))
                break;
            if (!b.heading.isEmpty()) {
                if (placed)
                    y += kBlockGap;
                text({0, y, width, headingHeight}, b.heading, m_heading);
                y += headingHeight;
                headerTable = -1;
            }
            if (b.rows.empty()) {
                const double h = m_noteFace.textHeight(table.emptyText, width);
                text({kPadX, y + kPadY, width - kPadX, h}, table.emptyText, m_noteFace,
                     kQuietColour);
                y += h + 2 * kPadY;
                placed = true;
                pos = {pos.block + 1, 0};
                continue;
            }
        } else if (!placed && !b.heading.isEmpty()) {
            const QString continued = b.heading + QStringLiteral(" (продолжение)");
            const double h = m_heading.textHeight(continued, width) + 8;
            text({0, y, width, h}, continued, m_heading);
            y += h;
        }

        for (int r = pos.row; r < int(b.rows.size()); ++r) {
            const double h = rowHeight(b.rows[size_t(r)], w, m_body);
            const double titles = headerTable == b.table ? 0 : rowHeight(table.titles, w, m_bold);
            if (!fits(titles + h))
                return {pos.block, r};
            if (titles > 0) {
                drawRow(table.titles, w, m_bold, titles, true);
                headerTable = b.table;
            }
            drawRow(b.rows[size_t(r)], w, m_body, h, false);
            placed = true;
        }
        pos = {pos.block + 1, 0};
    }
    if (index == 0 && !placed && pos.block >= count) {
        const double h = m_noteFace.lineHeight;
        text({0, y, width, h}, QStringLiteral("Нет данных для отчёта"), m_noteFace, kQuietColour);
    }
    return pos;
}

void ReportPages::paint(QPainter& painter, int index)
{
    Q_ASSERT(index >= 0 && index < knownPages());
    std::vector<Op> ops;
    // This may read the report again and throw, so it comes before save() and leaves the painter's
    // state untouched.
    layoutPage(index, m_starts[size_t(index)], &ops);
    painter.save();
    for (const Op& op : ops) {
        switch (op.kind) {
        case Op::Fill:
            painter.fillRect(op.rect, op.colour);
            break;
        case Op::Frame:
            painter.setPen(QPen(op.colour, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(op.rect);
            break;
        case Op::Text: {
            painter.setPen(op.colour);
            painter.setFont(op.face->font);
            if (op.face->isOneLine(op.text, op.rect.width())) {
                painter.drawText(op.rect, int(op.align | Qt::AlignTop | Qt::TextSingleLine),
                                 op.text);
                break;
            }
            painter.save();
            // Keeps wrapped text inside its rectangle; the inner save and restore limit the clip
            // to this op.
            painter.setClipRect(op.rect);
            QTextLayout layout(op.text, op.face->font);
            layOut(layout, op.rect.width());
            layout.draw(&painter, op.rect.topLeft());
            painter.restore();
            break;
        }
        }
    }
    painter.restore();
}
