/*
 * Keeps the current page as a finished image and shows it in a scroll area. render() draws the
 * page to the width of the viewport, and paintEvent() only copies the image at the scroll offset,
 * so scrolling and repainting do not read the report. A new image is made by setPages(),
 * showPage() and a resize.
 */
#include "ReportPreview.h"

#include "Guard.h"
#include "ReportPages.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

constexpr int kGround = 12; // pixels of grey around the page

}

ReportPreview::ReportPreview(QWidget* parent) : QAbstractScrollArea(parent)
{
    // Lets the view take the keyboard by click or Tab, which the page keys need.
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::setPages(ReportPages* pages, QSizeF paper, double margin)
{
    m_pages = pages;
    m_paper = paper;
    m_margin = margin;
    m_page = 0;
    // Dropped before drawing, so no page of the former report remains if render() throws.
    m_image = QImage();
    render();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    emit pageChanged(m_page);
}

bool ReportPreview::showPage(int index)
{
    if (!m_pages || !m_pages->hasPage(index))
        return false;
    const int before = m_page;
    m_page = index;
    try {
        render();
    } catch (...) {
        // render() replaces the image only when the new one is finished, so with the number put
        // back, page and image still agree.
        m_page = before;
        throw;
    }
    verticalScrollBar()->setValue(0);
    viewport()->update();
    emit pageChanged(m_page);
    return true;
}

void ReportPreview::setHint(const QString& hint)
{
    m_hint = hint;
    viewport()->update();
}

void ReportPreview::render()
{
    if (!m_pages || m_paper.isEmpty()) {
        m_image = QImage();
        updateScrollBars();
        return;
    }
    // A viewport 824 pixels wide leaves 800 for the page, which for paper of 2480 dots is a scale
    // of about 0.32. The lower limit keeps the scale positive when the view is narrower than its
    // grey border.
    const double scale =
        std::max(0.05, double(viewport()->width() - 2 * kGround) / m_paper.width());
    const qreal ratio = devicePixelRatioF();
    // The image has device pixels, 1600 across for a page 800 wide at a ratio of 2; with the ratio
    // set on it, the painter below still works in the view's units.
    QImage image((m_paper * scale * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is moved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(scale, scale);
        // Comes after the scaling, so the margin is given in dots.
        painter.translate(m_margin, m_margin);
        m_pages->paint(painter, m_page);
    }
    m_image = std::move(image);
    updateScrollBars();
}

void ReportPreview::updateScrollBars()
{
    const int height =
        m_image.isNull() ? 0 : int(m_image.height() / m_image.devicePixelRatio()) + 2 * kGround;
    QScrollBar* bar = verticalScrollBar();
    // A page 1131 high takes 1155 with the grey above and below; in a view 600 high the bar runs
    // from 0 to 555.
    bar->setRange(0, std::max(0, height - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(20);
}

void ReportPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    if (m_image.isNull()) {
        painter.setPen(palette().color(QPalette::BrightText));
        painter.drawText(viewport()->rect().adjusted(kGround, kGround, -kGround, -kGround),
                         Qt::AlignCenter | Qt::TextWordWrap, m_hint);
        return;
    }
    const QPoint at(kGround, kGround - verticalScrollBar()->value());
    const QSize size = (QSizeF(m_image.size()) / m_image.devicePixelRatio()).toSize();
    // The shadow is drawn first, so the page covers all but its right and lower edge.
    painter.fillRect(QRect(at + QPoint(3, 3), size), QColor(0, 0, 0, 90));
    painter.drawImage(at, m_image);
}

void ReportPreview::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Qt does not support exceptions leaving an event handler.
    controls::guarded([this] { render(); });
}

void ReportPreview::scrollContentsBy(int, int)
{
    viewport()->update();
}

void ReportPreview::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    int target = -1;
    switch (event->key()) {
    case Qt::Key_PageUp:
        target = m_page - 1;
        break;
    case Qt::Key_PageDown:
        target = m_page + 1;
        break;
    case Qt::Key_Home:
        target = ctrl ? 0 : -1;
        break;
    case Qt::Key_End:
        target = ctrl && m_pages ? m_pages->pageCount() - 1 : -1;
        break;
    default:
        break;
    }
    // Page Up on the first page, and Home or End without Ctrl, also come here as -1 and go to the
    // base class.
    if (target < 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Past the last page showPage() returns false and the view stays as it is.
    controls::guarded([&] { showPage(target); });
}
