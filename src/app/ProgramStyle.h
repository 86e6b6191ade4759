#pragma once

#include <QProxyStyle>

// The application's style: the platform's own, except that the left and
// right arrows (the calendar's month buttons) are drawn by the style instead
// of being looked up in the desktop's icon theme. Looking them up reads the
// theme's whole index and several image files the first time, which was a
// tenth of the program's start.
class ProgramStyle : public QProxyStyle
{
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
