#include "uSections.h"

#include "ui_uSections.h"

TfSections* fSections = nullptr;

TfSections::TfSections(QWidget* owner) : QWidget(owner, Qt::Window), ui(new Ui::TfSections)
{
    ui->setupUi(this);
    // The grid holds the focus for the window's first activation; later ones
    // find the focus where the user left it.
    ui->DBGrid1->setFocus();
}

TfSections::~TfSections()
{
    if (fSections == this)
        fSections = nullptr;
}
