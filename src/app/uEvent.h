#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TfEvents;
}

// The events dialog: one event at a time.
class TfEvents : public QWidget
{
    Q_OBJECT

public:
    // A window owned by `owner`: no taskbar entry of its own, kept in front
    // of it and hidden while it is minimised. Closing only hides it.
    explicit TfEvents(QWidget* owner);
    ~TfEvents() override;

private:
    std::unique_ptr<Ui::TfEvents> ui;
};

extern TfEvents* fEvents;
