/*
 * Has the style draw a header section without text over the whole widget, so it matches the
 * current style.
 */
#include "GridTitleCorner.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace controls {

void GridTitleCorner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionHeader option;
    option.initFrom(this);
    option.rect = rect();
    option.position = QStyleOptionHeader::Beginning;
    style()->drawControl(QStyle::CE_Header, &option, &p, this);
}

} // namespace controls
