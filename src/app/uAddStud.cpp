#include "uAddStud.h"

#include "Guard.h"
#include "Message.h"
#include "Statement.h"
#include "TextEntry.h"
#include "TextInputGate.h"
#include "uDataModule.h"
#include "ui_uAddStud.h"

#include <QLabel>

#include <array>

WindowOnDemand<TfAddStud> fAddStud;
int G = 1;

namespace {

using engine::quoteText;

// The columns the student's ten boxes go to, in the boxes' order.
constexpr std::array<const char*, 10> kStudentColumns = {
    "SurnameS", "NameST",      "Middle_nameS", "Phone",         "Average_score",
    "School",   "Where_lives", "Family",       "Family_status", "Enrollment_date"};
// The columns a staged parent's cells go to, in the grid's order; the
// student's ID goes between the fifth and the status.
constexpr std::array<const char*, 6> kParentColumns = {"SurnameP", "NameP", "Middle_nameP",
                                                       "Phohe",    "Data",  "ID_legal"};

// "INSERT INTO table (`a`,`b`,...)"
QString insertInto(const char* table, const QStringList& columns)
{
    QStringList quoted;
    for (const QString& column : columns)
        quoted << u'`' + column + u'`';
    return QStringLiteral("INSERT INTO %1 (%2)").arg(QLatin1String(table), quoted.join(u','));
}

// A value that a box would not have taken, put there behind its back (by an
// assistive tool, say), is refused before anything is written: a NUL would
// end the statement's text in the middle of its literal.
QString unheldMessage(const QString& where, qint64 character)
{
    return QStringLiteral("%1 есть недопустимый символ U+%2: уберите его")
        .arg(where, QStringLiteral("%1").arg(character, 4, 16, QLatin1Char('0')).toUpper());
}

// Runs one statement through a query dataset, as its lines.
void execute(data::Dataset& query, const QStringList& lines)
{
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
        QFont font = heading->font();
        font.setPixelSize(15);
        heading->setFont(font);
    }
    // Labels take the size of their text.
    for (QLabel* label : findChildren<QLabel*>())
        label->adjustSize();
    ui->CBStatus->setCurrentIndex(-1);
    ui->CBStatus->clearEditText();

    // Text enters every box as it enters the main window's: what no box of
    // one line holds is left out, and the user is told. The boxes and the
    // grid's cells have no length limit of their own.
    using controls::TextInputGate;
    for (QLineEdit* edit : studentBoxes())
        new TextInputGate(edit, {});
    for (QLineEdit* edit : parentBoxes())
        new TextInputGate(edit, {});
    new TextInputGate(ui->CBStatus->lineEdit(), {});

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
    G = 1;
    const std::array captions = {"Фамилия", "Имя", "Отчество", "Телефон", "Информация", "Статус"};
    for (int c = 0; c < int(captions.size()); ++c)
        ui->SG1->setCell(c, 0, QString::fromUtf8(captions[size_t(c)]));
}

std::array<QLineEdit*, 10> TfAddStud::studentBoxes() const
{
    return {ui->ESurnameS,      ui->ENameS,          ui->EMiddle_nameS, ui->EPhone,
            ui->EAverage_score, ui->ESchool,         ui->EWhere_lives,  ui->EFamily,
            ui->EFamily_status, ui->EEnrollment_date};
}

std::array<QLineEdit*, 5> TfAddStud::parentBoxes() const
{
    return {ui->ESurnameP, ui->ENameP, ui->EMiddle_nameP, ui->EPhoneP, ui->EData};
}

void TfAddStud::BBAddPClick()
{
    const std::array<QString, 6> texts = {
        ui->ESurnameP->text(), ui->ENameP->text(), ui->EMiddle_nameP->text(),
        ui->EPhoneP->text(),   ui->EData->text(),  ui->CBStatus->currentText(),
    };
    for (int c = 0; c < int(texts.size()); ++c)
        ui->SG1->setCell(c, G, texts[size_t(c)]);
    ++G;
    for (QLineEdit* input : parentBoxes())
        input->clear();
    ui->CBStatus->setCurrentIndex(-1);
    ui->CBStatus->clearEditText();
    ui->SG1->setGridRowCount(G + 1);
}

bool TfAddStud::valuesAreHeld() const
{
    const std::array<QLabel*, 10> captions = {
        ui->Label1, ui->Label2, ui->Label3, ui->Label4, ui->Label5,
        ui->Label6, ui->Label7, ui->Label8, ui->Label9, ui->Label10,
    };
    const std::array<QLineEdit*, 10> student = studentBoxes();
    for (size_t i = 0; i < student.size(); ++i) {
        const qint64 c = controls::firstUnheld(student[i]->text(), false);
        if (c >= 0) {
            controls::showMessage(
                unheldMessage(QStringLiteral("В поле \"%1\"").arg(captions[i]->text()), c));
            return false;
        }
    }
    for (int r = 1; r < G; ++r) {
        for (int column = 0; column < ui->SG1->columnCount(); ++column) {
            const qint64 c = controls::firstUnheld(ui->SG1->cell(column, r), false);
            if (c >= 0) {
                controls::showMessage(
                    unheldMessage(QStringLiteral("У родителя в строке %1, в поле \"%2\",")
                                      .arg(r)
                                      .arg(ui->SG1->cell(column, 0)),
                                  c));
                return false;
            }
        }
    }
    return true;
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
    if (!valuesAreHeld())
        return;

    const std::array<QLineEdit*, 10> student = studentBoxes();
    QStringList insertStudent = {
        insertInto("Student", QStringList(kStudentColumns.begin(), kStudentColumns.end()))};
    for (QLineEdit* box : student)
        insertStudent << (box == student.front() ? QStringLiteral("VALUES (")
                                                 : QStringLiteral(",")) +
                             quoteText(box->text());
    insertStudent << QStringLiteral(")");

    const QStringList lookUp = {
        QStringLiteral("SELECT Student.ID FROM Student WHERE "),
        QStringLiteral(" (((Student.Surnames)=") + quoteText(ui->ESurnameS->text()) + u')',
        QStringLiteral(" AND ((Student.NameSt)=") + quoteText(ui->ENameS->text()) + u')',
        QStringLiteral(" AND ((Student.Middle_nameS)=") + quoteText(ui->EMiddle_nameS->text()) +
            QStringLiteral("))"),
    };

    // The student's ID goes between the parent's information and status.
    QStringList parentColumns(kParentColumns.begin(), kParentColumns.end());
    parentColumns.insert(5, QStringLiteral("ID_stud"));
    const QString insertParentLine = insertInto("Parents", parentColumns);

    TfDataModule& dm = *fDataModule;
    engine::Connection& db = dm.adoc.engine();
    // The student and every staged parent are written together or not at
    // all, so a failure part-way leaves nothing to tidy up: the dialog keeps
    // everything, and pressing again writes one student, not two.
    qint64 id = 0;
    db.transaction([&] {
        execute(dm.ADOQ5, insertStudent);
        // The parents belong to the row just written, also when namesakes
        // make the look-up by name find several.
        id = db.lastInsertedKey();
        dm.ADOQ6.Close();
        dm.ADOQ6.clearSql();
        for (const QString& line : lookUp)
            dm.ADOQ6.addSql(line);
        dm.ADOQ6.Open();
        for (int r = 1; r < G; ++r) {
            QStringList insertParent = {insertParentLine};
            insertParent << QStringLiteral("VALUES (") + quoteText(ui->SG1->cell(0, r));
            for (int c = 1; c <= 4; ++c)
                insertParent << QStringLiteral(",") + quoteText(ui->SG1->cell(c, r));
            insertParent << QStringLiteral(",") + quoteText(QString::number(id));
            insertParent << QStringLiteral(",") + quoteText(ui->SG1->cell(5, r));
            insertParent << QStringLiteral(")");
            execute(dm.ADOQ5, insertParent);
        }
    });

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
