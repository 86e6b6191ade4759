#include "uActivity.h"

#include "Anchors.h"
#include "WindowPlacement.h"
#include "ui_uActivity.h"

WindowOnDemand<TfActivity> fActivity;

TfActivity::TfActivity(QWidget* owner) : QWidget(owner, Qt::Window), ui(new Ui::TfActivity)
{
    ui->setupUi(this);
    using namespace controls;
    new Anchors(this, {{"DBGrid1", AnchorAll}, {"DBNavigator1", AnchorRight | AnchorBottom}});
    new WindowPlacement(this);
    // The grid holds the focus for the window's first activation; later ones
    // find the focus where the user left it.
    ui->DBGrid1->setFocus();
}

TfActivity::~TfActivity()
{
    fActivity.forget(this);
}
