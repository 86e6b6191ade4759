#include "TextInputGate.h"

#include "Field.h"
#include "FieldLink.h"
#include "Message.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyleHints>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace controls {

namespace {

bool takesAll(const data::Field& field, const QString& text)
{
    return std::all_of(text.begin(), text.end(),
                       [&field](QChar c) { return fieldTakesChar(field, c); });
}

// Shift+Ctrl+Insert pastes the selection where the platform has one.
QClipboard::Mode pasteMode(const QKeyEvent& event)
{
    if (QGuiApplication::clipboard()->supportsSelection() &&
        event.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
        event.key() == Qt::Key_Insert)
        return QClipboard::Selection;
    return QClipboard::Clipboard;
}

} // namespace

TextInputGate::TextInputGate(QWidget* box, Rules rules)
    : QObject(box), m_box(box), m_rules(std::move(rules))
{
    box->installEventFilter(this);
}

TextInputGate::TextInputGate(QLineEdit* box, Rules rules)
    : TextInputGate(static_cast<QWidget*>(box), std::move(rules))
{
    m_line = box;
    // Qt would take text dragged out of the box as a move without asking.
    box->setDragEnabled(false);
    // Qt's limit counts code units and cuts a longer text without a word;
    // the gate keeps to the box's size itself.
    box->setMaxLength(std::numeric_limits<int>::max());
}

TextInputGate::TextInputGate(QPlainTextEdit* box, Rules rules)
    : TextInputGate(static_cast<QWidget*>(box), std::move(rules))
{
    m_plain = box;
    // Mouse, drops and the context menu reach the viewport.
    box->viewport()->installEventFilter(this);
}

QString TextInputGate::typedText(const QKeyEvent& event, bool multiLine)
{
    if (multiLine && (event.matches(QKeySequence::InsertParagraphSeparator) ||
                      event.matches(QKeySequence::InsertLineSeparator)))
        return QStringLiteral("\n");
    const QString text = event.text();
    if (text.isEmpty())
        return {};
    const QChar c = text.at(0);
    // Joiners and direction marks come with any modifiers.
    if (c.category() == QChar::Other_Format)
        return text;
    // Ctrl and Ctrl+Shift type nothing; Ctrl+Alt (AltGr) and Alt do.
    if (event.modifiers() == Qt::ControlModifier ||
        event.modifiers() == (Qt::ShiftModifier | Qt::ControlModifier))
        return {};
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse)
        return text;
    if (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        return text;
    if (multiLine && c == u'\t')
        return text;
    return {};
}

bool TextInputGate::changesText(const QKeyEvent& event, bool multiLine)
{
    if (!typedText(event, multiLine).isEmpty())
        return true;
    using Key = QKeySequence;
    for (const Key::StandardKey changing :
         {Key::Undo, Key::Redo, Key::Cut, Key::Paste, Key::Delete, Key::Backspace,
          Key::DeleteStartOfWord, Key::DeleteEndOfWord, Key::DeleteEndOfLine}) {
        if (event.matches(changing))
            return true;
    }
    // A line edit erases its whole line; a document has no such key.
    if (!multiLine && event.matches(Key::DeleteCompleteLine))
        return true;
    switch (event.key()) {
    case Qt::Key_Backspace:
        // A line edit erases a character, or a word with Ctrl, whatever the
        // modifiers; a document only with Shift or none.
        return !multiLine || !(event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    case Qt::Key_Direction_L:
    case Qt::Key_Direction_R:
        // A line edit only turns its view; a document's paragraph changes.
        return multiLine;
    default:
        return false;
    }
}

bool TextInputGate::isReadOnly() const
{
    return m_line ? m_line->isReadOnly() : m_plain->isReadOnly();
}

const data::Field* TextInputGate::field() const
{
    return m_rules.field ? m_rules.field() : nullptr;
}

bool TextInputGate::ask()
{
    return !m_rules.askEdit || m_rules.askEdit();
}

int TextInputGate::size() const
{
    if (const data::Field* f = field())
        return fieldMaxLength(*f);
    return m_rules.size ? std::max(0, m_rules.size()) : 0;
}

void TextInputGate::showText(const QString& text)
{
    if (!m_line || m_line->text() == text)
        return;
    m_line->setText(text);
    m_line->setCursorPosition(0);
}

void TextInputGate::selectWhole()
{
    if (!m_line)
        return;
    // The cursor at the start of the selection keeps the start in view.
    const int length = int(m_line->text().size());
    m_line->setSelection(length, -length);
}

TextEntry TextInputGate::entering(const QString& text) const
{
    QString whole;
    qsizetype from = 0;
    qsizetype to = 0;
    if (m_line) {
        whole = m_line->text();
        from = m_line->hasSelectedText() ? m_line->selectionStart() : m_line->cursorPosition();
        to = m_line->hasSelectedText() ? m_line->selectionEnd() : from;
    } else {
        const QTextCursor cursor = m_plain->textCursor();
        whole = m_plain->toPlainText();
        from = cursor.selectionStart();
        to = cursor.selectionEnd();
    }
    const QStringView view(whole);
    return enterText(view.left(from), text, view.mid(to), size(), m_plain != nullptr);
}

void TextInputGate::tell(const TextEntry& entry) const
{
    if (entry.isWhole())
        return;
    // Not inside the input's own handling: a drop, for one, would keep the
    // program it came from waiting while the box is open.
    QTimer::singleShot(0, m_box,
                       [message = leftOutMessage(entry, size())] { showMessage(message); });
}

QString TextInputGate::admit(const QString& text)
{
    TextEntry entry = entering(text);
    tell(entry);
    return std::move(entry.text);
}

bool TextInputGate::eventFilter(QObject* watched, QEvent* event)
{
    const bool onBox = watched == m_box;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (onBox && !allowKey(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::InputMethod:
        if (onBox && !m_forwarding &&
            !allowInputMethod(watched, static_cast<QInputMethodEvent*>(event)))
            return true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // A line edit takes its mouse itself, a plain-text edit on its viewport.
        if (onBox == (m_line != nullptr) && !allowMouse(static_cast<QMouseEvent*>(event)))
            return true;
        break;
    case QEvent::Drop:
        if (onBox == (m_line != nullptr) && !allowDrop(static_cast<QDropEvent*>(event))) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(watched, &leave);
            return true;
        }
        break;
    case QEvent::ContextMenu:
        if (onBox == (m_line != nullptr)) {
            showMenu(static_cast<QContextMenuEvent*>(event));
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool TextInputGate::takesTyped(const QKeyEvent& event) const
{
    return takes(typedText(event, m_plain != nullptr));
}

bool TextInputGate::takes(const QString& typed) const
{
    const data::Field* f = field();
    if (!f || takesAll(*f, typed))
        return true;
    QApplication::beep();
    return false;
}

bool TextInputGate::allowKey(QKeyEvent* event)
{
    if (isReadOnly())
        return true;
    const bool multiLine = m_plain != nullptr;
    // Tab moves the focus on from a memo that does not type it.
    if (multiLine && m_plain->tabChangesFocus() &&
        (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab))
        return true;
    const QString typed = typedText(*event, multiLine);
    if (!typed.isEmpty()) {
        if (!takes(typed))
            return false;
        // A full field takes no more characters; typed over a selection,
        // it takes as many as the selection held.
        if (!entering(typed).isWhole()) {
            QApplication::beep();
            return false;
        }
        return ask();
    }
    if (!changesText(*event, multiLine))
        return true;
    if (!ask())
        return false;
    if (m_line && event->matches(QKeySequence::Paste)) {
        insertIntoLine(QGuiApplication::clipboard()->text(pasteMode(*event)));
        return false;
    }
    // A memo pastes through insertFromMimeData, which its owner cuts to fit.
    return true;
}

bool TextInputGate::allowInputMethod(QObject* target, QInputMethodEvent* event)
{
    if (isReadOnly())
        return true;
    const QString commit = event->commitString();
    const bool selected = m_line ? m_line->hasSelectedText() : m_plain->textCursor().hasSelection();
    // Composing starts by taking the selected text away; composing at the
    // cursor changes nothing until the text is committed.
    const bool composesOverSelection = !event->preeditString().isEmpty() && selected;
    if (commit.isEmpty() && event->replacementLength() == 0 && !composesOverSelection)
        return true;
    QString kept = commit;
    if (const data::Field* f = field()) {
        kept.removeIf([f](QChar c) { return !fieldTakesChar(*f, c); });
        if (kept.size() != commit.size())
            QApplication::beep();
    }
    const TextEntry entry = entering(kept);
    kept = entry.text;
    const bool changes =
        !kept.isEmpty() || event->replacementLength() != 0 || composesOverSelection;
    const bool allowed = changes && ask();
    // Told unless the edit was refused: then nothing entered at all.
    if (allowed || !changes)
        tell(entry);
    if (allowed && kept == commit)
        return true;
    if (!allowed && selected) {
        // Without an edit the composition goes on at the cursor, the
        // selected text staying where it is.
        if (m_line) {
            m_line->setCursorPosition(m_line->cursorPosition());
        } else {
            QTextCursor cursor = m_plain->textCursor();
            cursor.clearSelection();
            m_plain->setTextCursor(cursor);
        }
    }
    // The composition goes on; only what may be committed is.
    QInputMethodEvent copy(event->preeditString(), event->attributes());
    if (allowed)
        copy.setCommitString(kept, event->replacementStart(), event->replacementLength());
    m_forwarding = true;
    QCoreApplication::sendEvent(target, &copy);
    m_forwarding = false;
    return false;
}

bool TextInputGate::allowMouse(QMouseEvent* event)
{
    if (isReadOnly())
        return true;
    if (event->type() == QEvent::MouseButtonRelease && event->button() == Qt::MiddleButton) {
        // The middle button pastes the selection where the platform has one.
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard->supportsSelection())
            return true;
        const QString text = clipboard->text(QClipboard::Selection);
        if (text.isEmpty())
            return true;
        if (!ask())
            return false;
        if (m_line) {
            m_line->deselect();
            insertIntoLine(text);
            return false;
        }
        return true;
    }
    if (!m_plain)
        return true;
    // Dragging a memo's selection out: the gate starts the drag, so that a
    // move takes the text out only with an edit.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        m_mayDrag = false;
        const QTextCursor selection = m_plain->textCursor();
        if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier &&
            selection.hasSelection()) {
            m_pressedAt = event->position().toPoint();
            const int at = m_plain->cursorForPosition(m_pressedAt).position();
            m_mayDrag = at >= selection.selectionStart() && at <= selection.selectionEnd();
        }
        return true;
    }
    case QEvent::MouseMove:
        if (!m_mayDrag)
            return true;
        if (!(event->buttons() & Qt::LeftButton)) {
            m_mayDrag = false;
            return true;
        }
        if ((event->position().toPoint() - m_pressedAt).manhattanLength() <
            QApplication::startDragDistance())
            return true;
        m_mayDrag = false;
        dragOut();
        return false;
    default:
        m_mayDrag = false;
        return true;
    }
}

void TextInputGate::dragOut()
{
    QPointer<QPlainTextEdit> box = m_plain;
    QTextCursor selection = m_plain->textCursor();
    auto* mime = new QMimeData;
    mime->setText(selection.selection().toPlainText());
    auto* drag = new QDrag(m_plain->viewport());
    drag->setMimeData(mime);
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    if (!box)
        return;
    // A move within the box was done by its own drop. A move elsewhere takes
    // the text out, which needs the edit; without one it stays a copy.
    if (action == Qt::MoveAction && drag->target() != box->viewport() && ask())
        selection.removeSelectedText();
}

bool TextInputGate::allowDrop(QDropEvent* event)
{
    if (isReadOnly() || !event->mimeData()->hasText())
        return true;
    if (!ask()) {
        event->ignore();
        return false;
    }
    if (m_line && event->source() != m_line) {
        m_line->setCursorPosition(m_line->cursorPositionAt(event->position().toPoint()));
        insertIntoLine(event->mimeData()->text());
        event->acceptProposedAction();
        return false;
    }
    return true;
}

void TextInputGate::showMenu(QContextMenuEvent* event)
{
    // The gate makes the menu itself, with the items of Qt's own: those that
    // change the text do it through the gate, which asks for the edit first.
    const char* context = m_line ? "QLineEdit" : "QWidgetTextControl";
    auto caption = [context](const char* text, QKeySequence::StandardKey key) {
        QString caption = QCoreApplication::translate(context, text);
        if (QGuiApplication::styleHints()->showShortcutsInContextMenus())
            caption += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
        return caption;
    };
    const bool readOnly = isReadOnly();
    const bool normalEcho = !m_line || m_line->echoMode() == QLineEdit::Normal;
    const QString text = m_line ? m_line->text() : m_plain->toPlainText();
    const bool selected = m_line ? m_line->hasSelectedText() : m_plain->textCursor().hasSelection();
    const bool allSelected = m_line ? selected && m_line->selectedText().size() == text.size()
                                    : m_plain->textCursor().selectionStart() == 0 &&
                                          m_plain->textCursor().selectionEnd() == text.size() &&
                                          selected;

    QMenu menu;
    auto add = [&](const char* name, const char* label, QKeySequence::StandardKey key,
                   bool enabled) {
        QAction* action = menu.addAction(caption(label, key));
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(enabled);
        return action;
    };
    if (!readOnly) {
        const bool undo =
            m_line ? m_line->isUndoAvailable() : m_plain->document()->isUndoAvailable();
        const bool redo =
            m_line ? m_line->isRedoAvailable() : m_plain->document()->isRedoAvailable();
        connect(add("edit-undo", "&Undo", QKeySequence::Undo, undo), &QAction::triggered, this,
                [this] { applyMenuItem(QStringLiteral("edit-undo")); });
        connect(add("edit-redo", "&Redo", QKeySequence::Redo, redo), &QAction::triggered, this,
                [this] { applyMenuItem(QStringLiteral("edit-redo")); });
        menu.addSeparator();
        connect(add("edit-cut", "Cu&t", QKeySequence::Cut, selected && normalEcho),
                &QAction::triggered, this, [this] { applyMenuItem(QStringLiteral("edit-cut")); });
    }
    QAction* copy = add("edit-copy", "&Copy", QKeySequence::Copy, selected && normalEcho);
    connect(copy, &QAction::triggered, this, [this] { m_line ? m_line->copy() : m_plain->copy(); });
    if (!readOnly) {
        const bool paste = !QGuiApplication::clipboard()->text().isEmpty();
        connect(add("edit-paste", "&Paste", QKeySequence::Paste, paste), &QAction::triggered, this,
                [this] { applyMenuItem(QStringLiteral("edit-paste")); });
        QAction* del = menu.addAction(QCoreApplication::translate(context, "Delete"));
        del->setObjectName(QStringLiteral("edit-delete"));
        del->setEnabled(selected);
        connect(del, &QAction::triggered, this,
                [this] { applyMenuItem(QStringLiteral("edit-delete")); });
    }
    menu.addSeparator();
    QAction* all =
        add("select-all", "Select All", QKeySequence::SelectAll, !text.isEmpty() && !allSelected);
    connect(all, &QAction::triggered, this,
            [this] { m_line ? m_line->selectAll() : m_plain->selectAll(); });
    menu.exec(event->globalPos());
}

void TextInputGate::applyMenuItem(const QString& name)
{
    if (!ask())
        return;
    if (m_line) {
        if (name == u"edit-cut")
            m_line->cut();
        else if (name == u"edit-paste")
            insertIntoLine(QGuiApplication::clipboard()->text());
        else if (name == u"edit-undo")
            m_line->undo();
        else if (name == u"edit-redo")
            m_line->redo();
        else if (name == u"edit-delete" && m_line->hasSelectedText())
            m_line->del();
        return;
    }
    if (name == u"edit-cut") {
        m_plain->cut();
    } else if (name == u"edit-paste") {
        m_plain->paste();
    } else if (name == u"edit-undo") {
        m_plain->undo();
    } else if (name == u"edit-redo") {
        m_plain->redo();
    } else if (name == u"edit-delete") {
        QTextCursor cursor = m_plain->textCursor();
        cursor.removeSelectedText();
        m_plain->setTextCursor(cursor);
    }
}

void TextInputGate::insertIntoLine(const QString& text)
{
    // As Qt pastes: nothing to insert and nothing selected changes nothing.
    if (text.isEmpty() && !m_line->hasSelectedText())
        return;
    const QString kept = admit(text);
    // An empty paste takes the selection away, as Qt's does; one of which
    // nothing may go in leaves it.
    if (!kept.isEmpty() || text.isEmpty())
        m_line->insert(kept);
}

} // namespace controls
