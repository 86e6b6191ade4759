/*
 * Shows the sections window and, from its button, opens a members window that is made on the first
 * click and used again on later ones.
 */
#include "uSections.h"

#include "Anchors.h"
#include "Bindable.h"
#include "Guard.h"
#include "WindowPlacement.h"
#include "uDataModule.h"
#include "uMembers.h"
#include "ui_uSections.h"

WindowOnDemand<TfSections> fSections;

TfSections::TfSections(QWidget* owner) : QWidget(owner, Qt::Window), ui(new Ui::TfSections)
{
    ui->setupUi(this);
    using namespace controls;
    new Anchors(this, {{"DBGrid1", AnchorAll},
                       {"DBNavigator1", AnchorRight | AnchorBottom},
                       {"BBMembers", AnchorLeft | AnchorBottom}});
    new WindowPlacement(this);
    // The grid holds the focus for the window's first activation; later ones
    // find the focus where the user left it.
    ui->DBGrid1->setFocus();
    controls::onSignal(ui->BBMembers, &QPushButton::clicked, this, [this] { BBMembersClick(); });
}

void TfSections::BBMembersClick()
{
    if (!m_members) {
        auto members = std::make_unique<TfMembers>(this);
        // Binding comes before the pointer is kept: if it throws, unique_ptr deletes the new
        // window, m_members stays unset and the next click starts over.
        if (fDataModule)
            controls::bindControls(members.get(), [](const QString& name) {
                return fDataModule->findDataSource(name);
            });
        m_members = members.release();
    }
    m_members->show();
    // A window already open behind others is not brought forward by show() alone.
    m_members->raise();
    m_members->activateWindow();
}

TfSections::~TfSections()
{
    // Qt deletes a child window along with its owner, so this can run without a call through
    // fSections.
    fSections.forget(this);
}
