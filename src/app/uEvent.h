#pragma once

#include "WindowOnDemand.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TfEvents;
}

// The events dialog "Мероприятия": the current event of the data module's
// `DSEvent` in four edit boxes and a status box. It keeps no state of its
// own: what it shows is the shared Event dataset, its current row and its
// pending row, which the activity window works on as well.
class TfEvents : public QWidget
{
    Q_OBJECT

public:
    // A window owned by `owner`: no taskbar entry of its own, kept in front
    // of it and hidden while it is minimised. Closing only hides it.
    explicit TfEvents(QWidget* owner);
    ~TfEvents() override;

    // "Добавить": appends a row to the Event dataset, then hides the dialog.
    // Appending first finishes the pending row: the boxes write their text
    // back, and the row is posted when changed and dropped when not. Raises
    // what the write-back, the post or the append raises; the dialog then
    // stays shown with the row still pending and the typed text kept.
    void BBAddClick();
    // "Отмена": hides the dialog; the pending row keeps its state and values.
    void BBCancelClick();

private:
    std::unique_ptr<Ui::TfEvents> ui;
};

// Made the first time it is used (see program::createWindows).
extern WindowOnDemand<TfEvents> fEvents;
