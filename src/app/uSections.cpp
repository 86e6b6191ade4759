#include "uSections.h"

#include "ui_uSections.h"

TfSections* fSections = nullptr;

TfSections::TfSections(QWidget* owner) : QWidget(owner, Qt::Window), ui(new Ui::TfSections)
{
    ui->setupUi(this);
}

TfSections::~TfSections()
{
    if (fSections == this)
        fSections = nullptr;
}
