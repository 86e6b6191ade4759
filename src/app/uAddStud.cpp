#include "uAddStud.h"

#include "ui_uAddStud.h"

TfAddStud* fAddStud = nullptr;

TfAddStud::TfAddStud(QWidget* owner) : QWidget(owner, Qt::Window), ui(new Ui::TfAddStud)
{
    ui->setupUi(this);
}

TfAddStud::~TfAddStud()
{
    if (fAddStud == this)
        fAddStud = nullptr;
}
