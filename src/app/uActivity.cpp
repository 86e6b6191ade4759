#include "uActivity.h"

#include "ui_uActivity.h"

TfActivity* fActivity = nullptr;

TfActivity::TfActivity(QWidget* owner) : QWidget(owner, Qt::Window), ui(new Ui::TfActivity)
{
    ui->setupUi(this);
}

TfActivity::~TfActivity()
{
    if (fActivity == this)
        fActivity = nullptr;
}
