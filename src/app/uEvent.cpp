/*
 * Connects the two buttons of the events dialog, both of which end by hiding it; the values being
 * edited belong to the dataset behind DSEvent.
 */
#include "uEvent.h"

#include "Guard.h"
#include "uDataModule.h"
#include "ui_uEvent.h"

#include <QLabel>

WindowOnDemand<TfEvents> fEvents;

TfEvents::TfEvents(QWidget* owner) : QWidget(owner, Qt::Window), ui(new Ui::TfEvents)
{
    ui->setupUi(this);
    // Labels take the size of their text.
    for (QLabel* label : findChildren<QLabel*>())
        label->adjustSize();

    using controls::onSignal;
    onSignal(ui->BBAdd, &QPushButton::clicked, this, [this] { BBAddClick(); });
    onSignal(ui->BBCancel, &QPushButton::clicked, this, [this] { BBCancelClick(); });
}

TfEvents::~TfEvents()
{
    fEvents.forget(this);
}

void TfEvents::BBAddClick()
{
    // TfMain::BBEventClick calls Open on this dataset before it shows the dialog.
    fDataModule->DSEvent.dataset()->Append();
    close();
}

void TfEvents::BBCancelClick()
{
    close();
}
