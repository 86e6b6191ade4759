#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QWidget;

namespace controls {

class DBGrid;

// Remembers a window's size, position and the column widths of its data grids
// between starts, in the user's configuration (data::userConfiguration()),
// under the window's object name.
//
// What is remembered is put back when the window is first shown: the size
// (never below the window's minimum size), the position only when the
// window's top-left corner then lies on one of the screens, and the width of
// each column of each grid the window held when the placement was made (a
// remembered width for a column the grid no longer has is passed over). It
// is kept each time the window is hidden (closed, or the program ending) and
// when it is destroyed after being shown. A window never shown keeps what
// was remembered before. A configuration that cannot be written is said in
// the error box, once a run; the window goes on as it is. The placement
// belongs to the window.
class WindowPlacement : public QObject
{
public:
    explicit WindowPlacement(QWidget* window);
    ~WindowPlacement() override;

    // Writes the window's size, position and column widths now. Raises
    // std::runtime_error naming the configuration file when it cannot be
    // written.
    void keep();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restore();
    void keepOrTell();

    QWidget* m_window;
    std::vector<QPointer<DBGrid>> m_grids;
    bool m_shown = false;
};

} // namespace controls
