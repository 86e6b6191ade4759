/*
 * Collects a new student and any number of parents in the dialog, then writes them with SQL text
 * built line by line. Each staged parent takes grid row G, which then moves on by one, and saving
 * walks the rows below G. The inserts run one after another through the shared query ADOQ5, while
 * ADOQ6 receives the look-up by name. After the transaction the dialog is emptied, G returns to 1
 * and the data module is told the new key.
 */
#include "uAddStud.h"

#include "Guard.h"
#include "Message.h"
#include "Statement.h"
#include "uDataModule.h"
#include "ui_uAddStud.h"

#include <QLabel>

#include <array>

WindowOnDemand<TfAddStud> fAddStud;
int G = 1;

namespace {

using engine::quoteText;

// Runs one statement through a query dataset, as its lines.
void execute(data::Dataset& query, const QStringList& lines)
{
    // The same dataset runs the student's insert and then each parent's, so the earlier text must
    // be cleared first; otherwise the new lines would be added after the old statement.
    query.Close();
    query.clearSql();
    for (const QString& line : lines)
        query.addSql(line);
    query.ExecSQL();
}

} // namespace

TfAddStud::TfAddStud(QWidget* owner) : QWidget(owner, Qt::Window), ui(new Ui::TfAddStud)
{
    ui->setupUi(this);
    // The two headings are larger than the rest.
    for (QLabel* heading : {ui->Label12, ui->Label11}) {
        // Done before the labels are resized below, so that the headings are measured with the
        // larger font.
        QFont font = heading->font();
        font.setPixelSize(15);
        heading->setFont(font);
    }
    // Labels take the size of their text.
    for (QLabel* label : findChildren<QLabel*>())
        label->adjustSize();
    ui->CBStatus->setCurrentIndex(-1);
    ui->CBStatus->clearEditText();

    using controls::onSignal;
    onSignal(ui->BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    onSignal(ui->BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    onSignal(ui->BBAddP, &QPushButton::clicked, this, [this] { BBAddPClick(); });
    FormCreate();
}

TfAddStud::~TfAddStud()
{
    fAddStud.forget(this);
}

void TfAddStud::FormCreate()
{
    // G is a global and outlives the dialog, so a dialog made anew has to reset it to match its
    // empty grid.
    G = 1;
    const std::array captions = {"Фамилия", "Имя", "Отчество", "Телефон", "Информация", "Статус"};
    for (int c = 0; c < int(captions.size()); ++c)
        ui->SG1->setCell(c, 0, QString::fromUtf8(captions[size_t(c)]));
}

void TfAddStud::BBAddPClick()
{
    // The order is that of the grid's columns, and BitBtn1Click relies on it: cells 0 to 4 become
    // SurnameP to Data, and cell 5 becomes ID_legal.
    const std::array<QString, 6> texts = {
        ui->ESurnameP->text(), ui->ENameP->text(), ui->EMiddle_nameP->text(),
        ui->EPhoneP->text(),   ui->EData->text(),  ui->CBStatus->currentText(),
    };
    for (int c = 0; c < int(texts.size()); ++c)
        ui->SG1->setCell(c, G, texts[size_t(c)]);
    ++G;
    for (QLineEdit* input :
         {ui->ESurnameP, ui->ENameP, ui->EMiddle_nameP, ui->EPhoneP, ui->EData})
        input->clear();
    ui->CBStatus->setCurrentIndex(-1);
    ui->CBStatus->clearEditText();
    // Keeps one blank row after the staged ones. The first parent goes to row 1, G becomes 2 and
    // the grid has three rows: titles, parent, blank.
    ui->SG1->setGridRowCount(G + 1);
}

void TfAddStud::BitBtn1Click()
{
    if (ui->ESurnameS->text().isEmpty()) {
        controls::showMessage(QStringLiteral("Заполните поле \"Фамилия\""));
        return;
    }
    if (ui->ENameS->text().isEmpty()) {
        controls::showMessage(QStringLiteral("Заполните поле \"Имя\""));
        return;
    }

    // The order must match the column list of the INSERT below, value for value. The same array
    // empties the boxes after the write.
    const std::array<QLineEdit*, 10> student = {
        ui->ESurnameS, ui->ENameS,  ui->EMiddle_nameS, ui->EPhone,  ui->EAverage_score,
        ui->ESchool,   ui->EWhere_lives, ui->EFamily, ui->EFamily_status, ui->EEnrollment_date,
    };
    QStringList insertStudent = {QStringLiteral(
        "INSERT INTO Student (`SurnameS`,`NameST`,`Middle_nameS`,`Phone`,`Average_score`,"
        "`School`,`Where_lives`,`Family`,`Family_status`,`Enrollment_date`)")};
    // The first box, recognised by its pointer, opens the VALUES list; each later one puts a comma
    // before its value.
    for (QLineEdit* box : student)
        insertStudent << (box == student.front() ? QStringLiteral("VALUES (") : QStringLiteral(","))
                             + quoteText(box->text());
    insertStudent << QStringLiteral(")");

    const QStringList lookUp = {
        QStringLiteral("SELECT Student.ID FROM Student WHERE "),
        QStringLiteral(" (((Student.Surnames)=") + quoteText(ui->ESurnameS->text()) + u')',
        QStringLiteral(" AND ((Student.NameSt)=") + quoteText(ui->ENameS->text()) + u')',
        QStringLiteral(" AND ((Student.Middle_nameS)=") + quoteText(ui->EMiddle_nameS->text()) +
            QStringLiteral("))"),
    };

    TfDataModule& dm = *fDataModule;
    engine::Connection& db = dm.adoc.engine();
    // The student and every staged parent are written together or not at
    // all, so a failure part-way leaves nothing to tidy up: the dialog keeps
    // everything, and pressing again writes one student, not two.
    qint64 id = 0;
    db.transaction([&] {
        // The student goes first because every parent row stores its key in ID_stud; the key is
        // read before the parents' inserts run.
        execute(dm.ADOQ5, insertStudent);
        // The parents belong to the row just written, also when namesakes
        // make the look-up by name find several.
        id = db.lastInsertedKey();
        dm.ADOQ6.Close();
        dm.ADOQ6.clearSql();
        for (const QString& line : lookUp)
            dm.ADOQ6.addSql(line);
        dm.ADOQ6.Open();
        // Row 0 holds the titles and row G is still free. With G at 3, rows 1 and 2 are written;
        // with G at 1 the student is written alone.
        for (int r = 1; r < G; ++r) {
            QStringList insertParent = {QStringLiteral(
                "INSERT INTO Parents (`SurnameP`,`NameP`,`Middle_nameP`,`Phohe`,`Data`,"
                "`ID_stud`,`ID_legal`)")};
            insertParent << QStringLiteral("VALUES (") + quoteText(ui->SG1->cell(0, r));
            for (int c = 1; c <= 4; ++c)
                insertParent << QStringLiteral(",") + quoteText(ui->SG1->cell(c, r));
            // The student's key goes between cells 4 and 5 because ID_stud stands between Data and
            // ID_legal in the column list.
            insertParent << QStringLiteral(",") + quoteText(QString::number(id));
            insertParent << QStringLiteral(",") + quoteText(ui->SG1->cell(5, r));
            insertParent << QStringLiteral(")");
            execute(dm.ADOQ5, insertParent);
        }
    });

    // An exception from the transaction skips all of this. G must keep its value until the staged
    // rows are blanked, since it bounds the loop. The emptying precedes studentAdded, which may
    // raise: by then the surname box is empty, so another press cannot write the same student
    // twice.
    for (int r = 1; r < G; ++r)
        for (int c = 0; c < ui->SG1->columnCount(); ++c)
            ui->SG1->setCell(c, r, QString());
    ui->SG1->setGridRowCount(2);
    G = 1;
    for (QLineEdit* box : student)
        box->clear();
    // Written: the main window shows the student and the parents at once.
    dm.studentAdded(id);
}

void TfAddStud::BitBtn2Click()
{
    close();
}
