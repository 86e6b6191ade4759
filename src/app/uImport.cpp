#include "uImport.h"

#include "Guard.h"
#include "ui_uImport.h"

#include <QPushButton>

WindowOnDemand<TfImport> fImport;

TfImport::TfImport(QWidget* owner) : QWidget(owner, Qt::Window), ui(new Ui::TfImport)
{
    ui->setupUi(this);

    using controls::onSignal;
    onSignal(ui->BBClose, &QPushButton::clicked, this, [this] { BBCloseClick(); });
    ui->BBFile->setFocus();
}

TfImport::~TfImport()
{
    fImport.forget(this);
}

void TfImport::BBCloseClick()
{
    close();
}
