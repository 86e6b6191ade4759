#pragma once

#include "WindowOnDemand.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TfEvents;
}
class StudentChoice;

// The events dialog "Мероприятия", where new events are entered: the
// pending row of the data module's `DSEvent` in four edit boxes and a status
// box. It keeps no state of its own: what it shows is the shared Event
// dataset, its current row and its pending row, which the activity window
// works on as well; existing events are edited there, in the grid.
//
// Its right half is the event's participants: `ListBox1`, a grid over
// `DSEventStud` (the event's Activity rows) where a personal result is typed
// and a participant deleted (Ctrl+Delete, with the grid's question), and a
// student of the group chosen in `ComboBox1` and added by "Добавить
// студента" (see StudentChoice). An event being typed is posted by the first
// add; a new event with nothing typed takes no participants.
class TfEvents : public QWidget
{
    Q_OBJECT

public:
    // A window owned by `owner`: no taskbar entry of its own, kept in front
    // of it and hidden while it is minimised. Closing only hides it.
    explicit TfEvents(QWidget* owner);
    ~TfEvents() override;

    // The questions "Отмена" asks before it drops what was typed into a new
    // event, and into an event being changed.
    static QString dropNewEventQuestion();
    static QString dropChangesQuestion();
    // Why "Добавить студента" adds nobody to a new event with nothing typed.
    static QString needsEventText();

    // "Добавить": appends a row to the Event dataset, then hides the dialog.
    // Appending first finishes the pending row: the boxes write their text
    // back, and the row is posted when changed and dropped when not. Raises
    // what the write-back, the post or the append raises; the dialog then
    // stays shown with the row still pending and the typed text kept.
    void BBAddClick();
    // "Отмена", and the close box: cancels the Event dataset's pending row
    // and hides the dialog. When anything was typed (a value written into
    // the row, or text still in a box), it first asks whether to drop it;
    // "Нет" leaves the dialog shown as it was, the focus where it was.
    void BBCancelClick();

protected:
    // Shown, or made the active window again, while the Event dataset holds
    // no pending row: a new empty event is started at its end, so that what
    // is typed here never changes an existing event by surprise (a row left
    // pending, typed or not, is shown as it was left). Nothing is started
    // while the dataset is closed or cannot be changed.
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void startNewEvent();
    // Cancels the pending row after asking, as "Отмена" does; returns
    // whether the dialog may go.
    bool cancelPendingRow();

    // Opens the participants' list and follows it, once the data module is
    // there; guarded, as it runs while the dialog is shown.
    void showParticipants();

    std::unique_ptr<Ui::TfEvents> ui;
    StudentChoice* m_choice = nullptr;
    // Starting a new event failed on this showing: not tried again until
    // the dialog is shown anew, so that the error box, handing the
    // activation back, does not ask for another.
    bool m_startFailed = false;
};

// Made the first time it is used (see program::createWindows).
extern WindowOnDemand<TfEvents> fEvents;
