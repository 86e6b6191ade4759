#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TfSections;
}

// The sections window: the clubs students attend.
class TfSections : public QWidget
{
    Q_OBJECT

public:
    // A window owned by `owner`: no taskbar entry of its own, kept in front
    // of it and hidden while it is minimised. Closing only hides it.
    explicit TfSections(QWidget* owner);
    ~TfSections() override;

private:
    std::unique_ptr<Ui::TfSections> ui;
};

extern TfSections* fSections;
