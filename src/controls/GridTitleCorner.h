#pragma once

#include <QWidget>

namespace controls {

// The title cell above a data grid's indicator column: an empty header
// section, drawn by the style as the first of the title row.
class GridTitleCorner : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace controls
