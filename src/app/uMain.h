#pragma once

#include <QMainWindow>

#include <memory>

namespace Ui {
class TfMain;
}

class TfDataModule;

// The main window: the student list, the selected student's details in four
// tabs, and the buttons that show the other windows. Closing it ends the
// program.
class TfMain : public QMainWindow
{
    Q_OBJECT

public:
    TfMain();
    ~TfMain() override;

    // Binds the window's data-bound controls to the data module's data
    // sources; called once the data module exists, before its datasets open.
    void bindDataModule(TfDataModule& dataModule);

    void FormCreate();

protected:
    // Finishes every pending row, then ends the program's event loop without
    // asking; a refused row keeps the program open with the row still pending.
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::TfMain> ui;
};

extern TfMain* fMain;
