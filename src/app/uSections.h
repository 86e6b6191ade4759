#pragma once

#include "WindowOnDemand.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TfSections;
}
class TfMembers;

// The sections window "Секции": every section (club) students attend, in
// `DBGrid1` over the data module's `DSSection`, edited with the grid and
// `DBNavigator1`; the grid and the bar carry every action on sections, and
// the database refuses deleting a section that students still attend.
// "Участники…" (`BBMembers`) shows the chosen section's members in a window
// of their own (TfMembers).
class TfSections : public QWidget
{
    Q_OBJECT

public:
    // A window owned by `owner`: no taskbar entry of its own, kept in front
    // of it and hidden while it is minimised. Closing only hides it.
    explicit TfSections(QWidget* owner);
    ~TfSections() override;

    // "Участники…": shows the members' window, made on the first click and
    // bound to the data module then; raises what binding raises.
    void BBMembersClick();
    // The members' window, null until the first click.
    TfMembers* members() const { return m_members; }

private:
    std::unique_ptr<Ui::TfSections> ui;
    TfMembers* m_members = nullptr;
};

// Made the first time it is used (see program::createWindows).
extern WindowOnDemand<TfSections> fSections;
