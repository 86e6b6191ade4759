// The sections window over a demo group: where its two controls stand and
// what they are bound to, the length of the cells, the focus on its first
// activation, a new section offered at once by the main window's section
// list, and deleting a section that students still attend.

#include "Confirm.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "DataSource.h"
#include "Dataset.h"
#include "ErrorBox.h"
#include "Field.h"
#include "LookupList.h"
#include "ModuleFixture.h"
#include "Program.h"
#include "TestSupport.h"
#include "uDataModule.h"
#include "uMain.h"
#include "uSections.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

using controls::DBGrid;
using controls::DBNavigator;
using data::Dataset;
using testsupport::querySql;

namespace {

bool acceptLogin(const QString&, QString&, QString&)
{
    return true;
}

QString gridBinding(const DBGrid* grid)
{
    QStringList columns;
    for (int c = 0; c < grid->columnCount(); ++c) {
        const data::Field* f = grid->columnField(c);
        columns << QStringLiteral("%1:%2:%3")
                       .arg(f ? f->name() : QStringLiteral("?"), grid->columnCaption(c))
                       .arg(grid->columnWidth(c));
    }
    return (grid->dataSource() ? grid->dataSource()->name() : QStringLiteral("unbound")) + u' ' +
           columns.join(u';');
}

QString navigatorBinding(const DBNavigator* bar)
{
    static const char* const names[] = {"Insert", "Delete", "Post", "Cancel"};
    QStringList buttons;
    for (int b = DBNavigator::Insert; b <= DBNavigator::Cancel; ++b) {
        const QToolButton* button = bar->button(DBNavigator::Button(b));
        if (button->isVisibleTo(bar))
            buttons << QStringLiteral("%1 %2x%3")
                           .arg(QLatin1String(names[b]))
                           .arg(button->width())
                           .arg(button->height());
    }
    return bar->dataSourceName() + u' ' + buttons.join(QStringLiteral(", "));
}

} // namespace

class TestSections : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void windowStandsAsLaidOut();
    void cellsTakeAtMostTheColumnSize_data();
    void cellsTakeAtMostTheColumnSize();
    void firstActivationFocusesTheGrid();
    void newSectionIsOfferedAtOnceInTheMainWindow();
    void deletingASection_data();
    void deletingASection();

private:
    bool start();
    DBGrid* grid() const { return fSections->findChild<DBGrid*>(QStringLiteral("DBGrid1")); }
    DBNavigator* bar() const
    {
        return fSections->findChild<DBNavigator*>(QStringLiteral("DBNavigator1"));
    }
    // Types text (any letters) into `target`, or the focused widget, key by key.
    void type(const QString& text, QWidget* target = nullptr);
    void showSections();

    testsupport::ModuleFixture m_copy; // of the demo group
    QString m_file;
    QStringList m_errors;
};

void TestSections::initTestCase()
{
    program::prepareApplication(*qApp);
    QVERIFY(!testsupport::ModuleFixture::templateFile({QStringLiteral("--demo")}).isEmpty());
}

void TestSections::cleanup()
{
    if (fMain || fDataModule)
        program::destroyWindows();
    controls::setErrorSink(nullptr);
    controls::setConfirmAnswer(nullptr);
    const QStringList errors = m_errors;
    m_errors.clear();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
}

bool TestSections::start()
{
    controls::setErrorSink([this](const QString&, const QString& message) { m_errors << message; });
    controls::setConfirmAnswer([](const QString&, const QString&) { return true; });
    if (!m_copy.copyTemplate({QStringLiteral("--demo")}))
        return false;
    m_file = m_copy.file();
    QFile(m_file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    program::createWindows({acceptLogin, m_copy.directory()});
    program::showMainWindow();
    return QTest::qWaitForWindowActive(fMain);
}

void TestSections::type(const QString& text, QWidget* target)
{
    for (const QChar c : text) {
        QWidget* to = target ? target : QApplication::focusWidget();
        QVERIFY(to);
        QTest::sendKeyEvent(QTest::Click, to, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void TestSections::showSections()
{
    QTest::mouseClick(fMain->findChild<QPushButton*>(QStringLiteral("BBSection")), Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowActive(fSections));
}

// ------------------------------------------------------------------- layout

void TestSections::windowStandsAsLaidOut()
{
    QVERIFY(start());
    showSections();
    QCOMPARE(fSections->windowTitle(), QStringLiteral("Секции"));
    QCOMPARE(fSections->size(), QSize(447, 209));
    QCOMPARE(fSections->parentWidget(), fMain);

    QStringList children;
    for (QWidget* child : fSections->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        children << child->objectName();
    children.sort();
    QCOMPARE(children, (QStringList{"DBGrid1", "DBNavigator1"}));

    QCOMPARE(gridBinding(grid()),
             QStringLiteral("DSSection Title:Название:164;Descpription:Описание:246"));
    QCOMPARE(navigatorBinding(bar()),
             QStringLiteral("DSSection Insert 52x25, Delete 52x25, Post 52x25, Cancel 52x25"));
    QCOMPARE(grid()->dataset(), &fDataModule->tSection);
    QCOMPARE(grid()->dataset()->recordCount(),
             querySql(m_file, QStringLiteral("SELECT count(*) FROM Sections")).toInt());

    // Neither control follows the window's size.
    for (const QSize size : {QSize(447, 209), QSize(700, 500), QSize(300, 150)}) {
        fSections->resize(size);
        QCoreApplication::processEvents();
        QCOMPARE(grid()->geometry(), QRect(8, 8, 431, 161));
        QCOMPARE(bar()->geometry(), QRect(231, 175, 208, 25));
    }
    const QFont font = fSections->font();
    QCOMPARE(font.family(), QStringLiteral("Tahoma"));
    QCOMPARE(font.pixelSize(), 11);
    QCOMPARE(grid()->titleRow()->font(), font);
}

void TestSections::cellsTakeAtMostTheColumnSize_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("field");

    QTest::newRow("Название") << 0 << "Title";
    QTest::newRow("Описание") << 1 << "Descpription";
}

// The cell editor takes as many characters as the file's column holds,
// counted as the user sees them: an emoji of two code units is one.
void TestSections::cellsTakeAtMostTheColumnSize()
{
    QFETCH(int, column);
    QFETCH(QString, field);

    QVERIFY(start());
    showSections();
    const QString declared = querySql(
        m_file, QStringLiteral("SELECT type FROM pragma_table_info('Sections') WHERE name = '%1'")
                    .arg(field));
    const int size = declared.section(u'(', 1).section(u')', 0, 0).toInt();
    QVERIFY2(size > 0, qPrintable(declared));

    grid()->setFocus();
    grid()->setCurrentColumn(column);
    QTest::keyClick(grid(), Qt::Key_F2);
    QVERIFY(grid()->isEditorOpen());
    QLineEdit* editor = grid()->editor();
    editor->selectAll();
    type(QString(size + 5, u'ж'), editor);
    QCOMPARE(editor->text(), QString(size, u'ж'));

    const QString emoji = QStringLiteral("😀");
    editor->selectAll();
    for (int i = 0; i < size + 5; ++i)
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, emoji, Qt::NoModifier);
    QCOMPARE(editor->text(), emoji.repeated(size));
}

void TestSections::firstActivationFocusesTheGrid()
{
    QVERIFY(start());
    QVERIFY(!fSections->isVisible());
    showSections();
    QTRY_VERIFY(grid()->hasFocus());
}

// ------------------------------------------------------------ working on it

// A section posted here is in the snapshot the main window's section list
// looks up, so it can be chosen for a student at once, and the visit is
// stored with the section's new key.
void TestSections::newSectionIsOfferedAtOnceInTheMainWindow()
{
    QVERIFY(start());
    showSections();
    const QString title = QStringLiteral("Робототехника");
    grid()->setFocus();
    QTest::mouseClick(bar()->button(DBNavigator::Insert), Qt::LeftButton);
    QCOMPARE(fDataModule->tSection.state(), Dataset::State::Insert);
    type(title);
    QTest::mouseClick(bar()->button(DBNavigator::Post), Qt::LeftButton);
    QCOMPARE(fDataModule->tSection.state(), Dataset::State::Browse);
    const QString id =
        querySql(m_file, QStringLiteral("SELECT ID FROM Sections WHERE Title = '%1'").arg(title));
    QVERIFY2(id.toInt() > 0, qPrintable(id));

    // The main window: a new visit for the current student on "О секциях".
    fMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fMain));
    auto* pages = fMain->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    pages->setCurrentIndex(2);
    auto* visits = fMain->findChild<DBGrid*>(QStringLiteral("DBGrid2"));
    auto* visitsBar = fMain->findChild<DBNavigator*>(QStringLiteral("DBNavigator2"));
    const QString student = fDataModule->ADOQ1.fieldByName(QStringLiteral("ID"))->asString();
    visits->setFocus();
    QTest::mouseClick(visitsBar->button(DBNavigator::Insert), Qt::LeftButton);
    QTest::keyClick(visits, Qt::Key_F2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
    controls::LookupList* list = visits->lookupList();
    QVERIFY(list->isVisible());
    QListView* view = list->view();
    int row = -1;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (view->model()->index(r, 0).data().toString() == title)
            row = r;
    QVERIFY2(row >= 0, "the new section is not offered");
    view->setCurrentIndex(view->model()->index(row, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QTest::mouseClick(visitsBar->button(DBNavigator::Post), Qt::LeftButton);

    QCOMPARE(querySql(m_file, QStringLiteral("SELECT count(*) FROM Section_visits "
                                             "WHERE ID_stud = %1 AND ID_section = %2")
                                  .arg(student, id)),
             QStringLiteral("1"));
}

void TestSections::deletingASection_data()
{
    QTest::addColumn<bool>("visited");
    QTest::addColumn<QString>("error");

    QTest::newRow("still attended")
        << true << "This section cannot be deleted: students still attend it.";
    QTest::newRow("attended by no one") << false << "";
}

void TestSections::deletingASection()
{
    QFETCH(bool, visited);
    QFETCH(QString, error);

    QVERIFY(start());
    // The rule is the file's: it holds whatever the windows' snapshots say.
    QVERIFY(testsupport::execSql(
        m_file, visited ? QStringLiteral("INSERT INTO Section_visits (ID_stud, ID_section) "
                                         "VALUES ((SELECT min(ID) FROM Student), "
                                         "(SELECT min(ID) FROM Sections))")
                        : QStringLiteral("DELETE FROM Section_visits WHERE ID_section = "
                                         "(SELECT min(ID) FROM Sections)")));
    showSections();
    Dataset& sections = fDataModule->tSection;
    sections.First();
    const QString id = sections.fieldByName(QStringLiteral("ID"))->asString();
    QCOMPARE(id, querySql(m_file, QStringLiteral("SELECT min(ID) FROM Sections")));
    const int before = sections.recordCount();

    QTest::mouseClick(bar()->button(DBNavigator::Delete), Qt::LeftButton);
    const QStringList shown = m_errors;
    m_errors.clear();
    QCOMPARE(shown, error.isEmpty() ? QStringList() : QStringList{error});
    QCOMPARE(sections.recordCount(), before - (visited ? 0 : 1));
    QCOMPARE(
        querySql(m_file, QStringLiteral("SELECT count(*) FROM Sections WHERE ID = %1").arg(id)),
        visited ? QStringLiteral("1") : QStringLiteral("0"));
    QCOMPARE(sections.state(), Dataset::State::Browse);
}

QTEST_MAIN(TestSections)
#include "tst_sections.moc"
