#pragma once

#include <QLineEdit>

class QToolButton;

namespace controls {

// The cell editor of a data grid: a frameless edit box over the current cell,
// with a drop-down button at its right for lookup columns. What it may do with
// keys is the grid's business (it filters the editor's events).
class GridEditor : public QLineEdit
{
    Q_OBJECT

public:
    explicit GridEditor(QWidget* parent = nullptr);

    void setDropDownVisible(bool visible);
    bool isDropDownVisible() const { return m_dropDownVisible; }
    QToolButton* dropDownButton() const { return m_button; }

signals:
    void dropDownClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeButton();

    QToolButton* m_button;
    bool m_dropDownVisible = false;
};

} // namespace controls
