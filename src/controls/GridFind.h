#pragma once

#include <QLineEdit>
#include <QPalette>
#include <QStringList>

class QLabel;

namespace controls {

class DBGrid;

// A find field bound to a grid and the fields it finds by (data::findRow:
// the beginning of any of them, letter case ignored, "ё" as "е"). Hidden
// until open(); it then stands just below the grid, on the grid's parent,
// when there is room there, else over the grid's last line, so that no
// control moves for it.
//
// Typing moves the grid's dataset to the first row found by the text; F3 or
// Enter to the next one, Shift+F3 to the previous one, wrapping. The field
// says on its right side when a step wrapped ("с начала", "с конца") and,
// in red, when nothing is found ("не найдено"). Esc hides it and gives the
// focus back to the grid. A failure of the find or the move is shown in
// the error box; the field stays open with its text.
class GridFind : public QLineEdit
{
    Q_OBJECT

public:
    GridFind(DBGrid* grid, QStringList fields);

    DBGrid* grid() const { return m_grid; }
    // Shows the field at its place (below the grid, or over its last line)
    // with its last text selected, focused. It keeps that place while the
    // grid grows or moves with its window.
    void open();
    // Hides the field (as Esc does); the grid takes the focus.
    void dismiss();
    void findNext();
    void findPrevious();
    // What the field says of the last find: empty, "с начала", "с конца"
    // or "не найдено".
    QString status() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Step
    {
        First,
        Next,
        Previous
    };
    void find(Step step);
    void setStatus(const QString& text, bool notFound);
    void place();

    DBGrid* m_grid;
    QStringList m_fields;
    QLabel* m_status;
    QString m_foundNothing; // the last text that found nothing, since open()
    QPalette m_normal;      // the field's colours while something is found
};

} // namespace controls
