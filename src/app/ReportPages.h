#pragma once

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QPainter;

namespace reports {
class Report;
}

// The pages of a prepared report, laid out when they are first asked for, so
// that the first page of a report of any size is ready after reading only what
// it shows. Lengths are in dots of 1/300 inch; a caller painting on another
// device scales its painter (see paint()).
//
// Every page has the report's title at the top and its number at the bottom:
// "Страница N из M" once every page is laid out (as they are before a PDF is
// written or a report printed), "Страница N" while the count is not yet known
// (a preview going page by page). The first page also carries, when given,
// the group's lines (the group, its tutor, the school, the school year) under
// the title, says when the report was made and, when given, a note (rows left
// unsaved in the windows). Tables repeat their column titles at the
// top of every page they continue on, and a block's heading is repeated there
// with "(продолжение)". Cell text wraps at word boundaries, or anywhere in a
// word longer than its column.
//
// A block the report says starts a page (Report::startsPage) begins a new one.
// A block longer than a page goes on over as many pages as it takes; every
// page holds a row or an empty block at least. A page too small for that
// (the title lines, a heading, the column titles and one row) raises
// engine::EngineError when it is laid out, rather than cut what does not fit
// off the paper.
//
// The report is read through the reader it was prepared with; reads raise
// engine::EngineError, leaving the pages laid out so far as they were.
class ReportPages
{
public:
    static constexpr double kDotsPerInch = 300;

    // `report` is prepared and outlives the pages. `area` is the printable
    // part of a page, in dots.
    ReportPages(reports::Report& report, QSizeF area, QString note = QString(),
                QStringList group = QStringList(), QDateTime made = QDateTime::currentDateTime());
    ~ReportPages();
    ReportPages(const ReportPages&) = delete;
    ReportPages& operator=(const ReportPages&) = delete;

    QSizeF area() const { return m_area; }

    // Whether page `index` (from 0) exists; lays out the pages up to it.
    bool hasPage(int index);
    // The pages known to exist so far (those laid out, and the one after the
    // last of them), and whether they are all there are.
    int knownPages() const { return int(m_starts.size()) - (m_complete ? 1 : 0); }
    bool isComplete() const { return m_complete; }
    // Lays out every page; returns how many there are (at least 1).
    int pageCount();

    // Paints page `index`, which must exist, with its top left corner of the
    // printable area at the painter's origin, in dots: a painter on a device
    // of another resolution is scaled by its dots per inch over kDotsPerInch
    // first.
    void paint(QPainter& painter, int index);

    // The A4 page and the margins the window's preview and the PDF export
    // use, in dots.
    static QSizeF a4(bool landscape);
    static double a4Margin();

private:
    struct Position
    {
        int block = 0;
        int row = 0;
    };
    struct Block;
    struct Op;

    // A font with what laying out needs of it measured once: the metrics, and
    // each character's advance as it is first met.
    struct Face
    {
        Face(double points, bool bold = false, bool italic = false);
        // Whether `text` stays on one line of `width`, known without shaping
        // the text when the advances of its characters add up to less.
        bool isOneLine(const QString& text, double width) const;
        // The height of `text` laid out in lines of `width`.
        double textHeight(const QString& text, double width) const;

        QFont font;
        QFontMetricsF metrics;
        double lineHeight;
        mutable QHash<char16_t, double> advances;
    };

    // Lays out the page starting at `start`; fills `ops` when given. Returns
    // where the next page starts.
    Position layoutPage(int index, Position start, std::vector<Op>* ops);
    const Block& block(int index);

    reports::Report& m_report;
    QSizeF m_area;
    QString m_note;
    QStringList m_group;
    QDateTime m_made;
    Face m_title, m_heading, m_body, m_bold, m_small, m_noteFace;

    // Where each page laid out so far starts; with m_complete, the last entry
    // is the end of the report.
    std::vector<Position> m_starts;
    bool m_complete = false;
    std::unique_ptr<Block> m_cached;
};
