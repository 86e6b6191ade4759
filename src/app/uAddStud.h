#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TfAddStud;
}

// The add-student dialog: a new student with any number of parents.
class TfAddStud : public QWidget
{
    Q_OBJECT

public:
    // A window owned by `owner`: no taskbar entry of its own, kept in front
    // of it and hidden while it is minimised. Closing only hides it.
    explicit TfAddStud(QWidget* owner);
    ~TfAddStud() override;

private:
    std::unique_ptr<Ui::TfAddStud> ui;
};

extern TfAddStud* fAddStud;
