/*
 * Searches a grid's dataset as the user types and steps between the rows found. Typing, F3, Enter
 * and the public step methods lead to find(), which asks data::findRow for a row, moves the
 * dataset there and reports through setStatus(). The last text that found nothing is kept between
 * searches, which spares a search for longer texts. The field also filters the grid's events, so
 * that its place follows the grid's geometry.
 */
#include "GridFind.h"

#include "DBGrid.h"
#include "Dataset.h"
#include "Guard.h"
#include "RowFind.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>

#include <algorithm>

namespace controls {

namespace {

constexpr int kHeight = 21;
constexpr int kWidth = 200;

} // namespace

GridFind::GridFind(DBGrid* grid, QStringList fields)
    : QLineEdit(grid->parentWidget()), m_grid(grid), m_fields(std::move(fields)),
      m_status(new QLabel(this))
{
    setObjectName(grid->objectName() + QStringLiteral("Find"));
    setPlaceholderText(QStringLiteral("Найти"));
    setAccessibleName(QStringLiteral("Найти"));
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_status->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_normal = palette();
    hide();
    // textEdited is sent for the user's edits and not for setText(), so a text put in by code
    // starts no search.
    onSignal(this, &QLineEdit::textEdited, this, [this] { find(Step::First); });
    grid->installEventFilter(this);
}

bool GridFind::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden field need not follow the grid, since open() places it anew.
    if (watched == m_grid && (event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
        isVisible())
        place();
    return QLineEdit::eventFilter(watched, event);
}

void GridFind::open()
{
    // Forgotten on opening, so that a text that found nothing earlier is searched for again.
    m_foundNothing.clear();
    place();
    show();
    raise();
    selectAll();
    setFocus(Qt::ShortcutFocusReason);
}

void GridFind::dismiss()
{
    hide();
    m_grid->setFocus(Qt::OtherFocusReason);
}

void GridFind::findNext()
{
    find(Step::Next);
}

void GridFind::findPrevious()
{
    find(Step::Previous);
}

QString GridFind::status() const
{
    return m_status->text();
}

void GridFind::place()
{
    const QWidget* parent = parentWidget();
    const QRect at = m_grid->geometry();
    const int width = std::min(kWidth, at.width());
    // Below the grid where its parent has room, else over its last line.
    const bool roomBelow = at.bottom() + 1 + kHeight <= parent->height();
    // bottom() is the last pixel line inside the grid, hence the + 1. For a grid at y 0 and 100
    // high, the field goes to y 100 if the parent is at least 121 high, else to y 79.
    setGeometry(at.left(), roomBelow ? at.bottom() + 1 : at.bottom() + 1 - kHeight, width, kHeight);
}

void GridFind::find(Step step)
{
    data::Dataset* dataset = m_grid->dataset();
    if (!dataset)
        return;
    if (text().isEmpty()) {
        setStatus(QString(), false);
        return;
    }
    const data::FindStep rowStep = step == Step::First  ? data::FindStep::First
                                   : step == Step::Next ? data::FindStep::Next
                                                        : data::FindStep::Previous;
    // A text longer than one that found nothing finds nothing either: the
    // next letter typed is not searched for through a long list again.
    if (step == Step::First && !m_foundNothing.isEmpty() && text().startsWith(m_foundNothing)) {
        // F3 and Enter do not come here and search anew. After "xq" found nothing, typing "xqa"
        // ends here, while "x" is searched for.
        setStatus(QStringLiteral("не найдено"), true);
        return;
    }
    const data::FoundRow found = data::findRow(*dataset, m_fields, text(), rowStep);
    if (found.row < 0) {
        m_foundNothing = text();
        setStatus(QStringLiteral("не найдено"), true);
        return;
    }
    m_foundNothing.clear();
    // The grid's open cell is written back before its row moves.
    if (m_grid->isEditorOpen())
        m_grid->writeBack();
    dataset->MoveTo(found.row);
    setStatus(!found.wrapped           ? QString()
              : step == Step::Previous ? QStringLiteral("с конца")
                                       : QStringLiteral("с начала"),
              false);
}

void GridFind::setStatus(const QString& text, bool notFound)
{
    m_status->setText(text);
    // The label lies over the edit box, so the text gives way by the label's width and the 4
    // pixels resizeEvent() leaves at its right.
    setTextMargins(0, 0, text.isEmpty() ? 0 : m_status->sizeHint().width() + 4, 0);
    QPalette colours = m_normal;
    if (notFound)
        colours.setColor(QPalette::Base, QColor(0xff, 0xc8, 0xc8));
    setPalette(colours);
    m_status->setStyleSheet(notFound ? QStringLiteral("color: #a00000") : QString());
}

void GridFind::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    m_status->setGeometry(rect().adjusted(2, 0, -4, 0));
}

bool GridFind::event(QEvent* event)
{
    // The window's shortcuts (F3 may be one) do not take the field's keys.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F3 || key->key() == Qt::Key_Escape) {
            // Accepting the override makes Qt send the key on as an ordinary press, which
            // keyPressEvent() then handles.
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void GridFind::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        dismiss();
        return;
    case Qt::Key_F3:
        guarded([&] {
            if (event->modifiers() & Qt::ShiftModifier)
                findPrevious();
            else
                findNext();
        });
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Without the base class the event stays accepted, so Enter does not travel on to a
        // dialog's default button.
        guarded([&] { findNext(); });
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

} // namespace controls
