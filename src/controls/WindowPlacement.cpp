#include "WindowPlacement.h"

#include "DBGrid.h"
#include "Guard.h"
#include "UserConfiguration.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <stdexcept>

namespace controls {

namespace {

QString group(const QWidget* window)
{
    return QStringLiteral("windows/") + window->objectName();
}

QString columnsKey(const DBGrid* grid)
{
    return QStringLiteral("columns/") + grid->objectName();
}

// Whether a window whose frame starts at `at` would show its title bar on a
// screen: a little way in from the corner, so that one pixel on the edge of a
// screen does not count.
bool onSomeScreen(QPoint at)
{
    const QPoint probe = at + QPoint(16, 8);
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(), [probe](const QScreen* screen) {
        return screen->availableGeometry().contains(probe);
    });
}

} // namespace

WindowPlacement::WindowPlacement(QWidget* window) : QObject(window), m_window(window)
{
    // The window's own grids only: a window it owns (the members of a
    // section) is remembered under its own name.
    for (DBGrid* grid : window->findChildren<DBGrid*>())
        if (grid->window() == window)
            m_grids.emplace_back(grid);
    window->installEventFilter(this);
}

WindowPlacement::~WindowPlacement()
{
    // A window destroyed while shown is usually hidden on the way, and kept
    // then; one that is not keeps what it still has.
    if (m_shown && m_window->isVisible())
        keepOrTell();
}

void WindowPlacement::keepOrTell()
{
    // Told once a run: every window kept afterwards would fail alike.
    static bool told = false;
    try {
        keep();
    } catch (const std::exception&) {
        if (told)
            return;
        told = true;
        guarded([this] { keep(); });
    }
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && !event->spontaneous()) {
        if (event->type() == QEvent::Show && !m_shown) {
            m_shown = true;
            restore();
        } else if (event->type() == QEvent::Hide && m_shown) {
            keepOrTell();
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowPlacement::keep()
{
    QSettings settings = data::userConfiguration();
    settings.beginGroup(group(m_window));
    // A maximised or minimised window is remembered at the size it returns to.
    const QRect normal = m_window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)
                             ? m_window->normalGeometry()
                             : QRect(m_window->pos(), m_window->size());
    settings.setValue(QStringLiteral("size"), normal.size());
    settings.setValue(QStringLiteral("position"), normal.topLeft());
    for (const DBGrid* grid : m_grids) {
        if (!grid)
            continue;
        QStringList widths;
        const QHeaderView* titles = grid->titleRow();
        // By the column's place in the grid's configuration, not on screen:
        // the order the user dragged them into is not kept.
        for (int logical = 0; logical < titles->count(); ++logical)
            widths << QString::number(titles->sectionSize(logical));
        settings.setValue(columnsKey(grid), widths.join(u','));
    }
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw std::runtime_error(
            QStringLiteral("Where the windows stand could not be kept in '%1'; they open as "
                           "before next time")
                .arg(settings.fileName())
                .toStdString());
}

void WindowPlacement::restore()
{
    QSettings settings = data::userConfiguration();
    settings.beginGroup(group(m_window));
    const QSize size = settings.value(QStringLiteral("size")).toSize();
    if (size.isValid())
        m_window->resize(size.expandedTo(m_window->minimumSize()));
    const QVariant position = settings.value(QStringLiteral("position"));
    if (position.isValid() && onSomeScreen(position.toPoint()))
        m_window->move(position.toPoint());
    for (DBGrid* grid : m_grids) {
        if (!grid)
            continue;
        const QStringList widths =
            settings.value(columnsKey(grid)).toString().split(u',', Qt::SkipEmptyParts);
        QHeaderView* titles = grid->titleRow();
        for (int logical = 0; logical < std::min<int>(widths.size(), titles->count()); ++logical) {
            bool ok = false;
            const int width = widths[logical].toInt(&ok);
            if (ok && width > 0)
                titles->resizeSection(logical, width);
        }
    }
}

} // namespace controls
