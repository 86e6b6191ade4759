#pragma once

#include "WindowOnDemand.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TfSections;
}

// The sections window "Секции": every section (club) students attend, in
// `DBGrid1` over the data module's `DSSection`, edited with the grid and
// `DBNavigator1`. The window has no code of its own beyond its layout: the
// grid and the bar carry every action, and the database refuses deleting a
// section that students still attend.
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

// Made the first time it is used (see program::createWindows).
extern WindowOnDemand<TfSections> fSections;
