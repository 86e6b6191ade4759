#include "uSections.h"

#include "ui_uSections.h"

WindowOnDemand<TfSections> fSections;

TfSections::TfSections(QWidget* owner) : QWidget(owner, Qt::Window), ui(new Ui::TfSections)
{
    ui->setupUi(this);
    // The grid holds the focus for the window's first activation; later ones
    // find the focus where the user left it.
    ui->DBGrid1->setFocus();
}

TfSections::~TfSections()
{
    fSections.forget(this);
}
