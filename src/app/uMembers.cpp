/*
 * Shows a section's members and offers students to add. The constructor only lays out the
 * controls; the data work waits for showEvent(), which opens the list and refreshes the offer on
 * each show.
 */
#include "uMembers.h"

#include "Anchors.h"
#include "Guard.h"
#include "StudentChoice.h"
#include "WindowPlacement.h"
#include "uDataModule.h"
#include "ui_uMembers.h"

TfMembers::TfMembers(QWidget* owner) : QWidget(owner, Qt::Window), ui(new Ui::TfMembers)
{
    ui->setupUi(this);
    using namespace controls;
    new Anchors(this, {{"DBGrid1", AnchorAll},
                       {"ComboBox1", AnchorLeft | AnchorRight | AnchorBottom},
                       {"BBAddStud", AnchorLeft | AnchorRight | AnchorBottom}});
    new WindowPlacement(this);
    ui->DBGrid1->setFocus();
}

TfMembers::~TfMembers() = default;

QString TfMembers::needsSectionText()
{
    return QStringLiteral("Сначала выберите секцию в окне «Секции»: участники добавляются к "
                          "записанной секции.");
}

void TfMembers::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!fDataModule)
        return;
    controls::guarded([] { DataModuleObjects::openList(fDataModule->tSectStud); });
    // Needs the data module's sources, so it is made on the first show that finds the module;
    // later shows reuse it and only relist.
    if (!m_choice)
        m_choice = new StudentChoice(ui->ComboBox1, ui->BBAddStud, fDataModule->DSSectStud,
                                     fDataModule->DSADOQ1, needsSectionText(), this);
    controls::guarded([this] { m_choice->relist(); });
}
