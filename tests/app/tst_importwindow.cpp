// The import window over a file of its own: the menu that opens it, a class
// list read through the open dialog, its columns matched and changed, the
// problems marked on their cells, the choices of the rows that need one, the
// counts, and the write: the students shown in the main window, a cancel that
// leaves the file as it was, a failure that writes nothing, a file that is no
// spreadsheet.

#include "Dataset.h"
#include "DialogAnswer.h"
#include "ErrorBox.h"
#include "Field.h"
#include "Guard.h"
#include "ImportPreview.h"
#include "Message.h"
#include "ModuleFixture.h"
#include "Program.h"
#include "TestSupport.h"
#include "uDataModule.h"
#include "uImport.h"
#include "uMain.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using testsupport::querySql;

namespace {

bool acceptLogin(const QString&, QString&, QString&)
{
    return true;
}

// One student already in the file, to be met again in a sheet; and a
// trigger that refuses a parent named "Отказ", as a full disk would refuse
// a row in the middle of the write.
const char* const kInFile = R"sql(
INSERT INTO Student (Surnames, NameST, Middle_nameS, Phone) VALUES ('Петров', 'Пётр', 'Ильич', '');
CREATE TRIGGER refuse_parent BEFORE INSERT ON Parents WHEN NEW.SurnameP = 'Отказ'
BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;
)sql";

// A class list as a tutor gets it, one problem of each kind. Row numbers are
// the sheet's: the captions are in row 1.
const char* const kClass =
    "Фамилия;Имя;Отчество;Телефон;Дата зачисления;ФИО матери;Примечание\n"
    "Зайцева;Алина;Игоревна;+7 912 100-00-01;01.09.2025;"
    "Зайцева Ольга Петровна;отличница\n" // 2: fine
    "Морозов;;Андреевич;;;;\n"           // 3: no name
    "Соколов;Тимур;;;32.13.2025;;\n"     // 4: a date that is none
    "Петров;Пётр;Ильич;;;;\n"            // 5: already in the file
    "Зайцева;Алина;Игоревна;;;;\n"       // 6: twice in the sheet
    "Лебедев;Марк;;+7 912 100-00-02 или +7 912 100-00-03, звонить только вечером;;;\n";
// 7: a phone longer than its field

} // namespace

class TestImportWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void menuOpensTheWindow();
    void fileIsChosenThroughTheOpenDialog();
    void anotherSheetChosenIsRead();
    void columnsAreMatchedAndCanBeChanged();
    void problemsAreMarkedOnTheirCells_data();
    void problemsAreMarkedOnTheirCells();
    void rowsThatNeedAChoiceOfferIt_data();
    void rowsThatNeedAChoiceOfferIt();
    void countsFollowTheChoices();
    void importWritesTheChosenRowsAndTheMainWindowShowsThem();
    void pendingRowIsPostedBeforeTheImport();
    void cancelWritesNothing_data();
    void cancelWritesNothing();
    void failureInTheMiddleWritesNothing();
    void fileThatIsNoSpreadsheetSaysSoAndKeepsTheWindow();

private:
    bool start();
    QString writeSheet(const QString& name, const QByteArray& text);
    bool openSheet(const QByteArray& text);
    template <typename T = QWidget> T* control(const QString& name) const
    {
        return fImport->findChild<T*>(name);
    }
    QAbstractItemModel* preview() const { return control<QTableView>("GPreview")->model(); }
    QList<QComboBox*> fieldBoxes() const
    {
        return control<QWidget>("Columns")->findChildren<QComboBox*>();
    }
    // The preview's column of `caption`, or -1.
    int previewColumn(const QString& caption) const;
    // The preview's row of sheet row `sheetRow`, or -1.
    int previewRow(int sheetRow) const;
    QString counts() const { return control<QLabel>("LCounts")->text(); }
    // Presses "Импортировать"; `duringWrite` runs once the progress window shows.
    void import(std::function<void(QProgressDialog*)> duringWrite = {});
    QString students() const { return querySql(m_copy.file(), "SELECT count(*) FROM Student"); }

    testsupport::ModuleFixture m_copy;
    QTemporaryDir m_sheets;
    QStringList m_errors;
    QStringList m_messages;
};

void TestImportWindow::initTestCase()
{
    program::prepareApplication(*qApp);
    QVERIFY(!testsupport::ModuleFixture::templateFile({}, QString::fromUtf8(kInFile)).isEmpty());
    QVERIFY(m_sheets.isValid());
}

void TestImportWindow::cleanup()
{
    if (fMain || fDataModule)
        program::destroyWindows();
    controls::setErrorSink(nullptr);
    controls::setMessageSink(nullptr);
    m_messages.clear();
    const QStringList errors = std::exchange(m_errors, {});
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
}

bool TestImportWindow::start()
{
    controls::setErrorSink([this](const QString&, const QString& message) { m_errors << message; });
    controls::setMessageSink([this](const QString&, const QString& text) { m_messages << text; });
    if (!m_copy.copyTemplate({}, QString::fromUtf8(kInFile)))
        return false;
    program::createWindows({acceptLogin, m_copy.directory()});
    program::showMainWindow();
    if (!QTest::qWaitForWindowActive(fMain))
        return false;
    fMain->findChild<QAction*>(QStringLiteral("NImport"))->trigger();
    return QTest::qWaitForWindowActive(fImport);
}

QString TestImportWindow::writeSheet(const QString& name, const QByteArray& text)
{
    const QString path = m_sheets.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return QString();
    return path;
}

bool TestImportWindow::openSheet(const QByteArray& text)
{
    const QString path = writeSheet(QStringLiteral("class.csv"), text);
    return !path.isEmpty() && controls::guarded([&] { fImport->openFile(path); }) &&
           m_errors.isEmpty();
}

int TestImportWindow::previewColumn(const QString& caption) const
{
    for (int c = 0; c < preview()->columnCount(); ++c)
        if (preview()->headerData(c, Qt::Horizontal).toString() == caption)
            return c;
    return -1;
}

int TestImportWindow::previewRow(int sheetRow) const
{
    const int numbers = previewColumn(QStringLiteral("Строка"));
    for (int r = 0; r < preview()->rowCount(); ++r)
        if (preview()->index(r, numbers).data().toInt() == sheetRow)
            return r;
    return -1;
}

void TestImportWindow::import(std::function<void(QProgressDialog*)> duringWrite)
{
    auto* watch = new QTimer(fImport);
    watch->setInterval(1);
    connect(watch, &QTimer::timeout, watch, [watch, duringWrite] {
        auto* dialog = fImport->findChild<QProgressDialog*>();
        if (!dialog)
            return;
        watch->stop();
        watch->deleteLater();
        if (duringWrite)
            duringWrite(dialog);
    });
    watch->start();
    auto* button = control<QPushButton>("BBImport");
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

// --------------------------------------------------------------- the window

void TestImportWindow::menuOpensTheWindow()
{
    QVERIFY(start());
    QCOMPARE(fImport->windowTitle(), QStringLiteral("Импорт из таблицы"));
    QVERIFY(fImport->isWindow());
    QCOMPARE(fImport->parentWidget(), fMain);
    QCOMPARE(fImport->focusWidget(), control("BBFile"));
    // Nothing to import before a file is read.
    QVERIFY(!control<QPushButton>("BBImport")->isEnabled());
    QCOMPARE(counts(), QStringLiteral("Студентов: 0, родителей: 0, строк с замечаниями: 0"));

    // Closed, it is only hidden, and comes back as it was.
    QTest::mouseClick(control<QPushButton>("BBClose"), Qt::LeftButton);
    QVERIFY(!fImport->isVisible());
    TfImport* window = fImport;
    fMain->findChild<QAction*>(QStringLiteral("NImport"))->trigger();
    QVERIFY(QTest::qWaitForWindowActive(fImport));
    QCOMPARE(fImport.made(), window);
}

void TestImportWindow::fileIsChosenThroughTheOpenDialog()
{
    QVERIFY(start());
    const QString path = writeSheet(QStringLiteral("class.csv"), kClass);
    QString filter;
    // Typed into the name box, as a user would.
    testsupport::answerFileDialog(fImport, path, [&filter](QFileDialog* dialog) {
        filter = dialog->nameFilters().join(u'|');
    });
    QTest::mouseClick(control<QPushButton>("BBFile"), Qt::LeftButton);
    QCOMPARE(filter, QStringLiteral("Таблицы (*.xlsx *.ods *.csv)"));
    QCOMPARE(control<QLineEdit>("EFile")->text(), QDir::toNativeSeparators(path));
    QCOMPARE(control<QComboBox>("CBSheet")->currentText(), QStringLiteral("class"));
    QCOMPARE(preview()->rowCount(), 6);
    QVERIFY(control<QPushButton>("BBImport")->isEnabled());
}

void TestImportWindow::anotherSheetChosenIsRead()
{
    QVERIFY(start());
    // Made by LibreOffice: a sheet of notes first, the class second.
    const QString path = QStringLiteral(SHEET_FILES "/libreoffice.xlsx");
    QVERIFY(controls::guarded([&] { fImport->openFile(path); }));
    auto* sheets = control<QComboBox>("CBSheet");
    QCOMPARE(sheets->count(), 2);
    QCOMPARE(sheets->currentIndex(), 0);
    QVERIFY(sheets->isEnabled());
    QCOMPARE(preview()->rowCount(), 0);
    QVERIFY(!control<QPushButton>("BBImport")->isEnabled());

    sheets->setCurrentIndex(1);
    emit sheets->activated(1);
    QCOMPARE(sheets->currentIndex(), 1);
    QCOMPARE(sheets->currentText(), QStringLiteral("Класс 5А"));
    QVERIFY(preview()->rowCount() >= 2);
    QCOMPARE(
        preview()->index(previewRow(2), previewColumn(QStringLiteral("Фамилия"))).data().toString(),
        QStringLiteral("Иванов"));
    QVERIFY(control<QPushButton>("BBImport")->isEnabled());
    QCOMPARE(m_errors, QStringList());
}

void TestImportWindow::columnsAreMatchedAndCanBeChanged()
{
    QVERIFY(start());
    QVERIFY(openSheet(kClass));
    const QList<QComboBox*> boxes = fieldBoxes();
    QCOMPARE(boxes.size(), 7);
    QStringList matched;
    for (QComboBox* box : boxes)
        matched << box->currentText();
    // A column no field is called by is left out until the user says.
    QCOMPARE(matched.last(), QStringLiteral("— не загружать —"));
    QCOMPARE(matched.first(), QStringLiteral("Фамилия"));
    QVERIFY(!matched[5].contains(QStringLiteral("не загружать")));
    for (QComboBox* box : boxes)
        QVERIFY(!box->accessibleName().isEmpty());
    // Tab leads from the file through every column's box to the preview and
    // the buttons.
    QList<QWidget*> chain{control("BBFile"), control("EFile")};
    for (QComboBox* box : boxes)
        chain << box;
    chain << control("GPreview") << control("BBImport") << control("BBClose");
    // The boxes show once the layout has had its turn of the event loop.
    QTRY_VERIFY(boxes.back()->isVisible());
    chain.front()->setFocus();
    for (qsizetype i = 1; i < chain.size(); ++i) {
        QTest::keyClick(fImport->focusWidget(), Qt::Key_Tab);
        QCOMPARE(fImport->focusWidget(), chain[i]);
    }

    // The phone left out: no longer shown, and the too-long phone of row 7
    // no longer a problem.
    const int phone = previewColumn(boxes[3]->currentText());
    QVERIFY(phone >= 0);
    QVERIFY(!preview()
                 ->index(previewRow(7), phone)
                 .data(ImportPreview::ProblemRole)
                 .toString()
                 .isEmpty());
    QCOMPARE(counts(), QStringLiteral("Студентов: 1, родителей: 1, строк с замечаниями: 5"));
    boxes[3]->setCurrentIndex(0);
    emit boxes[3]->activated(0);
    QCOMPARE(preview()->index(previewRow(2), phone).data().toString(), QString());
    QCOMPARE(counts(), QStringLiteral("Студентов: 2, родителей: 1, строк с замечаниями: 4"));

    // The note taken as the address.
    const int address = boxes[6]->findText(QStringLiteral("Где проживает"));
    QVERIFY(address > 0);
    boxes[6]->setCurrentIndex(address);
    emit boxes[6]->activated(address);
    const int shown = previewColumn(boxes[6]->currentText());
    QVERIFY(shown >= 0);
    QCOMPARE(preview()->index(previewRow(2), shown).data().toString(), QStringLiteral("отличница"));
    QCOMPARE(m_errors, QStringList());
}

void TestImportWindow::problemsAreMarkedOnTheirCells_data()
{
    QTest::addColumn<int>("sheetRow");
    QTest::addColumn<QList<int>>("sheetColumns"); // whose fields' cells are marked
    QTest::newRow("no name") << 3 << QList<int>{1};
    QTest::newRow("a date that is none") << 4 << QList<int>{4};
    // A student met before is so by his three names.
    QTest::newRow("already in the file") << 5 << QList<int>{0, 1, 2};
    QTest::newRow("twice in the sheet") << 6 << QList<int>{0, 1, 2};
    QTest::newRow("too long for its field") << 7 << QList<int>{3};
}

void TestImportWindow::problemsAreMarkedOnTheirCells()
{
    QFETCH(int, sheetRow);
    QFETCH(QList<int>, sheetColumns);
    QVERIFY(start());
    QVERIFY(openSheet(kClass));
    const int row = previewRow(sheetRow);
    QVERIFY(row >= 0);
    QList<int> marked;
    for (int c : sheetColumns) {
        marked << previewColumn(fieldBoxes()[c]->currentText());
        QVERIFY(marked.back() >= 0);
    }
    const int notes = previewColumn(QStringLiteral("Замечания"));
    for (int c : marked) {
        const QModelIndex cell = preview()->index(row, c);
        const QString problem = cell.data(ImportPreview::ProblemRole).toString();
        QVERIFY2(!problem.isEmpty(), qPrintable(cell.data().toString()));
        QCOMPARE(cell.data(Qt::ToolTipRole).toString(), problem);
        QCOMPARE(cell.data(Qt::BackgroundRole).value<QBrush>().color(),
                 ImportPreview::problemColour());
        // Told in the row's "Замечания" too.
        QVERIFY(preview()->index(row, notes).data().toString().contains(problem));
    }
    // No other cell of the row is marked, nor any cell of the row without
    // problems.
    for (int c = 0; c < notes; ++c) {
        if (!marked.contains(c))
            QVERIFY2(preview()->index(row, c).data(ImportPreview::ProblemRole).toString().isEmpty(),
                     qPrintable(preview()->headerData(c, Qt::Horizontal).toString()));
        QVERIFY(preview()
                    ->index(previewRow(2), c)
                    .data(ImportPreview::ProblemRole)
                    .toString()
                    .isEmpty());
    }
    QCOMPARE(preview()->index(previewRow(2), notes).data().toString(), QString());
}

void TestImportWindow::rowsThatNeedAChoiceOfferIt_data()
{
    QTest::addColumn<int>("sheetRow");
    QTest::addColumn<QStringList>("choices");
    const QString skip = QStringLiteral("Пропустить");
    QTest::newRow("fine") << 2 << QStringList();
    QTest::newRow("no name: only skipped") << 3 << QStringList();
    QTest::newRow("already in the file")
        << 5 << QStringList{skip, QStringLiteral("Добавить как нового")};
    QTest::newRow("twice in the sheet")
        << 6 << QStringList{skip, QStringLiteral("Добавить как нового")};
    QTest::newRow("too long") << 7 << QStringList{skip, QStringLiteral("Добавить, обрезав")};
}

void TestImportWindow::rowsThatNeedAChoiceOfferIt()
{
    QFETCH(int, sheetRow);
    QFETCH(QStringList, choices);
    QVERIFY(start());
    QVERIFY(openSheet(kClass));
    auto* view = control<QTableView>("GPreview");
    const QModelIndex first = preview()->index(previewRow(sheetRow), 0);
    QCOMPARE(first.data(ImportPreview::ChoicesRole).toStringList(), choices);
    QCOMPARE(bool(first.flags() & Qt::ItemIsEditable), !choices.isEmpty());
    if (choices.isEmpty())
        return;
    // Skipped unless the user says otherwise.
    QCOMPARE(first.data().toString(), choices.first());

    // Reached by the keyboard, the cell opens its combo box; the choice
    // takes effect as it is made.
    view->setFocus();
    view->setCurrentIndex(first);
    auto* box = qobject_cast<QComboBox*>(view->indexWidget(first));
    QVERIFY(box);
    QCOMPARE(box->count(), choices.size());
    box->setCurrentIndex(1);
    emit box->activated(1);
    QCOMPARE(preview()->index(first.row(), 0).data().toString(), choices[1]);
}

void TestImportWindow::countsFollowTheChoices()
{
    QVERIFY(start());
    QVERIFY(openSheet(kClass));
    // Rows 2 to 7 are students; only row 2 has no problem, and only it has a
    // parent: the rows with problems are left out until the user says.
    QCOMPARE(counts(), QStringLiteral("Студентов: 1, родителей: 1, строк с замечаниями: 5"));
    QVERIFY(preview()->setData(preview()->index(previewRow(5), 0), 1, ImportPreview::ChoiceRole));
    QCOMPARE(counts(), QStringLiteral("Студентов: 2, родителей: 1, строк с замечаниями: 5"));
    // A row without a name cannot be chosen.
    QVERIFY(!preview()->setData(preview()->index(previewRow(3), 0), 1, ImportPreview::ChoiceRole));
    QCOMPARE(preview()->index(previewRow(3), 0).data().toString(),
             QStringLiteral("Не загружается"));
    QVERIFY(preview()->setData(preview()->index(previewRow(5), 0), 0, ImportPreview::ChoiceRole));
    QCOMPARE(counts(), QStringLiteral("Студентов: 1, родителей: 1, строк с замечаниями: 5"));
}

// ----------------------------------------------------------------- writing

void TestImportWindow::importWritesTheChosenRowsAndTheMainWindowShowsThem()
{
    QVERIFY(start());
    QVERIFY(openSheet(kClass));
    const int listed = fDataModule->ADOQ1.recordCount();
    // Petrov is added as a new student; the long phone is cut.
    QVERIFY(preview()->setData(preview()->index(previewRow(5), 0), 1, ImportPreview::ChoiceRole));
    QVERIFY(preview()->setData(preview()->index(previewRow(7), 0), 1, ImportPreview::ChoiceRole));
    import();
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_messages, QStringList{QStringLiteral("Импортировано студентов: 3, родителей: 1.")});
    QCOMPARE(students(), QStringLiteral("4"));
    QCOMPARE(querySql(m_copy.file(), "SELECT count(*) FROM Student WHERE Surnames = 'Петров'"),
             QStringLiteral("2"));
    QCOMPARE(querySql(m_copy.file(),
                      "SELECT p.NameP || ' ' || l.Name_statutes FROM Parents p JOIN Student s ON "
                      "s.ID = p.ID_stud JOIN Legal_representative l ON l.ID = p.ID_legal "
                      "WHERE s.Surnames = 'Зайцева'"),
             QStringLiteral("Ольга Мать"));

    // At once in the main window, the first of them current, his details
    // shown.
    data::Dataset& list = fDataModule->ADOQ1;
    QCOMPARE(list.recordCount(), listed + 3);
    QCOMPARE(list.fieldByName(QStringLiteral("Surnames"))->asString(), QStringLiteral("Зайцева"));
    QCOMPARE(fDataModule->tStud.fieldByName(QStringLiteral("Phone"))->asString(),
             QStringLiteral("+7 912 100-00-01"));
    QCOMPARE(fDataModule->tParents.recordCount(), 1);
    // What was imported is now in the file: offered again, it would be a
    // student already there.
    QCOMPARE(
        preview()->index(previewRow(2), 0).data(ImportPreview::ChoicesRole).toStringList().size(),
        2);
}

void TestImportWindow::pendingRowIsPostedBeforeTheImport()
{
    QVERIFY(start());
    QVERIFY(openSheet(kClass));
    data::Dataset& student = fDataModule->tStud;
    student.Edit();
    student.fieldByName(QStringLiteral("School"))->setAsString(QStringLiteral("Лицей № 2"));
    import();
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(querySql(m_copy.file(), "SELECT School FROM Student WHERE Surnames = 'Петров'"),
             QStringLiteral("Лицей № 2"));
    QCOMPARE(students(), QStringLiteral("2"));
}

void TestImportWindow::cancelWritesNothing_data()
{
    QTest::addColumn<bool>("inTheMiddle");
    QTest::newRow("before the first row") << false;
    // At the latest as the last row is told, still inside the transaction.
    QTest::newRow("once rows are written") << true;
}

void TestImportWindow::cancelWritesNothing()
{
    QFETCH(bool, inTheMiddle);
    QVERIFY(start());
    QByteArray many = "Фамилия;Имя;ФИО матери;ФИО отца\n";
    for (int i = 0; i < 3000; ++i)
        many += QStringLiteral("Ученик;%1;Мать %1 Ивановна;Отец %1 Иванович\n").arg(i).toUtf8();
    QVERIFY(openSheet(many));
    QFile file(m_copy.file());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    int toldBeforeCancel = -1;
    import([&](QProgressDialog* dialog) {
        if (!inTheMiddle) {
            toldBeforeCancel = dialog->value();
    dialog->cancel();
    return;
}
auto* poll = new QTimer(dialog);
poll->setInterval(0);
connect(poll, &QTimer::timeout, dialog, [&, dialog, poll] {
    if (inTheMiddle && dialog->value() <= 0)
        return;
    poll->stop();
    toldBeforeCancel = dialog->value();
    dialog->cancel();
});
poll->start();
});
QVERIFY(toldBeforeCancel >= 0);
QCOMPARE(toldBeforeCancel > 0, inTheMiddle);
QCOMPARE(m_errors, QStringList());
QCOMPARE(m_messages,
         QStringList{QStringLiteral("Импорт отменён: в базу данных ничего не записано.")});
QCOMPARE(students(), QStringLiteral("1"));
QVERIFY(file.open(QIODevice::ReadOnly));
QVERIFY(file.readAll() == before);
QCOMPARE(fDataModule->ADOQ1.recordCount(), 1);
}

void TestImportWindow::failureInTheMiddleWritesNothing()
{
    QVERIFY(start());
    QVERIFY(openSheet("Фамилия;Имя;ФИО матери\n"
                      "Зайцева;Алина;Зайцева Ольга\n"
                      "Морозов;Кирилл;Отказ Ирина\n"
                      "Соколов;Тимур;\n"));
    import();
    QCOMPARE(m_messages, QStringList());
    QCOMPARE(m_errors.size(), 1);
    // Says which row.
    QVERIFY2(m_errors.front().contains(u'3'), qPrintable(m_errors.front()));
    m_errors.clear();
    QCOMPARE(students(), QStringLiteral("1"));
    QCOMPARE(querySql(m_copy.file(), "SELECT count(*) FROM Parents"), QStringLiteral("0"));
    QCOMPARE(fDataModule->ADOQ1.recordCount(), 1);
}

void TestImportWindow::fileThatIsNoSpreadsheetSaysSoAndKeepsTheWindow()
{
    QVERIFY(start());
    QVERIFY(openSheet(kClass));
    const QString broken = writeSheet(QStringLiteral("broken.xlsx"), "PK\x03\x04 not a zip at all");
    QVERIFY(!controls::guarded([&] { fImport->openFile(broken); }));
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.front().contains(QStringLiteral("broken.xlsx")),
             qPrintable(m_errors.front()));
    m_errors.clear();
    // The sheet read before is still shown, and nothing was written.
    QVERIFY(control<QLineEdit>("EFile")->text().endsWith(QStringLiteral("class.csv")));
    QCOMPARE(preview()->rowCount(), 6);
    QCOMPARE(students(), QStringLiteral("1"));
}

QTEST_MAIN(TestImportWindow)
#include "tst_importwindow.moc"
