/*
 * Drives the main window: buttons and menu entries lead to methods that open the other windows,
 * delete the current student, save or restore a copy of the database and end the program. The
 * constructor builds and connects the controls without a dataset; bindDataModule() then ties them
 * to the data module, which has to exist for the handlers that use fDataModule. The link
 * m_students serves both ends of deleting: its callbacks keep the button's state current, and the
 * click takes its dataset from it.
 */
#include "uMain.h"

#include "Anchors.h"
#include "Bindable.h"
#include "Confirm.h"
#include "DailyBackup.h"
#include "EngineError.h"
#include "Field.h"
#include "GridFind.h"
#include "Guard.h"
#include "Message.h"
#include "Program.h"
#include "RussianCount.h"
#include "WindowPlacement.h"
#include "uActivity.h"
#include "uAddStud.h"
#include "uDataModule.h"
#include "uEvent.h"
#include "uGroup.h"
#include "uHistory.h"
#include "uImport.h"
#include "uReports.h"
#include "uRestore.h"
#include "uSections.h"
#include "ui_uMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QStandardPaths>

TfMain* fMain = nullptr;

TfMain::TfMain() : ui(new Ui::TfMain)
{
    ui->setupUi(this);
    // The designed client area lies below the menu bar.
    resize(752, 438 + ui->MainMenu1->sizeHint().height());
    // Labels take the size of their text.
    for (QLabel* label : findChildren<QLabel*>())
        label->adjustSize();
    // Larger, the window gives the student list more rows, the tabs and their
    // grids more room and the notes more width; the buttons stay by their
    // edges.
    using namespace controls;
    new Anchors(this, {
                          {"TBGStud", AnchorLeft | AnchorTop | AnchorBottom},
                          {"PageControl1", AnchorAll},
                          {"DBMNotes", AnchorLeft | AnchorRight | AnchorBottom},
                          {"MonthCalendar1", AnchorRight | AnchorBottom},
                          {"DBGrid3", AnchorAll},
                          {"Данные", AnchorLeft | AnchorBottom},
                          {"DBEdit11", AnchorLeft | AnchorRight | AnchorBottom},
                          {"DBNavigator4", AnchorRight | AnchorBottom},
                          {"DBGrid2", AnchorAll},
                          {"DBNavigator2", AnchorRight | AnchorBottom},
                          {"DBGrid1", AnchorAll},
                          {"DBNavigator1", AnchorRight | AnchorBottom},
                      });
    new WindowPlacement(this);

    using controls::onSignal;
    onSignal(ui->BBAdd, &QPushButton::clicked, this, [this] { BBAddClick(); });
    onSignal(ui->BBDel, &QPushButton::clicked, this, [this] { BBDelClick(); });
    onSignal(ui->BBActive, &QPushButton::clicked, this, [this] { BBActiveClick(); });
    onSignal(ui->BBEvent, &QPushButton::clicked, this, [this] { BBEventClick(); });
    onSignal(ui->BBSection, &QPushButton::clicked, this, [this] { BBSectionClick(); });
    onSignal(ui->BBreports, &QPushButton::clicked, this, [this] { BBreportsClick(); });
    onSignal(ui->NImport, &QAction::triggered, this, [this] { NImportClick(); });
    onSignal(ui->NExportClass, &QAction::triggered, this, [this] { NExportClassClick(); });
    onSignal(ui->NGroup, &QAction::triggered, this, [this] { NGroupClick(); });
    onSignal(ui->NSaveCopy, &QAction::triggered, this, [this] { NSaveCopyClick(); });
    onSignal(ui->NRestore, &QAction::triggered, this, [this] { NRestoreClick(); });
    onSignal(ui->NHistory, &QAction::triggered, this, [this] { NHistoryClick(); });
    onSignal(ui->NStudentHistory, &QAction::triggered, this, [this] { NStudentHistoryClick(); });
    onSignal(ui->NExit, &QAction::triggered, this, [this] { close(); });
    onSignal(ui->NFind, &QAction::triggered, this, [this] { NFindClick(); });

    // Namesakes are told apart by the patronymic, which the list does not
    // show; the student's events by title or personal result.
    m_findStudents =
        new controls::GridFind(ui->TBGStud, {QStringLiteral("Surnames"), QStringLiteral("NameST"),
                                             QStringLiteral("Middle_nameS")});
    m_findActivity = new controls::GridFind(
        ui->DBGrid1, {QStringLiteral("look_statusE"), QStringLiteral("Personal_results")});
    m_findSections = new controls::GridFind(ui->DBGrid2, {QStringLiteral("Look_section")});

    // Whether a row can be deleted depends on the dataset being open, the current row and the edit
    // state, so each kind of change leads to the same method, which works the answer out afresh.
    // The order in which these callbacks arrive therefore does not matter.
    m_students.onActiveChanged = [this] { updateDelete(); };
    m_students.onDataSetChanged = [this] { updateDelete(); };
    m_students.onScrolled = [this] { updateDelete(); };
    m_students.onEditingChanged = [this] { updateDelete(); };
    // Sets the button's first state; otherwise it would keep the one from the form until a
    // callback arrives.
    updateDelete();

    ui->TBGStud->setFocus();
    FormCreate();
}

TfMain::~TfMain()
{
    // The pointer is cleared only while it still leads here, so a window that took it over keeps
    // it.
    if (fMain == this)
        fMain = nullptr;
}

void TfMain::FormCreate()
{
}

void TfMain::bindDataModule(TfDataModule& dataModule)
{
    controls::bindControls(
        this, [&dataModule](const QString& name) { return dataModule.findDataSource(name); });
    // The link is a member and no widget of the form, so it is given its data source by hand.
    m_students.setDataSource(&dataModule.DSADOQ1);
}

void TfMain::BBAddClick()
{
    program::showWindow(fAddStud);
}

namespace {

// The question before a student is deleted: who he is and what goes with
// him, as the file holds it.
QString deleteStudentQuestion(const data::Dataset& students, const TfDataModule::StudentRows& rows)
{
    // A field of spaces only simplifies to an empty string and is left out, so the name gets no
    // double or trailing blanks; with all three fields empty the question says that the student
    // has no name.
    QStringList name;
    for (const char* field : {"Surnames", "NameST", "Middle_nameS"}) {
        const QString part =
            students.fieldByName(QString::fromLatin1(field))->asString().simplified();
        if (!part.isEmpty())
            name << part;
    }
    QString text = name.isEmpty() ? QStringLiteral("Удалить студента без фамилии и имени?")
                                  : QStringLiteral("Удалить студента «%1»?").arg(name.join(u' '));
    // Counts of zero are left out: 2 parents, no section visits and 1 participation give two parts
    // joined by a comma, and a student with nothing attached gets the first sentence alone.
    QStringList going;
    if (rows.parents > 0)
        going << controls::russianCount(rows.parents, "родитель", "родителя", "родителей");
    if (rows.sectionVisits > 0)
        going << controls::russianCount(rows.sectionVisits, "посещение секций", "посещения секций",
                                        "посещений секций");
    if (rows.participations > 0)
        going << controls::russianCount(rows.participations, "участие в мероприятиях",
                                        "участия в мероприятиях", "участий в мероприятиях");
    if (!going.isEmpty())
        text += QStringLiteral("\n\nВместе с ним будут удалены: %1.")
                    .arg(going.join(QStringLiteral(", ")));
    return text;
}

} // namespace

void TfMain::BBDelClick()
{
    // These checks stand even though the button is disabled without a current row, since the
    // method is public and can be called directly. A row whose ID is not an integer ends the click
    // without a question.
    data::Dataset* students = m_students.dataset();
    if (!students || !students->isActive() || students->recNo() < 0)
        return;
    // The button deletes the student whatever tab is shown: the question
    // names him and what goes with him.
    if (!students->fieldByName(QStringLiteral("ID"))->value().isInteger())
        return;
    // The counts are read before the question is shown; any answer but yes leaves the dataset
    // untouched.
    const QString question = deleteStudentQuestion(*students, fDataModule->rowsGoingWithStudent());
    if (controls::askYesNo(question, QStringLiteral("Удаление студента")))
        students->Delete();
}

void TfMain::BBActiveClick()
{
    program::showWindow(fActivity);
}

void TfMain::BBEventClick()
{
    fDataModule->DSEvent.dataset()->Open();
    program::showWindow(fEvents);
}

void TfMain::BBSectionClick()
{
    program::showWindow(fSections);
}

void TfMain::BBreportsClick()
{
    program::showWindow(fReports);
}

void TfMain::NImportClick()
{
    program::showWindow(fImport);
}

void TfMain::NExportClassClick()
{
    // Saved where and as the reports are, the folder remembered with theirs.
    if (TfReports* reports = fReports)
        reports->saveClass(this);
}

void TfMain::NGroupClick()
{
    TfGroup window(fDataModule->adoc.engine(), this);
    window.exec();
}

void TfMain::NSaveCopyClick()
{
    // getExistingDirectory()'s dialog, made here so that it can be driven as
    // the other file dialogs are.
    QFileDialog dialog(this, QStringLiteral("Сохранить копию"),
                       QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    saveCopyTo(dialog.selectedFiles().front());
}

QString TfMain::saveCopyTo(const QString& folder)
{
    // The time goes year first, so that copies sort by age under their names, and has dots because
    // Windows refuses colons in file names. Two calls within one second make the same path.
    const QString path = QDir(folder).filePath(
        QStringLiteral("velmora-%1.mdb")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HH.mm.ss"))));
    try {
        data::writeCheckedCopy(fDataModule->adoc.engine(), path, false);
    } catch (const engine::EngineError& e) {
        // The raised text names the folder and keeps the reason from below, so the user learns
        // both; other kinds of exception pass through unchanged.
        throw engine::EngineError(
            QStringLiteral("No copy of the file could be saved in the folder '%1': %2")
                .arg(QDir::toNativeSeparators(folder), e.message()));
    }
    controls::showMessage(
        QStringLiteral("Копия сохранена: %1").arg(QDir::toNativeSeparators(path)));
    return path;
}

void TfMain::NRestoreClick()
{
    // The dialog only picks the copy. Restoring starts once it was accepted, while the window
    // object still exists to give chosenCopy().
    TfRestore window(program::databaseFileInUse(), this);
    if (window.exec() == QDialog::Accepted)
        program::restoreFromCopy(window.chosenCopy());
}

void TfMain::NHistoryClick()
{
    TfHistory* history = fHistory;
    history->showHistory();
    program::showWindow(history);
}

void TfMain::NStudentHistoryClick()
{
    data::Dataset& students = fDataModule->ADOQ1;
    // insertRow() at 0 or above means that a new student is being typed, who has no stored row to
    // show a history of.
    if (!students.isActive() || students.recNo() < 0 || students.insertRow() >= 0) {
        controls::showMessage(QStringLiteral("Выберите студента в списке"));
        return;
    }
    const engine::Value id = students.fieldByName(QStringLiteral("ID"))->value();
    if (!id.isInteger())
        return;
    // Either part may be empty; trimming then drops the space left at the start or the end.
    const QString name = students.fieldByName(QStringLiteral("Surnames"))->asString() + u' ' +
                         students.fieldByName(QStringLiteral("NameST"))->asString();
    TfHistory* history = fHistory;
    history->showHistory(id.toInteger(), name.trimmed());
    program::showWindow(history);
}

void TfMain::NFindClick()
{
    const QWidget* focus = QApplication::focusWidget();
    for (controls::GridFind* find : {m_findActivity, m_findSections}) {
        // The find field counts as its grid, so Ctrl+F pressed in it stays with that grid.
        // isAncestorOf() covers cell editors inside the grid but not the grid itself, hence the
        // separate comparison. With the focus elsewhere or nowhere, the student list is searched.
        if (focus &&
            (focus == find || find->grid()->isAncestorOf(focus) || focus == find->grid())) {
            find->open();
            return;
        }
    }
    m_findStudents->open();
}

void TfMain::updateDelete()
{
    // Deleting needs an open dataset, a current row, no new row being typed and a dataset that
    // allows changes; without a dataset the button is disabled.
    const data::Dataset* students = m_students.dataset();
    ui->BBDel->setEnabled(students && students->isActive() && students->recNo() >= 0 &&
                          students->insertRow() < 0 && students->canModify());
}

void TfMain::closeEvent(QCloseEvent* event)
{
    if (!program::prepareToEnd(program::Asking::User)) {
        event->ignore();
        return;
    }
    event->accept();
    // exit(), not quit(): quit() would close every other window before the
    // loop ends.
    QCoreApplication::exit(0);
}
