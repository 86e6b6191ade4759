#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QSizeF>

class ReportPages;

// Shows one page of a report at a time, as wide as the view allows, on a grey
// ground, scrolling up and down when the page is taller than the view. The
// page is drawn when it is shown and again when the view's width changes;
// pages are laid out as they are first shown (ReportPages).
//
// Page Up and Page Down, and Home and End with Ctrl, move between pages.
// Showing a page reads the report; what the read raises is raised to the
// caller (or, for a resize, shown in the error box), and the view keeps the
// page it had.
class ReportPreview : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit ReportPreview(QWidget* parent = nullptr);
    ~ReportPreview() override;

    // Shows page 0 of `pages` (null: nothing, with the hint text), on paper of
    // `paper` dots with `margin` dots around the printable area. The pages
    // are not owned and must outlive their showing here.
    void setPages(ReportPages* pages, QSizeF paper = QSizeF(), double margin = 0);
    ReportPages* pages() const { return m_pages; }

    int page() const { return m_page; }
    // Shows page `index` if the report has it; returns whether it does.
    bool showPage(int index);

    // What the empty view says.
    void setHint(const QString& hint);

    // The page as last drawn, at the view's scale (for tests).
    const QImage& image() const { return m_image; }

signals:
    void pageChanged(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void render();
    void updateScrollBars();

    ReportPages* m_pages = nullptr;
    QSizeF m_paper;
    double m_margin = 0;
    int m_page = 0;
    QImage m_image;
    QString m_hint;
};
