#include "uEvent.h"

#include "Anchors.h"
#include "Confirm.h"
#include "DBEdit.h"
#include "Guard.h"
#include "StudentChoice.h"
#include "WindowPlacement.h"
#include "uDataModule.h"
#include "ui_uEvent.h"

#include <QCloseEvent>
#include <QLabel>

WindowOnDemand<TfEvents> fEvents;

TfEvents::TfEvents(QWidget* owner) : QWidget(owner, Qt::Window), ui(new Ui::TfEvents)
{
    ui->setupUi(this);
    // Labels take the size of their text.
    for (QLabel* label : findChildren<QLabel*>())
        label->adjustSize();
    // The event's fields keep their size; the participants' list takes what
    // the window gains.
    using namespace controls;
    new Anchors(this, {{"BBAdd", AnchorLeft | AnchorBottom},
                       {"BBCancel", AnchorLeft | AnchorBottom},
                       {"ListBox1", AnchorAll},
                       {"ComboBox1", AnchorLeft | AnchorRight | AnchorBottom},
                       {"BBAddStud", AnchorRight | AnchorBottom}});
    new WindowPlacement(this);

    using controls::onSignal;
    onSignal(ui->BBAdd, &QPushButton::clicked, this, [this] { BBAddClick(); });
    onSignal(ui->BBCancel, &QPushButton::clicked, this, [this] { BBCancelClick(); });
    // The right half comes first in the tab order; the event's title is what
    // the dialog is opened for.
    ui->DBEdit1->setFocus();
}

TfEvents::~TfEvents()
{
    fEvents.forget(this);
}

QString TfEvents::dropNewEventQuestion()
{
    return QStringLiteral("Отменить новое мероприятие? Введённое будет потеряно.");
}

QString TfEvents::dropChangesQuestion()
{
    return QStringLiteral("Отменить изменения мероприятия? Введённое будет потеряно.");
}

QString TfEvents::needsEventText()
{
    return QStringLiteral("Сначала введите мероприятие: участники добавляются к мероприятию, "
                          "у которого есть название, дата или другие данные.");
}

void TfEvents::showParticipants()
{
    if (!fDataModule)
        return;
    controls::guarded([this] { DataModuleObjects::openList(fDataModule->tEventStud); });
    if (!m_choice)
        m_choice = new StudentChoice(ui->ComboBox1, ui->BBAddStud, fDataModule->DSEventStud,
                                     fDataModule->DSADOQ1, needsEventText(), this);
    controls::guarded([this] { m_choice->relist(); });
}

void TfEvents::BBAddClick()
{
    fDataModule->DSEvent.dataset()->Append();
    // Hidden, not closed: closing drops the new row just started.
    hide();
}

void TfEvents::BBCancelClick()
{
    if (cancelPendingRow())
        hide();
}

bool TfEvents::cancelPendingRow()
{
    data::Dataset* events = fDataModule ? fDataModule->DSEvent.dataset() : nullptr;
    if (!events || !events->isEditing())
        return true;
    bool typed = events->isModified();
    for (const controls::DBEdit* box : findChildren<controls::DBEdit*>())
        typed = typed || box->hasUnwrittenText();
    if (typed) {
        const bool isNew = events->state() == data::Dataset::State::Insert;
        if (!controls::askYesNo(isNew ? dropNewEventQuestion() : dropChangesQuestion()))
            return false;
    }
    events->Cancel();
    return true;
}

void TfEvents::startNewEvent()
{
    if (m_startFailed || !isVisible() || !fDataModule)
        return;
    data::Dataset* events = fDataModule->DSEvent.dataset();
    if (!events || !events->isActive() || events->isEditing() || !events->canModify())
        return;
    m_startFailed = !controls::guarded([events] { events->Append(); });
}

void TfEvents::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startNewEvent();
    showParticipants();
}

void TfEvents::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Back in the dialog after the row it showed was finished elsewhere (a
    // lookup of the main window's drops an untouched new row): the current
    // row is then an existing event.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        startNewEvent();
}

void TfEvents::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_startFailed = false;
}

void TfEvents::closeEvent(QCloseEvent* event)
{
    bool mayGo = false;
    controls::guarded([&] { mayGo = cancelPendingRow(); });
    if (mayGo)
        event->accept();
    else
        event->ignore();
}
