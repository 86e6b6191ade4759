/*
 * Draws the two arrow icons with the style's own primitives and passes any other standard icon on
 * to the proxied style.
 */
#include "ProgramStyle.h"

#include <QPainter>
#include <QPixmap>
#include <QStyleOption>

namespace {

QIcon drawnArrow(const QStyle& style, QStyle::PrimitiveElement arrow)
{
    QIcon icon;
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QStyleOption option;
        option.rect = pm.rect();
        option.palette.setCurrentColorGroup(mode == QIcon::Disabled ? QPalette::Disabled
                                                                    : QPalette::Active);
        // The disabled pixmap needs both the disabled colour group and a state without
        // State_Enabled, since a style may go by either.
        option.state = mode == QIcon::Disabled ? QStyle::State_None : QStyle::State_Enabled;
        QPainter painter(&pm);
        style.drawPrimitive(arrow, &option, &painter);
        // Painting ends before the icon takes the pixmap, so the pixmap is not shared while a
        // painter is active on it.
        painter.end();
        icon.addPixmap(pm, mode);
    }
    return icon;
}

} // namespace

QIcon ProgramStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                 const QWidget* widget) const
{
    switch (icon) {
    case SP_ArrowLeft:
        return drawnArrow(*this, PE_IndicatorArrowLeft);
    case SP_ArrowRight:
        return drawnArrow(*this, PE_IndicatorArrowRight);
    default:
        return QProxyStyle::standardIcon(icon, option, widget);
    }
}
