#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TfActivity;
}

// The activity window: all events in a grid.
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

extern TfActivity* fActivity;
