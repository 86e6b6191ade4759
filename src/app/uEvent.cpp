#include "uEvent.h"

#include "ui_uEvent.h"

TfEvents* fEvents = nullptr;

TfEvents::TfEvents(QWidget* owner) : QWidget(owner, Qt::Window), ui(new Ui::TfEvents)
{
    ui->setupUi(this);
}

TfEvents::~TfEvents()
{
    if (fEvents == this)
        fEvents = nullptr;
}
