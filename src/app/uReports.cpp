#include "uReports.h"

#include "ui_uReports.h"

TfReports* fReports = nullptr;

TfReports::TfReports(QWidget* owner) : QWidget(owner, Qt::Window), ui(new Ui::TfReports)
{
    ui->setupUi(this);
}

TfReports::~TfReports()
{
    if (fReports == this)
        fReports = nullptr;
}
