/*
 * Keeps a drop-down button at the right edge of a line edit and reserves text space for it,
 * redoing the layout whenever the editor is resized or the button is shown or hidden.
 */
#include "GridEditor.h"

#include <QToolButton>

namespace controls {

GridEditor::GridEditor(QWidget* parent) : QLineEdit(parent), m_button(new QToolButton(this))
{
    setFrame(false);
    m_button->setObjectName(QStringLiteral("dropDown"));
    m_button->setArrowType(Qt::DownArrow);
    // Clicking the button must not take the focus from the edit box.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::ArrowCursor);
    m_button->hide();
    connect(m_button, &QToolButton::clicked, this, &GridEditor::dropDownClicked);
}

void GridEditor::setDropDownVisible(bool visible)
{
    m_dropDownVisible = visible;
    m_button->setVisible(visible);
    placeButton();
}

void GridEditor::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    placeButton();
}

void GridEditor::placeButton()
{
    // At height 22 the button is 17 wide; at height 14 it is 14, and so is the margin.
    const int side = qMin(height(), 17);
    m_button->setGeometry(width() - side, 0, side, height());
    setTextMargins(0, 0, m_dropDownVisible ? side : 0, 0);
}

} // namespace controls
