#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <initializer_list>
#include <vector>

class QWidget;

namespace controls {

// The edges of its window a control keeps its distance to.
enum Anchor : unsigned
{
    AnchorLeft = 1,
    AnchorTop = 2,
    AnchorRight = 4,
    AnchorBottom = 8,
    AnchorAll = AnchorLeft | AnchorTop | AnchorRight | AnchorBottom,
};

// One control of a window's table of anchors: its object name (UTF-8) and the edges
// it keeps (a combination of Anchor). Kept to left and right it grows with
// the window's width; kept to the right alone it moves with the right edge;
// kept to neither it stays where it is. Likewise for top and bottom.
struct AnchoredControl
{
    const char* name;
    unsigned edges;
};

// Places a window's controls as the window grows from the size it was laid
// out at, as a form designer's anchors do.
//
// The size `window` has when the anchors are made is its design size and
// becomes its minimum size; at that size every control stands where the
// layout put it. When the window is larger by (dx, dy), a control moves or
// grows by dx and dy as its edges say, from the place it had when the anchors
// were made. A control inside a container (a tab page) is measured from the
// window too: the containers on the way grow with the window by the same
// amount (they are anchored to all four edges). Controls left out of the
// table keep their left and top. The anchors belong to the window.
class Anchors : public QObject
{
public:
    // Raises std::logic_error naming a control the window lacks.
    Anchors(QWidget* window, std::initializer_list<AnchoredControl> controls);

    QSize designSize() const { return m_designSize; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Placed
    {
        QPointer<QWidget> control;
        QRect design;
        unsigned edges;
    };

    void place();

    QWidget* m_window;
    QSize m_designSize;
    std::vector<Placed> m_controls;
};

} // namespace controls
