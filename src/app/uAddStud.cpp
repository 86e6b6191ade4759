#include "uAddStud.h"

#include "Anchors.h"
#include "Guard.h"
#include "Message.h"
#include "StatementTexts.h"
#include "StudentColumns.h"
#include "TextEntry.h"
#include "TextInputGate.h"
#include "WindowPlacement.h"
#include "uDataModule.h"
#include "ui_uAddStud.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSaveFile>

#include <array>
#include <stdexcept>

WindowOnDemand<TfAddStud> fAddStud;
int G = 1;

namespace {

// A value that a box would not have taken, put there behind its back (by an
// assistive tool, say), is refused before anything is written: a NUL would
// end the statement's text in the middle of its literal.
QString unheldMessage(const QString& where, qint64 character)
{
    return QStringLiteral("%1 есть недопустимый символ U+%2: уберите его")
        .arg(where, QStringLiteral("%1").arg(character, 4, 16, QLatin1Char('0')).toUpper());
}

// What the kept file of the dialog says it is, and the form it has.
constexpr char kKeptKind[] = "velmora: the add-student dialog";
constexpr int kKeptVersion = 1;

[[noreturn]] void cannotKeep(const QString& path, const QString& reason)
{
    throw std::runtime_error(
        QStringLiteral("Не удалось записать %1: %2").arg(path, reason).toStdString());
}

[[noreturn]] void cannotTake(const QString& path, const QString& reason)
{
    throw std::runtime_error(
        QStringLiteral("Не удалось прочитать %1: %2").arg(path, reason).toStdString());
}

QJsonArray texts(const QStringList& list)
{
    return QJsonArray::fromStringList(list);
}

// The texts of a JSON array of texts; nothing when it is something else.
std::optional<QStringList> textsOf(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        list << item.toString();
    }
    return list;
}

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
        QFont font = heading->font();
        font.setPixelSize(15);
        heading->setFont(font);
    }
    // The student's boxes are captioned by the columns they go to.
    const std::array<QLabel*, 10> captions = studentCaptions();
    for (std::size_t i = 0; i < captions.size(); ++i)
        captions[i]->setText(QString::fromUtf8(engine::kStudentColumns[i].caption));
    // Labels take the size of their text.
    for (QLabel* label : findChildren<QLabel*>())
        label->adjustSize();
    // The staged parents' grid takes what the window gains; the student's and
    // the parent's boxes keep their size.
    using namespace controls;
    new Anchors(this, {{"SG1", AnchorAll},
                       {"BitBtn1", AnchorRight | AnchorBottom},
                       {"BitBtn2", AnchorRight | AnchorBottom}});
    new WindowPlacement(this);
    fillStatusList();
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
    // G is a global and outlives the dialog, so a dialog made anew has to reset it to match its
    // empty grid.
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

std::array<QLabel*, 10> TfAddStud::studentCaptions() const
{
    return {ui->Label1, ui->Label2, ui->Label3, ui->Label4, ui->Label5,
            ui->Label6, ui->Label7, ui->Label8, ui->Label9, ui->Label10};
}

std::array<QLineEdit*, 5> TfAddStud::parentBoxes() const
{
    return {ui->ESurnameP, ui->ENameP, ui->EMiddle_nameP, ui->EPhoneP, ui->EData};
}

void TfAddStud::showEvent(QShowEvent* event)
{
    // Made before the data module could be read (a start without a
    // database, say), the list is filled once it can be.
    if (ui->CBStatus->count() == 0) {
        const QString typed = ui->CBStatus->currentText();
        fillStatusList();
        ui->CBStatus->setCurrentIndex(-1);
        ui->CBStatus->setEditText(typed);
    }
    QWidget::showEvent(event);
}

std::vector<TfAddStud::Status> TfAddStud::statuses() const
{
    std::vector<Status> list;
    if (!fDataModule || !fDataModule->tParents.isActive())
        return list;
    // Where the parents' status column takes its names from.
    const data::Field* shown = fDataModule->tParents.findField(QStringLiteral("look_leg"));
    if (!shown || !shown->definition().lookup)
        return list;
    const data::LookupDef& lookup = *shown->definition().lookup;
    data::Dataset* table = lookup.dataset;
    if (!table || !table->isActive())
        return list;
    const data::Field* code = table->findField(lookup.keyField);
    const data::Field* name = table->findField(lookup.resultField);
    if (!code || !name)
        return list;
    const int rows = table->recordCount();
    for (int r = 0; r < rows; ++r)
        list.push_back({code->textAt(r), name->textAt(r)});
    return list;
}

void TfAddStud::fillStatusList()
{
    const std::vector<Status> list = statuses();
    if (list.empty())
        return;
    QStringList items;
    for (const Status& status : list)
        items << status.item();
    // Filled anew, never added to: the list is the table's statuses once.
    ui->CBStatus->clear();
    ui->CBStatus->addItems(items);
    // Every status shows when the list drops down.
    ui->CBStatus->setMaxVisibleItems(std::max(int(items.size()), 1));
}

std::optional<QString> TfAddStud::statusCode(const QString& typed) const
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return QString();
    const std::vector<Status> list = statuses();
    if (list.empty())
        return typed;
    for (const Status& status : list) {
        if (text == status.code || text.compare(status.name, Qt::CaseInsensitive) == 0 ||
            text.compare(status.item(), Qt::CaseInsensitive) == 0)
            return status.code;
    }
    return std::nullopt;
}

QString TfAddStud::statusChoicesText() const
{
    QStringList items;
    for (const Status& status : statuses())
        items << status.item();
    return QStringLiteral("Выберите один из: %1").arg(items.join(QStringLiteral(", ")));
}

std::optional<std::vector<QString>> TfAddStud::stagedStatusCodes() const
{
    std::vector<QString> codes;
    for (int r = 1; r < G; ++r) {
        const QString typed = ui->SG1->cell(5, r);
        const std::optional<QString> code = statusCode(typed);
        if (!code) {
            controls::showMessage(
                QStringLiteral("У родителя в строке %1 статус \"%2\" не найден. %3")
                    .arg(r)
                    .arg(typed.trimmed(), statusChoicesText()));
            return std::nullopt;
        }
        codes.push_back(*code);
    }
    return codes;
}

void TfAddStud::BBAddPClick()
{
    const QString typedStatus = ui->CBStatus->currentText();
    const std::optional<QString> status = statusCode(typedStatus);
    if (!status) {
        controls::showMessage(QStringLiteral("Статус \"%1\" не найден. %2")
                                  .arg(typedStatus.trimmed(), statusChoicesText()));
        return;
    }
    const std::array<QString, 6> texts = {
        ui->ESurnameP->text(), ui->ENameP->text(), ui->EMiddle_nameP->text(),
        ui->EPhoneP->text(),   ui->EData->text(),  *status,
    };
    for (int c = 0; c < int(texts.size()); ++c)
        ui->SG1->setCell(c, G, texts[size_t(c)]);
    ++G;
    for (QLineEdit* input : parentBoxes())
        input->clear();
    fillStatusList();
    ui->CBStatus->setCurrentIndex(-1);
    ui->CBStatus->clearEditText();
    ui->SG1->setGridRowCount(G + 1);
}

bool TfAddStud::valuesAreHeld() const
{
    const std::array<QLineEdit*, 10> student = studentBoxes();
    for (size_t i = 0; i < student.size(); ++i) {
        const qint64 c = controls::firstUnheld(student[i]->text(), false);
        if (c >= 0) {
            controls::showMessage(
                unheldMessage(QStringLiteral("В поле \"%1\"")
                                  .arg(QString::fromUtf8(engine::kStudentColumns[i].caption)),
                              c));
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
    saveStudent();
}

bool TfAddStud::saveStudent()
{
    if (ui->ESurnameS->text().isEmpty()) {
        controls::showMessage(QStringLiteral("Заполните поле \"Фамилия\""));
        return false;
    }
    if (ui->ENameS->text().isEmpty()) {
        controls::showMessage(QStringLiteral("Заполните поле \"Имя\""));
        return false;
    }
    // A parent typed but not staged belongs to this student too: staged as
    // its own button would, it is written with him, not left for the next.
    const auto parentTyped = [this] {
        for (const QLineEdit* input : parentBoxes())
            if (!input->text().isEmpty())
                return true;
        return !ui->CBStatus->currentText().isEmpty();
    };
    if (parentTyped()) {
        const int staged = G;
        BBAddPClick();
        if (G == staged)
            return false;
    }
    if (!valuesAreHeld())
        return false;
    const std::optional<std::vector<QString>> statusCodes = stagedStatusCodes();
    if (!statusCodes)
        return false;

    const std::array<QLineEdit*, 10> student = studentBoxes();
    QStringList values;
    for (const QLineEdit* box : student)
        values << box->text();
    const QStringList insertStudent = statements::studentInsert(values);
    const QStringList lookUp = statements::studentLookup(ui->ESurnameS->text(), ui->ENameS->text(),
                                                         ui->EMiddle_nameS->text());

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
            QStringList cells;
            for (int c = 0; c <= 4; ++c)
                cells << ui->SG1->cell(c, r);
            execute(dm.ADOQ5, statements::parentInsert(cells, QString::number(id),
                                                       (*statusCodes)[size_t(r - 1)]));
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
    return true;
}

bool TfAddStud::holdsWork() const
{
    for (const QLineEdit* box : studentBoxes())
        if (!box->text().isEmpty())
            return true;
    for (const QLineEdit* input : parentBoxes())
        if (!input->text().isEmpty())
            return true;
    if (!ui->CBStatus->currentText().isEmpty())
        return true;
    for (int r = 1; r < ui->SG1->gridRowCount(); ++r)
        for (int c = 0; c < ui->SG1->columnCount(); ++c)
            if (!ui->SG1->cell(c, r).isEmpty())
                return true;
    return false;
}

void TfAddStud::keepInFile(const QString& path) const
{
    QStringList student, parent;
    for (const QLineEdit* box : studentBoxes())
        student << box->text();
    for (const QLineEdit* input : parentBoxes())
        parent << input->text();
    parent << ui->CBStatus->currentText();
    QJsonArray rows;
    for (int r = 1; r < ui->SG1->gridRowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < ui->SG1->columnCount(); ++c)
            cells << ui->SG1->cell(c, r);
        rows.append(texts(cells));
    }
    const QJsonObject kept{
        {QStringLiteral("kind"), QString::fromLatin1(kKeptKind)},
        {QStringLiteral("version"), kKeptVersion},
        {QStringLiteral("student"), texts(student)},
        {QStringLiteral("parent"), texts(parent)},
        {QStringLiteral("rows"), rows},
        {QStringLiteral("staged"), G - 1},
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        cannotKeep(path, file.errorString());
    file.write(QJsonDocument(kept).toJson());
    if (!file.commit())
        cannotKeep(path, file.errorString());
}

void TfAddStud::takeFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        cannotTake(path, file.errorString());
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        cannotTake(path, error.errorString());
    const QJsonObject kept = document.object();
    const std::optional<QStringList> student = textsOf(kept.value(QStringLiteral("student")));
    const std::optional<QStringList> parent = textsOf(kept.value(QStringLiteral("parent")));
    const QJsonValue rowsValue = kept.value(QStringLiteral("rows"));
    const int staged = kept.value(QStringLiteral("staged")).toInt(-1);
    std::vector<QStringList> rows;
    for (const QJsonValue& row : rowsValue.toArray()) {
        const std::optional<QStringList> cells = textsOf(row);
        if (!cells || cells->size() != ui->SG1->columnCount())
            cannotTake(path, QStringLiteral("строки родителей не те"));
        rows.push_back(*cells);
    }
    if (kept.value(QStringLiteral("kind")).toString() != QLatin1String(kKeptKind) ||
        kept.value(QStringLiteral("version")).toInt() != kKeptVersion || !student ||
        student->size() != int(studentBoxes().size()) || !parent ||
        parent->size() != int(parentBoxes().size()) + 1 || !rowsValue.isArray() || staged < 0 ||
        staged >= int(rows.size()) + 1)
        cannotTake(path, QStringLiteral("это не то, что сохраняет окно добавления студента"));

    const std::array<QLineEdit*, 10> studentInputs = studentBoxes();
    for (size_t i = 0; i < studentInputs.size(); ++i)
        studentInputs[i]->setText((*student)[qsizetype(i)]);
    const std::array<QLineEdit*, 5> parentInputs = parentBoxes();
    for (size_t i = 0; i < parentInputs.size(); ++i)
        parentInputs[i]->setText((*parent)[qsizetype(i)]);
    ui->CBStatus->setCurrentIndex(-1);
    ui->CBStatus->setEditText(parent->back());
    ui->SG1->setGridRowCount(int(rows.size()) + 1);
    for (int r = 1; r <= int(rows.size()); ++r)
        for (int c = 0; c < ui->SG1->columnCount(); ++c)
            ui->SG1->setCell(c, r, rows[size_t(r - 1)][c]);
    G = staged + 1;
}

void TfAddStud::BitBtn2Click()
{
    close();
}
