#include "uMain.h"

#include "Guard.h"
#include "uDataModule.h"
#include "ui_uMain.h"

#include <QApplication>
#include <QCloseEvent>

TfMain* fMain = nullptr;

TfMain::TfMain() : ui(new Ui::TfMain)
{
    ui->setupUi(this);
    // The designed client area lies below the menu bar.
    resize(752, 438 + ui->MainMenu1->sizeHint().height());
    controls::onSignal(ui->NExit, &QAction::triggered, this, [this] { close(); });
    FormCreate();
}

TfMain::~TfMain()
{
    if (fMain == this)
        fMain = nullptr;
}

void TfMain::FormCreate() {}

void TfMain::bindDataModule(TfDataModule& dataModule)
{
    (void)dataModule;
}

void TfMain::closeEvent(QCloseEvent* event)
{
    // Nothing is asked and no row is finished here: a pending row is cancelled
    // when the data module is destroyed at the end of the program. exit(), not
    // quit(): quit() would close every other window before the loop ends.
    event->accept();
    QCoreApplication::exit(0);
}
