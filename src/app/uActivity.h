#pragma once

#include "WindowOnDemand.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TfActivity;
}

// The activity window "Активность": every event of the data module's
// `DSEvent` in `DBGrid1`, edited with the grid and `DBNavigator1`. It has no
// code of its own beyond its layout. It shares `DSEvent` with the events
// dialog, and with it the current event and the pending row: a row either
// window starts is posted or cancelled by the other as well.
class TfActivity : public QWidget
{
    Q_OBJECT

public:
    // A window owned by `owner`: no taskbar entry of its own, kept in front
    // of it and hidden while it is minimised. Closing only hides it.
    explicit TfActivity(QWidget* owner);
    ~TfActivity() override;

private:
    std::unique_ptr<Ui::TfActivity> ui;
};

// Made the first time it is used (see program::createWindows).
extern WindowOnDemand<TfActivity> fActivity;
