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
    // Every pending row is finished as a move to another row would finish it:
    // posted when changed, dropped when not. A refusal is shown and keeps the
    // program open with the row still pending, so nothing typed is lost.
    const bool finished = controls::guarded([] {
        if (fDataModule)
            fDataModule->finishPendingRows();
    });
    if (!finished) {
        event->ignore();
        return;
    }
    event->accept();
    // exit(), not quit(): quit() would close every other window before the
    // loop ends.
    QCoreApplication::exit(0);
}
