// Datasets over a small student group: states and their failures, the changed
// mark, finishing a pending row, declared fields, the master-detail link,
// lookups, which datasets can be changed, and date-time text.
//
// Most cases are written as short scripts of steps ("tParents.Edit;
// tParents.SurnameP=Changed; ADOQ1.student(2)") run against datasets set up
// as the data module sets them up, each test on its own copy of the file.

#include "DataLink.h"
#include "DataModuleDeclarations.h"
#include "DataModuleObjects.h"
#include "DataSource.h"
#include "Dataset.h"
#include "FieldText.h"
#include "ModuleFixture.h"
#include "Schema.h"
#include "StudentColumns.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

using data::Dataset;
using data::DataSource;
using data::Field;
using engine::Value;

// The locate cases keep an engine value in a test column, and Qt Test stores column values through
// the metatype system. The macro specialises a Qt template, so it stands at global scope and ahead
// of the first addColumn<Value>().
Q_DECLARE_METATYPE(engine::Value)

using testsupport::execSql;
using testsupport::querySql;
using testsupport::stateName;

namespace {

// ------------------------------------------------------------ the file behind the datasets

// Five students: 1, 3 and 4 have nothing else; 2 and 5 have parents, a
// section visit and a participation. Parents are written out of student order
// so that sorting shows. Section 2's title is longer than a lookup holds.
const char* const kGroup = R"sql(
INSERT INTO Student (Surnames, NameST, Middle_nameS) VALUES
  ('Ivanova', 'Anna', 'Petrovna'), ('Smirnov', 'Boris', 'Olegovich'),
  ('Kuznetsova', 'Vera', ''), ('Popov', 'Gleb', 'Ivanovich'), ('Sokolova', 'Daria', 'Andreevna');
INSERT INTO Sections (Title, Descpription) VALUES
  ('Chess', 'Board games'), ('Mathematical olympiad preparation', 'Problems');
INSERT INTO Event (Title, Date, Data, Result, ID_statutes_of_the_event) VALUES
  ('Olympiad', '2024-03-15 10:00:00', 'School', '', 1),
  ('Concert', '2024-05-20 18:30:00', 'Hall', '', 3);
INSERT INTO Parents (SurnameP, NameP, Middle_NameP, Phohe, Data, ID_stud, ID_legal) VALUES
  ('Sokolova', 'Irina', 'Pavlovna', '111', '', 5, 1),
  ('Smirnov', 'Oleg', 'Borisovich', '222', '', 2, 2),
  ('Sokolov', 'Andrei', 'Ivanovich', '333', '', 5, 2);
INSERT INTO Section_visits (ID_stud, ID_section) VALUES (5, 2), (2, 1);
INSERT INTO Activity (ID_event, ID_stud, Personal_results) VALUES (1, 5, 'First place'), (2, 2, 'Choir');
)sql";

// A file with only the tables given, marked as a velmora database.
bool makeBareFile(const QString& path, const QString& tables)
{
    // The mark's SQL runs ahead of the caller's statements, in one script. No table but the
    // caller's is created, so the tests that use such a file open a single dataset by name and do
    // not call openAll().
    return execSql(path, QString::fromStdString(engine::schema::fileMark()) + tables);
}

// QString::replace() leaves the text as it is when it finds no match. The result is therefore
// read-only only while settingsFor() writes the mode as exactly "Mode=Share Deny None"; if that
// wording changes, this replacement must change with it, or the read-only rows of
// whichDatasetsCanBeChanged run against a writable file and fail.
QString readOnlySettings(const QString& path)
{
    QString s = testsupport::settingsFor(path);
    s.replace(QStringLiteral("Mode=Share Deny None"), QStringLiteral("Mode=Read"));
    return s;
}

// ------------------------------------------------------------ the datasets

// A bound edit box holding typed text that it writes into its field when
// asked. When the field changes by other means the box shows the new value
// and its typed text is gone.
class TypingLink : public data::DataLink
{
public:
    // The link holds a bare pointer to the field, so the field must live as long as the link is
    // attached. The text counts as typed from the moment the link is made: there is no separate
    // step for typing it.
    TypingLink(Field* field, QString text) : m_field(field), m_text(std::move(text)) {}
    // A null field stands for a change of the whole record and drops the typed text just as a
    // change of this very field does. A change of some other field leaves it waiting.
    void recordChanged(Field* field) override
    {
        if (field == m_field || !field)
            m_pending = false;
    }
    void updateData() override
    {
        // Once written or replaced, the text must not be written a second time: a later request
        // would put the old text over a newer value of the field and mark the row as changed.
        if (!m_pending)
            return;
        // This may raise, for example for 'abc' in an integer field. The flag is cleared on the
        // line after, so a refused text stays pending and is offered again at the next request,
        // unless recordChanged() has dropped it in the meantime.
        m_field->setAsString(m_text);
        m_pending = false;
    }

private:
    Field* m_field;
    QString m_text;
    // True from construction until the text has been written into the field or a change of the
    // field has made it obsolete. Nothing sets it again, so one link stands for one piece of
    // typing.
    bool m_pending = true;
};

// Holds the typing links apart from the module's objects so that they outlive
// the data sources, which tell them when they go.
struct TypingLinks
{
    // The data sources are given the plain addresses of these links. Holding each link through a
    // unique_ptr keeps its address fixed when the vector grows; links stored by value would be
    // moved and leave the sources with stale pointers.
    std::vector<std::unique_ptr<TypingLink>> links;
};

// The data module's own objects, declared as the program declares them.
struct Module : TypingLinks, DataModuleObjects
{
    // Bases are built in the order they are listed and destroyed in reverse. TypingLinks comes
    // first in that list, so the datasets and data sources are gone before the links are freed;
    // swapping the two bases would break this.
    explicit Module(const QString& settings) : DataModuleObjects(settings)
    {
        declareDataModule(*this);
    }

    // In the data module's order of opening.
    std::vector<Dataset*> all() { return openedAtStart(); }

    // An error raised by one Open() ends the loop, leaving the datasets after it closed. The order
    // matters to the details: one opened after its master opens already filtered by the master's
    // current row, as detailOpenedWhileMasterClosedIsUnfiltered shows.
    void openAll()
    {
        for (Dataset* ds : all())
            ds->Open();
    }

    // Finds a dataset by its exact name, case included, among those opened at the start. A name
    // that is not there is a mistake in the test's script, not a result to report, so it ends the
    // whole program instead of raising an error that failureOf() would take for the dataset's own.
    Dataset& ds(const QString& name)
    {
        for (Dataset* ds : all())
            if (ds->name() == name)
                return *ds;
        // qFatal() does not return, which is why the function can end here without giving back a
        // reference.
        qFatal("no dataset %s", qPrintable(name));
    }

    // Goes from a dataset to the data source that controls would be attached to, by comparing
    // addresses. The first match is taken. The typed step of run() and the count check in
    // listChangedWhileReadInPieces attach their links through it.
    DataSource& source(Dataset& ds)
    {
        for (DataSource* s : dataSources())
            if (s->dataset() == &ds)
                return *s;
        qFatal("no data source for %s", qPrintable(ds.name()));
    }

    // Puts ADOQ1 on the student with this ID.
    void student(qint64 id)
    {
        // The search reads the IDs row by row without making any row current, so the details do
        // not follow along while it looks. In a list that is read in pieces, asking for a far row
        // also causes the rows up to it to be read.
        for (int row = 0; row < ADOQ1.recordCount(); ++row)
            if (ADOQ1.fieldByName(QStringLiteral("ID"))->valueAt(row) == Value::integer(id)) {
                // This one move is where a pending row elsewhere gets finished, and it may raise:
                // in the step "ADOQ1.student(2)" after a refused parent row the error comes from
                // here and the list stays on student 5. The loop is left at once because finishing
                // may have changed the rows it was counting.
                ADOQ1.MoveTo(row);
                return;
            }
        // An ID that is not in the list is a mistake in the test, so the program ends. Callers
        // that run with an empty list therefore skip student() altogether.
        qFatal("no student %lld", id);
    }

    // Runs steps separated by ";":
    //   ds.Open ... ds.Delete, ds.First/Prior/Next/Last, ds.finish (finishing
    //   the pending row), ds.MoveTo(n), ADOQ1.student(id),
    //   ds.Field=text (written as a control writes typed text),
    //   ds.typed(Field)=text (typed into a bound box, not yet written).
    void run(const QString& script)
    {
        // Empty parts are skipped, so an empty script does nothing and passes. A part made of
        // blanks alone is not skipped: trimmed, it names no dataset and ends in ds()'s qFatal(),
        // so a script must not end in "; ". For the same reason no text in a script can contain a
        // semicolon.
        for (QString step : script.split(u';', Qt::SkipEmptyParts)) {
            // The blanks after a semicolon go, and so do blanks at the end of a step, which means
            // that a text written by a script cannot end in a space.
            step = step.trimmed();
            // The first dot separates the dataset from the operation; later dots belong to the
            // text. "ADOQ1.Average_score=4.50" gives the dataset "ADOQ1" and the operation
            // "Average_score=4.50".
            const qsizetype dot = step.indexOf(u'.');
            Dataset& d = ds(step.left(dot));
            const QString op = step.mid(dot + 1);
            // Takes what stands between the first pair of brackets. For "typed(SurnameP)=Changed"
            // the brackets are at 5 and 14, so eight characters are taken from position 6, giving
            // "SurnameP".
            const auto argument = [&op] {
                return op.mid(op.indexOf(u'(') + 1, op.indexOf(u')') - op.indexOf(u'(') - 1);
            };
            // This must be tested before the plain "=" below, since "typed(Field)=text" holds an
            // equals sign too and would otherwise be taken for a write to a field called
            // "typed(Field)".
            if (op.startsWith(u"typed(")) {
                // Editing is asked for first, as a control does at the first key press. If that
                // raises, no link has been made yet. It also means that the notices sent while
                // editing starts cannot reach the new link and clear its text.
                source(d).requestEdit();
                links.push_back(std::make_unique<TypingLink>(d.fieldByName(argument()),
                                                             op.mid(op.indexOf(u'=') + 1)));
                // The source gets a plain pointer; ownership stays with the links vector of this
                // module. From here on the typed text waits until something asks the bound
                // controls to write what they hold.
                source(d).addLink(links.back().get());
            } else if (op.contains(u'=')) {
                // The split is at the first equals sign, so the text may hold further ones.
                // Nothing after the sign means an empty text, which is still a write:
                // "tActivity.Personal_results=" marks the row as changed, and "tParents.ID_legal="
                // clears a key.
                const qsizetype eq = op.indexOf(u'=');
                d.fieldByName(op.left(eq))->setAsString(op.mid(eq + 1));
            } else if (op == u"Open") {
                d.Open();
            } else if (op == u"Close") {
                d.Close();
            } else if (op == u"Edit") {
                d.Edit();
            } else if (op == u"Insert") {
                d.Insert();
            } else if (op == u"Append") {
                d.Append();
            } else if (op == u"Post") {
                d.Post();
            } else if (op == u"Cancel") {
                d.Cancel();
            } else if (op == u"Delete") {
                d.Delete();
            } else if (op == u"finish") {
                // The word "finish" stands for CheckBrowseMode(): a row that was written to is
                // posted, one left untouched is dropped, and the dataset ends in browse state
                // unless the post is refused.
                d.CheckBrowseMode();
            } else if (op == u"First") {
                d.First();
            } else if (op == u"Prior") {
                d.Prior();
            } else if (op == u"Next") {
                d.Next();
            } else if (op == u"Last") {
                d.Last();
            } else if (op.startsWith(u"MoveTo(")) {
                // toInt() gives 0 for text that is not a number, so a misspelt argument would
                // quietly move to the first row.
                d.MoveTo(argument().toInt());
            } else if (op.startsWith(u"student(")) {
                // This acts on ADOQ1 whatever dataset name stands before the dot; the scripts
                // write "ADOQ1.student(n)" to say what really happens.
                student(argument().toLongLong());
            } else {
                // A misspelt step ends the program, so it can never pass for a step that succeeded
                // or for an error of the dataset.
                qFatal("unknown step %s", qPrintable(step));
            }
        }
    }
};

// Another program changing the file: SQLite's own shell, in a process of its
// own. False, with a warning, when it fails.
bool anotherProgram(const QString& path, const QString& sql)
{
    // The shell is looked up on the PATH of the machine running the tests. Without it the callers'
    // QVERIFY fails, with this warning in the log to explain why.
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        qWarning("no sqlite3 shell on the PATH");
        return false;
    }
    QProcess p;
    // With -bail the shell stops at the first failing statement and reports it through its exit
    // code, so a script that went wrong halfway is not taken for a change that was made.
    p.start(shell, {QStringLiteral("-bail"), path, sql});
    // Waits up to 30 seconds. A shell that could not be started, one still running after that, one
    // that crashed and one that returned an error code are all failures. The caller goes on only
    // after the other process has ended and its changes are in the file.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("sqlite3 failed: %s", p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Runs a script; returns the message of the error it raised, or empty.
QString failureOf(Module& m, const QString& script)
{
    // Only engine errors are turned into a message; anything else passes through. Steps ahead of
    // the failing one have taken effect and the ones after it have not run, which is what lets a
    // test look at the state in which the failure left the datasets.
    try {
        m.run(script);
    } catch (const engine::EngineError& e) {
        return e.message();
    }
    return {};
}

// Gives -1 when the value is missing or is not an integer, so a dataset without a current row and
// a new row without a key both give -1, not an error.
qint64 currentId(const Dataset& ds)
{
    const Value v = ds.fieldByName(QStringLiteral("ID"))->value();
    return v.isInteger() ? v.toInteger() : -1;
}

// The values of a field over the rows in view.
QList<qint64> column(const Dataset& ds, const QString& field)
{
    QList<qint64> values;
    // The count is asked for again on each pass because reading values can itself read more of a
    // list that comes in pieces, and the number of rows may turn out different from the first
    // count.
    for (int row = 0; row < ds.recordCount(); ++row) {
        const Value v = ds.fieldByName(field)->valueAt(row);
        values << (v.isInteger() ? v.toInteger() : -1);
    }
    return values;
}

QList<qint64> idsFromFile(const QString& path, const QString& sql)
{
    QList<qint64> ids;
    // The file is read on a connection of its own, apart from the datasets, so it shows what has
    // been stored and not what a dataset merely holds.
    testsupport::DirectFile file(path, testsupport::DirectFile::ReadOnly);
    // A query that fails gives an empty list, the same as one that finds no rows. Tests for which
    // that would matter compare the list's size first, as listIsReadAsFarAsLookedAt does with
    // 9005.
    for (const QVariant& value : file.column(sql).value_or(QVariantList()))
        ids << (value.isNull() ? -1 : value.toLongLong());
    return ids;
}

// Enough students after the group's five for the list to be read in several
// pieces.
const char* const kManyStudents = R"sql(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9000)
INSERT INTO Student (Surnames) SELECT 'Student ' || i FROM n;
)sql";

// Remembers the record count each time the rows in view are said to have
// changed: what a grid would show.
class CountSeen : public data::DataLink
{
public:
    // Keeps a reference to the dataset and does not own it, so the link must be taken off its data
    // source before either of the two goes.
    explicit CountSeen(const Dataset& ds) : m_ds(ds) {}
    void dataSetChanged() override { count = m_ds.recordCount(); }
    // Stays at -1 until the first notice arrives or the test sets it; no real count is negative.
    int count = -1;

private:
    const Dataset& m_ds;
};

} // namespace

// Each slot ending in _data fills a table that Qt Test feeds row by row to the slot of the same
// name. init() runs before each of those rows, so a case never sees what the previous one wrote.
// The usual flow is to open a fresh Module, put ADOQ1 on a student, run a script, and compare both
// the datasets and the file, the latter read on a separate connection.
class TestDataset : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void stateTable_data();
    void stateTable();
    void changedMark_data();
    void changedMark();
    void finishingPostsChangedRowsAndDropsOthers_data();
    void finishingPostsChangedRowsAndDropsOthers();
    void cancelRestoresStoredValues();
    void refusedPostKeepsRowPending_data();
    void refusedPostKeepsRowPending();
    void moveFromUntouchedNewRow_data();
    void moveFromUntouchedNewRow();
    void deleteMovesToFollowingRow_data();
    void deleteMovesToFollowingRow();
    void deleteOfRowChangedByAnotherProgram_data();
    void deleteOfRowChangedByAnotherProgram();

    void declaredFieldsThatDoNotFit_data();
    void declaredFieldsThatDoNotFit();
    void declaredFieldsThatFit_data();
    void declaredFieldsThatFit();
    void fieldsByNameAndPosition();
    void readOnlyFields_data();
    void readOnlyFields();
    void duplicateColumnNamesAreNumbered();

    void detailShowsCurrentStudentsRows_data();
    void detailShowsCurrentStudentsRows();
    void detailOpenedWhileMasterClosedIsUnfiltered();
    void insertingMasterEmptiesDetails();
    void studentPostedInListOrTabShowsInTheOther_data();
    void studentPostedInListOrTabShowsInTheOther();
    void studentPostedInListShowsOnTabAsStored_data();
    void studentPostedInListShowsOnTabAsStored();
    void newDetailRowGetsMasterKey_data();
    void newDetailRowGetsMasterKey();
    void detailRowGivenAnotherStudent_data();
    void detailRowGivenAnotherStudent();
    void detailRowAlwaysBelongsToAStudent_data();
    void detailRowAlwaysBelongsToAStudent();
    void longRunsOfDetailRows_data();
    void longRunsOfDetailRows();
    void studentTabCannotInsert_data();
    void studentTabCannotInsert();
    void studentTabEditsTheStudentBeingTyped_data();
    void studentTabEditsTheStudentBeingTyped();
    void fetchRowsReadsRowsWrittenOutside();
    void listIsReadAsFarAsLookedAt();
    void listReadInPiecesByWhatItReads_data();
    void listReadInPiecesByWhatItReads();
    void listChangedWhileReadInPieces_data();
    void listChangedWhileReadInPieces();

    void lookupValues_data();
    void lookupValues();
    void lookupDateFollowsTheDefaultLocale();
    void lookupDatasetFinishedWhenRowsAreRead_data();
    void lookupDatasetFinishedWhenRowsAreRead();
    void locateComparesTypedValues_data();
    void locateComparesTypedValues();

    void whichDatasetsCanBeChanged_data();
    void whichDatasetsCanBeChanged();

    void dateTimeTextRoundTrips_data();
    void dateTimeTextRoundTrips();
    void invalidDateTimeTextIsRefused();
    void unreadableStoredDateCanBeCorrected_data();
    void unreadableStoredDateCanBeCorrected();
    void realOutsideIntegerRangeIsRefused_data();
    void realOutsideIntegerRangeIsRefused();

private:
    testsupport::ModuleFixture m_copy; // the group's file, copied for each test
    QTemporaryDir m_dir;               // files made by the tests themselves
    QString m_path;                    // this test's file
    // Grows by one with each call of init() and serves to give the bare files different names.
    // They all lie in m_dir, which lives as long as the test object, so a fixed name would meet
    // the file of an earlier case.
    int m_copies = 0;
};

void TestDataset::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Takes the same arguments as the copy made in init(). A mistake in the group's SQL therefore
    // shows here, once, and Qt Test runs none of the test functions after a failing
    // initTestCase().
    QVERIFY(!testsupport::ModuleFixture::templateFile({}, QString::fromUtf8(kGroup)).isEmpty());
}

void TestDataset::init()
{
    // Counted once for each data row, not once for each test function, because Qt Test calls
    // init() before every row.
    ++m_copies;
    QVERIFY(m_copy.copyTemplate({}, QString::fromUtf8(kGroup)));
    // The declared-field tests later point m_path at a bare file of their own; this line brings it
    // back to the fresh copy for the next case.
    m_path = m_copy.file();
}

// ------------------------------------------------------------ states

void TestDataset::stateTable_data()
{
    QTest::addColumn<QString>("setup"); // after opening all, ADOQ1 on student 5
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("subject"); // the dataset whose state is checked
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("message");

    // A closed dataset gives two different refusals. Operations that need rows say that it is
    // closed, while Post looks first for a row being edited and says there is none; Cancel and
    // Close on a closed dataset are accepted without a word.
    const QString closedMsg =
        QStringLiteral("tParents: Cannot perform this operation on a closed dataset");
    const QString notEditing = QStringLiteral("tParents: Dataset not in edit or insert mode");
    const QString closed = QStringLiteral("tParents.Close");
    const QString editing = QStringLiteral("tParents.Edit");
    const QString changed = QStringLiteral("tParents.Edit; tParents.SurnameP=Changed");
    const QString inserting = QStringLiteral("tParents.Insert");
    const QString typedNew = QStringLiteral("tParents.Insert; tParents.SurnameP=New");
    // The field itself accepts 99, as it is a proper integer. The refusal comes only when the row
    // is posted, which makes this the way to get a row that is pending, changed and impossible to
    // store.
    const QString refused = QStringLiteral("tParents.Edit; tParents.ID_legal=99");
    const QString refusedNew = QStringLiteral("tParents.Append; tParents.ID_legal=99");
    const QString refusal = QStringLiteral("There is no parent status with this code");
    const QString p = QStringLiteral("tParents");

    // One line of the table below. The operation is written without its dataset, since these rows
    // all concern tParents, and an empty message means that the operation is expected to succeed.
    struct Row
    {
        const char* name;
        QString setup;
        const char* operation;
        const char* next;
        QString message;
    };
    // The first word of a name is the state the setup leaves behind. Operations that begin a new
    // row finish the pending one first: in "insert: Insert" the typed 'New' is posted and another
    // new row begun, so the state is insert before and after. In "insert: Append refused" that
    // posting fails and the first new row is still the pending one.
    const Row rows[] = {
        {"closed: Open", closed, "Open", "browse", {}},
        {"closed: Edit", closed, "Edit", "closed", closedMsg},
        {"closed: Insert", closed, "Insert", "closed", closedMsg},
        {"closed: Append", closed, "Append", "closed", closedMsg},
        {"closed: Post", closed, "Post", "closed", notEditing},
        {"closed: Cancel", closed, "Cancel", "closed", {}},
        {"closed: Delete", closed, "Delete", "closed", closedMsg},
        {"closed: Close", closed, "Close", "closed", {}},
        {"closed: finishing", closed, "finish", "closed", closedMsg},
        {"closed: Next", closed, "Next", "closed", closedMsg},
        {"closed: MoveTo", closed, "MoveTo(0)", "closed", closedMsg},

        {"browse: Open", {}, "Open", "browse", {}},
        {"browse: Edit", {}, "Edit", "edit", {}},
        {"browse: Insert", {}, "Insert", "insert", {}},
        {"browse: Append", {}, "Append", "insert", {}},
        {"browse: Post", {}, "Post", "browse", notEditing},
        {"browse: Cancel", {}, "Cancel", "browse", {}},
        {"browse: Delete", {}, "Delete", "browse", {}},
        {"browse: Close", {}, "Close", "closed", {}},
        {"browse: finishing", {}, "finish", "browse", {}},
        {"browse: Next", {}, "Next", "browse", {}},

        {"browse, empty: Edit", QStringLiteral("ADOQ1.student(3)"), "Edit", "insert", {}},
        {"browse, empty: Delete", QStringLiteral("ADOQ1.student(3)"), "Delete", "browse",
         QStringLiteral("tParents: Cannot perform this operation on an empty dataset")},

        {"edit: Open", editing, "Open", "edit", {}},
        {"edit: Edit", editing, "Edit", "edit", {}},
        {"edit: Insert", editing, "Insert", "insert", {}},
        {"edit: Append", changed, "Append", "insert", {}},
        {"edit: Post", changed, "Post", "browse", {}},
        {"edit: Cancel", changed, "Cancel", "browse", {}},
        {"edit: Delete", changed, "Delete", "browse", {}},
        {"edit: Close", changed, "Close", "closed", {}},
        {"edit: finishing", changed, "finish", "browse", {}},
        {"edit: finishing unchanged", editing, "finish", "browse", {}},
        {"edit: Next", changed, "Next", "browse", {}},
        {"edit: Post refused", refused, "Post", "edit", refusal},
        {"edit: finishing refused", refused, "finish", "edit", refusal},

        {"insert: Open", inserting, "Open", "insert", {}},
        {"insert: Edit", inserting, "Edit", "insert", {}},
        {"insert: Insert", typedNew, "Insert", "insert", {}},
        {"insert: Append", inserting, "Append", "insert", {}},
        {"insert: Post", typedNew, "Post", "browse", {}},
        {"insert: Cancel", typedNew, "Cancel", "browse", {}},
        {"insert: Delete", typedNew, "Delete", "browse", {}},
        {"insert: Close", typedNew, "Close", "closed", {}},
        {"insert: finishing", typedNew, "finish", "browse", {}},
        {"insert: finishing untouched", inserting, "finish", "browse", {}},
        {"insert: Prior", typedNew, "Prior", "browse", {}},
        {"insert: Post refused", refusedNew, "Post", "insert", refusal},
        {"insert: Append refused", refusedNew, "Append", "insert", refusal},
        {"insert: Last refused", refusedNew, "Last", "insert", refusal},
    };
    // Puts the dataset's name before the operation, so "Open" becomes the step "tParents.Open",
    // and names the same dataset as the one whose state is checked.
    for (const Row& r : rows)
        QTest::newRow(r.name) << r.setup << p + u'.' + QLatin1String(r.operation) << p
                              << QString::fromLatin1(r.next) << r.message;

    // ADOQ2 joins several tables and cannot be changed. The refusal must come before anything is
    // begun, so the state stays browse in these four cases.
    const QString readOnly = QStringLiteral("ADOQ2: Cannot modify a read-only dataset");
    QTest::newRow("join: Edit") << QString() << "ADOQ2.Edit"
                                << "ADOQ2"
                                << "browse" << readOnly;
    QTest::newRow("join: Insert") << QString() << "ADOQ2.Insert"
                                  << "ADOQ2"
                                  << "browse" << readOnly;
    QTest::newRow("join: Append") << QString() << "ADOQ2.Append"
                                  << "ADOQ2"
                                  << "browse" << readOnly;
    QTest::newRow("join: Delete") << QString() << "ADOQ2.Delete"
                                  << "ADOQ2"
                                  << "browse" << readOnly;

    // The student tab is linked to the list by the student's own key, so a new row there would
    // have to be given a value for ID, a field that cannot be written. Insert and Append fail for
    // that reason and leave the tab browsing its one student, while Edit is allowed.
    const QString idFixed = QStringLiteral("Field 'ID' cannot be modified");
    QTest::newRow("student tab: Insert") << QString() << "tStud.Insert"
                                         << "tStud"
                                         << "browse" << idFixed;
    QTest::newRow("student tab: Append") << QString() << "tStud.Append"
                                         << "tStud"
                                         << "browse" << idFixed;
    QTest::newRow("student tab: Edit") << QString() << "tStud.Edit"
                                       << "tStud"
                                       << "edit" << QString();

    // tSection is not linked to the list, so it stands on its first section, Chess, which student
    // 2 visits. The message is the text a user would see, and the row stays.
    QTest::newRow("section still attended: Delete")
        << QString() << "tSection.Delete"
        << "tSection"
        << "browse"
        << "This section cannot be deleted: students still attend it";
}

void TestDataset::stateTable()
{
    QFETCH(QString, setup);
    QFETCH(QString, operation);
    QFETCH(QString, subject);
    QFETCH(QString, next);
    QFETCH(QString, message);

    // The three steps of preparation must succeed. Only the operation under test goes through
    // failureOf(), so an error in a setup cannot be mistaken for the refusal that a case expects.
    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.student(5));
    VERIFY_ENGINE(m.run(setup));

    QCOMPARE(failureOf(m, operation), message);
    // Checked after failures as well as successes: a refused operation must leave the state the
    // table names, for example "insert" for a new row whose post was refused.
    QCOMPARE(stateName(m.ds(subject)), next);
}

void TestDataset::changedMark_data()
{
    QTest::addColumn<QString>("script"); // after opening all, ADOQ1 on student 5
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("modified");

    QTest::newRow("edit begun") << "tParents.Edit"
                                << "tParents" << false;
    QTest::newRow("another value written") << "tParents.Edit; tParents.SurnameP=Other"
                                           << "tParents" << true;
    // The mark tells that a field was written, not that its value differs. 'Sokolova' over
    // 'Sokolova' still counts as a change, and finishing such a row posts it.
    QTest::newRow("the same text written") << "tParents.Edit; tParents.SurnameP=Sokolova"
                                           << "tParents" << true;
    QTest::newRow("the same key written") << "tParents.Edit; tParents.ID_legal=1"
                                          << "tParents" << true;
    QTest::newRow("a new row") << "tSection.Append"
                               << "tSection" << false;
    // The link puts the student's key into the new row, and that must not count as the user's
    // typing. If it did, a new row that was only opened and left would be stored instead of
    // dropped.
    QTest::newRow("a new detail row, given its student") << "tParents.Insert"
                                                         << "tParents" << false;
    QTest::newRow("a new detail row, appended") << "tActivity.Append"
                                                << "tActivity" << false;
    // Writing an empty text into a new row is a write like any other, so this row would be posted
    // when finished.
    QTest::newRow("a new detail row, written") << "tActivity.Append; tActivity.Personal_results="
                                               << "tActivity" << true;
    QTest::newRow("after post") << "tParents.Edit; tParents.NameP=X; tParents.Post"
                                << "tParents" << false;
    QTest::newRow("after cancel") << "tParents.Edit; tParents.NameP=X; tParents.Cancel"
                                  << "tParents" << false;
    // A text that the field refuses has changed nothing, so the row is still unmarked although the
    // script ended in an error.
    QTest::newRow("after a refused write") << "tParents.Edit; tParents.ID_legal=abc"
                                           << "tParents" << false;
}

void TestDataset::changedMark()
{
    QFETCH(QString, script);
    QFETCH(QString, subject);
    QFETCH(bool, modified);

    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.student(5));
    // Only the refused-write row of the table raises here. The message is left aside because
    // refusedPostKeepsRowPending and readOnlyFields compare messages.
    failureOf(m, script); // a refused write is one of the cases
    Dataset& ds = m.ds(subject);
    // Reading the row's lookups is no change either.
    for (int i = 0; i < ds.fieldCount(); ++i)
        (void)ds.field(i)->asString();
    QCOMPARE(ds.isModified(), modified);
}

void TestDataset::finishingPostsChangedRowsAndDropsOthers_data()
{
    QTest::addColumn<QString>("script"); // after opening all, ADOQ1 on student 5
    QTest::addColumn<QString>("query");  // on the file afterwards
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<int>("rowsInView");

    // Student 5 starts with two parents, IDs 1 and 3. A dropped new row therefore leaves this
    // count at 2, whereas the query below starts at 0 and reaches 1 when the changed or new row
    // has really been stored under him.
    const QString parents5 = QStringLiteral("SELECT count(*) FROM Parents WHERE ID_stud = 5");
    const QString changedParents =
        QStringLiteral("SELECT count(*) FROM Parents WHERE SurnameP = 'Changed' AND ID_stud = 5");

    QTest::newRow("changed row, finishing")
        << "tParents.Edit; tParents.SurnameP=Changed; tParents.finish" << changedParents << "1"
        << "tParents" << 2;
    QTest::newRow("changed row, next row")
        << "tParents.Edit; tParents.SurnameP=Changed; tParents.Next" << changedParents << "1"
        << "tParents" << 2;
    // The row is finished by the list, not by its own dataset: moving ADOQ1 first posts what is
    // pending in tParents. The one row then in view is the only parent of student 2.
    QTest::newRow("changed row, master moves")
        << "tParents.Edit; tParents.SurnameP=Changed; ADOQ1.student(2)" << changedParents << "1"
        << "tParents" << 1;
    // The text sits in a bound box and has not reached the field. Finishing has to ask the
    // controls for what they hold before it decides whether the row was changed; otherwise the
    // edit would look untouched and be dropped.
    QTest::newRow("typed but not written, finishing")
        << "tParents.typed(SurnameP)=Changed; tParents.finish" << changedParents << "1"
        << "tParents" << 2;
    QTest::newRow("typed but not written, master moves")
        << "tParents.typed(SurnameP)=Changed; ADOQ1.student(2)" << changedParents << "1"
        << "tParents" << 1;
    QTest::newRow("new row, finishing")
        << "tParents.Insert; tParents.SurnameP=Changed; tParents.finish" << changedParents << "1"
        << "tParents" << 3;
    // Four rows in view are the two stored ones, the one that the second Append posted and the new
    // blank one. The untouched variant further down gives three, because its first blank row is
    // dropped.
    QTest::newRow("new row, appending again")
        << "tParents.Append; tParents.SurnameP=Changed; tParents.Append" << changedParents << "1"
        << "tParents" << 4;
    // The list's first student has no parents, so nothing is in view afterwards although the new
    // row was stored under student 5.
    QTest::newRow("new row, master moves")
        << "tParents.Append; tParents.SurnameP=Changed; ADOQ1.First" << changedParents << "1"
        << "tParents" << 0;
    // An edit in which nothing was written is ended without a post.
    QTest::newRow("unchanged edit, next row") << "tParents.Edit; tParents.Next" << parents5 << "2"
                                              << "tParents" << 2;
    QTest::newRow("untouched new row, next row")
        << "tParents.Insert; tParents.Next" << parents5 << "2"
        << "tParents" << 2;
    QTest::newRow("untouched new row, first row")
        << "tParents.Append; tParents.First" << parents5 << "2"
        << "tParents" << 2;
    QTest::newRow("untouched new row, finishing")
        << "tParents.Insert; tParents.finish" << parents5 << "2"
        << "tParents" << 2;
    QTest::newRow("untouched new row, appending again")
        << "tParents.Append; tParents.Append" << parents5 << "2"
        << "tParents" << 3;
    QTest::newRow("untouched new row, master moves")
        << "tParents.Insert; ADOQ1.student(2)" << parents5 << "2"
        << "tParents" << 1;
    QTest::newRow("untouched new event, appending again") << "tEvent.Append; tEvent.Append"
                                                          << "SELECT count(*) FROM Event"
                                                          << "2"
                                                          << "tEvent" << 3;
    // Compare the case above: there the first blank event is dropped, leaving two stored and one
    // new; here 'Quiz' is posted, leaving three stored and one new.
    QTest::newRow("typed new event, appending again")
        << "tEvent.Append; tEvent.Title=Quiz; tEvent.Append"
        << "SELECT count(*) FROM Event WHERE Title = 'Quiz'"
        << "1"
        << "tEvent" << 4;
    // Close is the exception among the ways of leaving a row: it throws the change away instead of
    // posting it. A closed dataset counts no rows, hence the 0.
    QTest::newRow("changed row, closing drops it")
        << "tParents.Edit; tParents.SurnameP=Changed; tParents.Close" << changedParents << "0"
        << "tParents" << 0;
    QTest::newRow("new row, closing drops it")
        << "tParents.Insert; tParents.SurnameP=Changed; tParents.Close" << parents5 << "2"
        << "tParents" << 0;
    // tActivity takes its lookup texts from tEvent, and reading its rows finishes a pending event.
    // Closing tActivity must not do so: the event stays pending, nothing is stored, and both
    // events are still in view.
    QTest::newRow("pending participation closed, changed event stays pending")
        << "tActivity.Edit; tEvent.Edit; tEvent.Title=Changed; tActivity.Close"
        << "SELECT count(*) FROM Event WHERE Title = 'Changed'"
        << "0"
        << "tEvent" << 2;
    // Closing the list takes the link off its details, which then show their rows unfiltered.
    // That, too, must leave the pending event alone.
    QTest::newRow("list closed, changed event stays pending")
        << "tActivity.Edit; tEvent.Edit; tEvent.Title=Changed; ADOQ1.Close"
        << "SELECT count(*) FROM Event WHERE Title = 'Changed'"
        << "0"
        << "tEvent" << 2;
    // The script never writes ID_stud. The 5 read from the file was put into the new row by the
    // link when Append began it.
    QTest::newRow("new participation posted under the current student")
        << "tActivity.Append; tActivity.ID_event=2; tActivity.Personal_results=Second; "
           "tActivity.Post"
        << "SELECT ID_stud FROM Activity WHERE Personal_results = 'Second'"
        << "5"
        << "tActivity" << 2;
}

void TestDataset::finishingPostsChangedRowsAndDropsOthers()
{
    QFETCH(QString, script);
    QFETCH(QString, query);
    QFETCH(QString, expected);
    QFETCH(QString, subject);
    QFETCH(int, rowsInView);

    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.student(5));
    VERIFY_ENGINE(m.run(script));

    // Read from the file and not from the dataset, so a change that only the dataset knows of
    // would not satisfy the case.
    QCOMPARE(querySql(m_path, query), expected);
    Dataset& ds = m.ds(subject);
    QCOMPARE(ds.recordCount(), rowsInView);
    // Cases that end in a new Append, or that leave an event pending, are still editing, and
    // closed ones have no row. For the rest, no change mark may be left over once the row is
    // finished.
    if (ds.isActive() && !ds.isEditing())
        QVERIFY(!ds.isModified());
}

void TestDataset::cancelRestoresStoredValues()
{
    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.student(2));
    Dataset& p = m.tParents;
    // The group's SQL does not define the parent statuses, which come with the file, so the
    // expected name is read from there and not written out here.
    const QString status2 = querySql(
        m_path, QStringLiteral("SELECT Name_statutes FROM Legal_representative WHERE ID = 2"));
    QCOMPARE(p.fieldByName(QStringLiteral("look_leg"))->asString(), status2);

    VERIFY_ENGINE(p.Edit());
    // Three kinds of change in one edit: a text replaced, a key that a lookup depends on, and a
    // value cleared. Cancel must bring back all of them, the lookup's text included, which is not
    // a stored value of the row but is worked out from ID_legal.
    VERIFY_ENGINE(
        m.run(QStringLiteral("tParents.SurnameP=Typed; tParents.ID_legal=6; tParents.Phohe=")));
    QCOMPARE(p.fieldByName(QStringLiteral("SurnameP"))->asString(), QStringLiteral("Typed"));
    VERIFY_ENGINE(p.Cancel());

    QCOMPARE(p.fieldByName(QStringLiteral("SurnameP"))->asString(), QStringLiteral("Smirnov"));
    QCOMPARE(p.fieldByName(QStringLiteral("Phohe"))->asString(), QStringLiteral("222"));
    QCOMPARE(p.fieldByName(QStringLiteral("ID_legal"))->value(), Value::integer(2));
    QCOMPARE(p.fieldByName(QStringLiteral("look_leg"))->asString(), status2);
    // The name and the key are joined into one text, so a single comparison shows that neither
    // 'Typed' nor 6 reached the file.
    QCOMPARE(
        querySql(m_path, QStringLiteral("SELECT SurnameP || ID_legal FROM Parents WHERE ID = 2")),
        QStringLiteral("Smirnov2"));

    // A cancelled new row goes, and the row it stood before is current again.
    VERIFY_ENGINE(p.Insert());
    VERIFY_ENGINE(p.fieldByName(QStringLiteral("SurnameP"))->setAsString(QStringLiteral("New")));
    // The pending row is counted: student 2 has one stored parent, and the new one makes two until
    // it is cancelled.
    QCOMPARE(p.recordCount(), 2);
    VERIFY_ENGINE(p.Cancel());
    QCOMPARE(p.recordCount(), 1);
    QCOMPARE(currentId(p), qint64(2));
    QCOMPARE(querySql(m_path, QStringLiteral("SELECT count(*) FROM Parents")), QStringLiteral("3"));
}

void TestDataset::refusedPostKeepsRowPending_data()
{
    QTest::addColumn<QString>("setup"); // after opening all, ADOQ1 on student 5, second parent
    QTest::addColumn<QString>("attempt");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("typedLegal"); // the text ID_legal shows afterwards

    // Two kinds of refusal are covered. This one comes from storing the row; the one about letters
    // comes earlier, when the box's text is put into the field, so the row never gets as far as
    // being stored.
    const QString noStatus = QStringLiteral("There is no parent status with this code");
    const QString letters = QStringLiteral("'abc' is not a valid integer value");
    const QString newRow =
        QStringLiteral("tParents.Insert; tParents.SurnameP=Typed; tParents.ID_legal=99");
    const QString editRow =
        QStringLiteral("tParents.Edit; tParents.SurnameP=Typed; tParents.ID_legal=99");
    // Typing 'abc' raises nothing by itself, since the box only holds it. The error appears at the
    // next operation that asks the box to write.
    const QString typedLetters =
        QStringLiteral("tParents.Insert; tParents.SurnameP=Typed; tParents.typed(ID_legal)=abc");

    QTest::newRow("new row, Post") << newRow << "tParents.Post" << noStatus << "insert"
                                   << "99";
    QTest::newRow("new row, next row") << newRow << "tParents.Next" << noStatus << "insert"
                                       << "99";
    QTest::newRow("new row, master moves") << newRow << "ADOQ1.student(2)" << noStatus << "insert"
                                           << "99";
    QTest::newRow("new row, Append") << newRow << "tParents.Append" << noStatus << "insert"
                                     << "99";
    QTest::newRow("edited row, Post") << editRow << "tParents.Post" << noStatus << "edit"
                                      << "99";
    QTest::newRow("edited row, master moves") << editRow << "ADOQ1.First" << noStatus << "edit"
                                              << "99";
    // The field shows an empty text afterwards because 'abc' was never taken and the new row had
    // no status before it. With 99 the field keeps the refused number, which the user can then
    // correct.
    QTest::newRow("letters typed for a number, Post")
        << typedLetters << "tParents.Post" << letters << "insert"
        << "";
    QTest::newRow("letters typed for a number, master moves")
        << typedLetters << "ADOQ1.student(2)" << letters << "insert"
        << "";
    QTest::newRow("letters typed for a number, finishing")
        << typedLetters << "tParents.finish" << letters << "insert"
        << "";
}

void TestDataset::refusedPostKeepsRowPending()
{
    QFETCH(QString, setup);
    QFETCH(QString, attempt);
    QFETCH(QString, message);
    QFETCH(QString, state);
    QFETCH(QString, typedLegal);

    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.student(5));
    Dataset& p = m.tParents;
    // Standing on the second parent makes the row number worth comparing: if a refused operation
    // sent the dataset back to its first row, the position would change from what is noted below.
    VERIFY_ENGINE(p.Last());
    VERIFY_ENGINE(m.run(setup));
    // Noted after the setup, so that both numbers take in the pending new row where there is one.
    const int row = p.recNo();
    const int count = p.recordCount();

    QCOMPARE(failureOf(m, attempt), message);

    QCOMPARE(stateName(p), state);
    QCOMPARE(p.recNo(), row);
    QCOMPARE(p.recordCount(), count);
    QVERIFY(p.isModified());
    QCOMPARE(p.fieldByName(QStringLiteral("SurnameP"))->asString(), QStringLiteral("Typed"));
    QCOMPARE(p.fieldByName(QStringLiteral("ID_legal"))->asString(), typedLegal);
    // The move of the list must be given up along with the post of the detail row. Had the list
    // gone on to student 2, the pending parent would stand under the wrong student, and the filter
    // checked next would have changed too.
    QCOMPARE(currentId(m.ADOQ1), qint64(5));
    QCOMPARE(p.filterText(), QStringLiteral("(ID_stud=5)"));
    QCOMPARE(
        querySql(m_path, QStringLiteral("SELECT count(*) FROM Parents WHERE SurnameP = 'Typed'")),
        QStringLiteral("0"));

    // Corrected, the same row posts.
    VERIFY_ENGINE(p.fieldByName(QStringLiteral("ID_legal"))->setAsString(QStringLiteral("3")));
    // In the letters cases the box is still attached. Writing 3 into its field on the line before
    // makes recordChanged() drop 'abc'; without that, this post would ask the box again and fail
    // in the same way.
    VERIFY_ENGINE(p.Post());
    QCOMPARE(stateName(p), QStringLiteral("browse"));
    QCOMPARE(p.fieldByName(QStringLiteral("SurnameP"))->asString(), QStringLiteral("Typed"));
    // "5/3" joins the student, which the link gave or the row already had, with the corrected
    // status.
    QCOMPARE(
        querySql(m_path,
                 QStringLiteral(
                     "SELECT ID_stud || '/' || ID_legal FROM Parents WHERE SurnameP = 'Typed'")),
        QStringLiteral("5/3"));
}

void TestDataset::moveFromUntouchedNewRow_data()
{
    QTest::addColumn<QString>("script"); // on ADOQ1, rows are students 1 to 5
    QTest::addColumn<qint64>("student");

    // Insert at row 1 puts the blank row before student 2, who moves down to row 2. Next goes from
    // the blank row to him, and the blank row is dropped, which puts him back at row 1.
    QTest::newRow("inserted, next") << "ADOQ1.MoveTo(1); ADOQ1.Insert; ADOQ1.Next" << qint64(2);
    QTest::newRow("inserted, prior") << "ADOQ1.MoveTo(1); ADOQ1.Insert; ADOQ1.Prior" << qint64(1);
    // Row numbers given to MoveTo count the blank row, as the user sees it. While it stands at row
    // 1, row 2 is student 2; had the blank row been dropped before the number was used, row 2
    // would be student 3.
    QTest::newRow("inserted, row below")
        << "ADOQ1.MoveTo(1); ADOQ1.Insert; ADOQ1.MoveTo(2)" << qint64(2);
    QTest::newRow("inserted, row above")
        << "ADOQ1.MoveTo(1); ADOQ1.Insert; ADOQ1.MoveTo(0)" << qint64(1);
    QTest::newRow("inserted, last") << "ADOQ1.MoveTo(1); ADOQ1.Insert; ADOQ1.Last" << qint64(5);
    QTest::newRow("inserted at the top, next") << "ADOQ1.Insert; ADOQ1.Next" << qint64(1);
    // Append puts the blank row at position 5, after the five students. Prior reaches student 5 at
    // row 4; Next, with nothing below, also ends on student 5 once the blank row has gone.
    QTest::newRow("appended, prior") << "ADOQ1.Append; ADOQ1.Prior" << qint64(5);
    QTest::newRow("appended, first") << "ADOQ1.Append; ADOQ1.First" << qint64(1);
    QTest::newRow("appended, next") << "ADOQ1.Append; ADOQ1.Next" << qint64(5);
}

void TestDataset::moveFromUntouchedNewRow()
{
    QFETCH(QString, script);
    QFETCH(qint64, student);

    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.run(script));
    QCOMPARE(stateName(m.ADOQ1), QStringLiteral("browse"));
    // Five again: the untouched row is no longer in view and has not been stored.
    QCOMPARE(m.ADOQ1.recordCount(), 5);
    QCOMPARE(currentId(m.ADOQ1), student);
    // The details follow the row the list ends on.
    QCOMPARE(m.tParents.filterText(), QStringLiteral("(ID_stud=%1)").arg(student));
}

void TestDataset::deleteMovesToFollowingRow_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<qint64>("current"); // ADOQ1's student afterwards
    QTest::addColumn<int>("students");   // left in the file

    // Row 1 is student 2. Once he is deleted, student 3 takes his place in the list and becomes
    // current.
    QTest::newRow("middle row") << "ADOQ1.MoveTo(1); ADOQ1.Delete" << qint64(3) << 4;
    // There is no following row after the last one, so the one before it, student 4, becomes
    // current.
    QTest::newRow("last row") << "ADOQ1.Last; ADOQ1.Delete" << qint64(4) << 4;
    QTest::newRow("first row") << "ADOQ1.First; ADOQ1.Delete" << qint64(2) << 4;
    // Row 2 is student 3, deleted in the middle of an edit. The typed 'X' is neither stored nor
    // carried over to student 4, who follows.
    QTest::newRow("edited row") << "ADOQ1.MoveTo(2); ADOQ1.Edit; ADOQ1.Surnames=X; ADOQ1.Delete"
                                << qint64(4) << 4;
    // Deleting a new row just drops it. All five students are still in the file, and student 3,
    // whom the new row had pushed down, is current again.
    QTest::newRow("new row") << "ADOQ1.MoveTo(2); ADOQ1.Insert; ADOQ1.Surnames=X; ADOQ1.Delete"
                             << qint64(3) << 5;
    // Student 5 goes, which leaves student 4 current at the end; the second Delete removes him, so
    // student 3 is last of the three that remain.
    QTest::newRow("two rows") << "ADOQ1.Last; ADOQ1.Delete; ADOQ1.Delete" << qint64(3) << 3;
}

void TestDataset::deleteMovesToFollowingRow()
{
    QFETCH(QString, script);
    QFETCH(qint64, current);
    QFETCH(int, students);

    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.run(script));
    QCOMPARE(stateName(m.ADOQ1), QStringLiteral("browse"));
    QCOMPARE(currentId(m.ADOQ1), current);
    QCOMPARE(m.ADOQ1.recordCount(), students);
    QCOMPARE(querySql(m_path, QStringLiteral("SELECT count(*) FROM Student")),
             QString::number(students));
    QCOMPARE(querySql(m_path, QStringLiteral("SELECT count(*) FROM Student WHERE Surnames = 'X'")),
             QStringLiteral("0"));
    // The details must follow to the row that took the deleted one's place. A tab still filtered
    // by the old key would show nothing or a student who no longer exists.
    QCOMPARE(m.tStud.filterText(), QStringLiteral("(ID=%1)").arg(current));
    QCOMPARE(column(m.tStud, QStringLiteral("ID")), QList<qint64>{current});
}

// ------------------------------------------------------------ fields

void TestDataset::deleteOfRowChangedByAnotherProgram_data()
{
    QTest::addColumn<QString>("outside"); // another program, after the rows were read
    QTest::addColumn<QString>("script");  // then, ADOQ1 on student 5
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("check"); // on the file afterwards
    QTest::addColumn<QString>("expected");

    // The wording matters: the user has to learn that the row is still there. A row that has
    // vanished from the file gets a different message, checked in the "parent, deleted" case.
    const QString changed =
        QStringLiteral("The row was changed by another user since it was read; it was not deleted");
    // The placeholder takes the name of the detail dataset in which the difference was found, for
    // instance tParents when a parent was added.
    const QString rowsChanged = QStringLiteral(
        "%1: Rows that belong to this row were changed by another user since they were read; "
        "nothing was deleted");
    const QString parents5 = QStringLiteral("SELECT count(*) FROM Parents WHERE ID_stud = 5");
    // Four counts in one text: the student himself, then his parents, section visits and
    // participations. Student 5 starts as "1/2/1/1", and a delete that went through gives
    // "0/0/0/0", so a delete that took only part of them would show at once.
    const QString student5 = QStringLiteral(
        "SELECT (SELECT count(*) FROM Student WHERE ID = 5) || '/' || (SELECT count(*) FROM "
        "Parents WHERE ID_stud = 5) || '/' || (SELECT count(*) FROM Section_visits WHERE "
        "ID_stud = 5) || '/' || (SELECT count(*) FROM Activity WHERE ID_stud = 5)");

    QTest::newRow("parent, unchanged") << ""
                                       << "tParents.Delete"
                                       << "" << parents5 << "1";
    QTest::newRow("parent, changed") << "UPDATE Parents SET Phohe = '999' WHERE ID_stud = 5"
                                     << "tParents.Delete" << changed << parents5 << "2";
    // The count of 0 comes from the other program, which moved both parents to student 2. The
    // delete must not remove the row from its new student, so it is refused as a changed row.
    QTest::newRow("parent, given another student")
        << "UPDATE Parents SET ID_stud = 2 WHERE ID_stud = 5"
        << "tParents.Delete" << changed << parents5 << "0";
    QTest::newRow("parent, deleted")
        << "DELETE FROM Parents WHERE ID_stud = 5"
        << "tParents.Delete"
        << "The row was already deleted by another user" << parents5 << "0";
    // The change was made to a parent of student 2. Only the row to be deleted is compared, so one
    // of student 5's two parents goes and one is left.
    QTest::newRow("parent, another one changed")
        << "UPDATE Parents SET Phohe = '999' WHERE ID_stud = 2"
        << "tParents.Delete"
        << "" << parents5 << "1";
    // The same moment written in another form is the value read.
    QTest::newRow("event, its date written as seconds")
        << "DELETE FROM Activity WHERE ID_event = 2; UPDATE Event SET Date = "
           "CAST(strftime('%s', '2024-05-20 18:30:00') AS INTEGER) WHERE ID = 2"
        << "tEvent.Last; tEvent.Delete"
        << ""
        << "SELECT count(*) FROM Event"
        << "1";

    QTest::newRow("student, unchanged") << ""
                                        << "ADOQ1.Delete"
                                        << "" << student5 << "0/0/0/0";
    // Refused as a whole: the student and the rows that would have gone with him are all still
    // counted.
    QTest::newRow("student, changed") << "UPDATE Student SET Phone = '1' WHERE ID = 5"
                                      << "ADOQ1.Delete" << changed << student5 << "1/2/1/1";
    // The added parent would be deleted without the user ever having seen him. The student's own
    // row is unchanged here, so it is the comparison of his detail rows that must stop the delete;
    // the 3 is the two old parents and the new one.
    QTest::newRow("student, a parent added")
        << "INSERT INTO Parents (SurnameP, ID_stud, ID_legal) VALUES ('Late', 5, 1)"
        << "ADOQ1.Delete" << rowsChanged.arg(QStringLiteral("tParents")) << student5 << "1/3/1/1";
    // A row that has disappeared counts as a change as well, although there would be less to
    // delete.
    QTest::newRow("student, a section visit removed")
        << "DELETE FROM Section_visits WHERE ID_stud = 5"
        << "ADOQ1.Delete" << rowsChanged.arg(QStringLiteral("tSectVisits")) << student5
        << "1/2/0/1";
    QTest::newRow("student, a participation moved to him")
        << "UPDATE Activity SET ID_stud = 5 WHERE ID_stud = 2"
        << "ADOQ1.Delete" << rowsChanged.arg(QStringLiteral("tActivity")) << student5 << "1/2/1/2";
    // The new parent belongs to student 2, so it has no part in deleting student 5, and the delete
    // goes through.
    QTest::newRow("student, another student's parent added")
        << "INSERT INTO Parents (SurnameP, ID_stud, ID_legal) VALUES ('Late', 2, 1)"
        << "ADOQ1.Delete"
        << "" << student5 << "0/0/0/0";
}

// A delete is refused, deleting nothing, when another program changed the
// row since it was read, or, for a student, the rows that would go with him.
void TestDataset::deleteOfRowChangedByAnotherProgram()
{
    QFETCH(QString, outside);
    QFETCH(QString, script);
    QFETCH(QString, message);
    QFETCH(QString, check);
    QFETCH(QString, expected);

    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.student(5));
    // What the user sees is read before the other program writes.
    for (Dataset* d : m.all())
        (void)d->recordCount();
    // An empty text means that no other program interferes. Those cases show that the comparison
    // finds no difference where there is none.
    if (!outside.isEmpty())
        QVERIFY(anotherProgram(m_path, outside));

    QCOMPARE(failureOf(m, script), message);
    QCOMPARE(querySql(m_path, check), expected);
    // Besides leaving the file alone, a refusal must not leave any dataset in the middle of an
    // edit or an insert.
    if (!message.isEmpty())
        for (Dataset* d : m.all())
            QVERIFY2(d->state() == Dataset::State::Browse || !d->isActive(), qPrintable(d->name()));
}

void TestDataset::declaredFieldsThatDoNotFit_data()
{
    // The tables are created without rows, so the refusal can rest only on the columns and their
    // declared SQL types. Each table differs from what the dataset declares in one column.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing column")
        << "CREATE TABLE Parents (ID INTEGER PRIMARY KEY AUTOINCREMENT, SurnameP NVARCHAR(50), "
           "NameP NVARCHAR(50), Middle_NameP NVARCHAR(50), Data NVARCHAR(50), ID_stud INTEGER, "
           "ID_legal INTEGER)"
        << "tParents"
        << "tParents: Field 'Phohe' not found";
    QTest::newRow("date as text")
        << "CREATE TABLE Event (ID INTEGER PRIMARY KEY AUTOINCREMENT, Title NVARCHAR(50), "
           "Date NVARCHAR(50), Data NVARCHAR(50), Result NVARCHAR(50), "
           "ID_statutes_of_the_event INTEGER)"
        << "tEvent"
        << "tEvent: Type mismatch for field 'Date', expecting: DateTime actual: WideString";
    // TEXT without a length is taken as long text, which differs in kind from a text of limited
    // length. NVARCHAR of another length is accepted, as declaredFieldsThatFit shows.
    QTest::newRow("long text for a text field")
        << "CREATE TABLE Parents (ID INTEGER PRIMARY KEY AUTOINCREMENT, SurnameP TEXT, "
           "NameP NVARCHAR(50), Middle_NameP NVARCHAR(50), Phohe NVARCHAR(255), "
           "Data NVARCHAR(50), ID_stud INTEGER, ID_legal INTEGER)"
        << "tParents"
        << "tParents: Type mismatch for field 'SurnameP', expecting: WideString actual: WideMemo";
    // Integer widths are told apart: BIGINT does not fit a field declared as an ordinary integer,
    // while the narrower SMALLINT in the next test does.
    QTest::newRow("64-bit integer")
        << "CREATE TABLE Activity (ID INTEGER PRIMARY KEY AUTOINCREMENT, ID_event INTEGER, "
           "ID_stud BIGINT, Personal_results NVARCHAR(50))"
        << "tActivity"
        << "tActivity: Type mismatch for field 'ID_stud', expecting: Integer actual: LargeInt";
    QTest::newRow("fraction for a key")
        << "CREATE TABLE Section_visits (ID INTEGER PRIMARY KEY AUTOINCREMENT, ID_stud INTEGER, "
           "ID_section REAL)"
        << "tSectVisits"
        << "tSectVisits: Type mismatch for field 'ID_section', expecting: Integer actual: Float";
    QTest::newRow("text for the key")
        << "CREATE TABLE Event (ID NVARCHAR(10) PRIMARY KEY, Title NVARCHAR(50), Date DATETIME, "
           "Data NVARCHAR(50), Result NVARCHAR(50), ID_statutes_of_the_event INTEGER)"
        << "tEvent"
        << "tEvent: Type mismatch for field 'ID', expecting: AutoInc actual: WideString";
}

void TestDataset::declaredFieldsThatDoNotFit()
{
    QFETCH(QString, table);
    QFETCH(QString, dataset);
    QFETCH(QString, message);

    // The case leaves the group's copy aside and works on a file that holds the single table. The
    // number from m_copies keeps the name apart from those of earlier cases in the same folder.
    m_path = m_dir.filePath(QStringLiteral("bare%1.vdb").arg(m_copies));
    QVERIFY(makeBareFile(m_path, table));

    Module m(testsupport::settingsFor(m_path));
    Dataset& ds = m.ds(dataset);
    EXPECT_ENGINE_ERROR(ds.Open(), message);
    // A failed Open must leave nothing half done: the dataset is closed and the fields built
    // before the mismatch was found are gone.
    QCOMPARE(stateName(ds), QStringLiteral("closed"));
    QCOMPARE(ds.fieldCount(), 0);
    // Asking a closed dataset for its row count is allowed and gives 0, in contrast to moving in
    // it, which raises the error checked next.
    QCOMPARE(ds.recordCount(), 0);
    EXPECT_ENGINE_ERROR(ds.First(),
                        dataset +
                            QStringLiteral(": Cannot perform this operation on a closed dataset"));
}

void TestDataset::declaredFieldsThatFit_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<QString>("field");
    // The size expected of the declared field, not that of the table's column. It stays 50 whether
    // the column holds 10 or 200 characters, and an integer field has the size 0.
    QTest::addColumn<int>("size");

    const QString parents =
        QStringLiteral("CREATE TABLE Parents (ID INTEGER PRIMARY KEY AUTOINCREMENT, SurnameP %1, "
                       "NameP NVARCHAR(50), Middle_NameP NVARCHAR(50), Phohe NVARCHAR(255), "
                       "Data NVARCHAR(50), ID_stud %2, ID_legal INTEGER)");
    QTest::newRow("narrower text") << parents.arg("NVARCHAR(10)", "INTEGER") << "tParents"
                                   << "SurnameP" << 50;
    QTest::newRow("wider text") << parents.arg("NVARCHAR(200)", "INTEGER") << "tParents"
                                << "SurnameP" << 50;
    QTest::newRow("fixed-length text") << parents.arg("NCHAR(50)", "INTEGER") << "tParents"
                                       << "SurnameP" << 50;
    QTest::newRow("8-bit text") << parents.arg("VARCHAR(50)", "INTEGER") << "tParents"
                                << "SurnameP" << 50;
    QTest::newRow("16-bit integer") << parents.arg("NVARCHAR(50)", "SMALLINT") << "tParents"
                                    << "ID_stud" << 0;
    const QString event = QStringLiteral(
        "CREATE TABLE Event (ID INTEGER PRIMARY KEY AUTOINCREMENT, Title NVARCHAR(80), Date %1, "
        "Data NVARCHAR(50), Result NVARCHAR(50), ID_statutes_of_the_event INTEGER)");
    // Here the date column is what varies, but the field checked is Title, whose column is 80 wide
    // while its declared size is 50. That the dataset opens at all shows that the type of the date
    // was accepted.
    QTest::newRow("date only") << event.arg("DATE") << "tEvent"
                               << "Title" << 50;
    QTest::newRow("time stamp") << event.arg("TIMESTAMP") << "tEvent"
                                << "Title" << 50;
    // The key lacks AUTOINCREMENT and must still be accepted as the dataset's numbered key. SQLite
    // fills an INTEGER PRIMARY KEY either way.
    QTest::newRow("key not auto-numbered")
        << "CREATE TABLE Activity (ID INTEGER PRIMARY KEY, ID_event INTEGER, ID_stud INTEGER, "
           "Personal_results NVARCHAR(20))"
        << "tActivity"
        << "Personal_results" << 50;
}

void TestDataset::declaredFieldsThatFit()
{
    QFETCH(QString, table);
    QFETCH(QString, dataset);
    QFETCH(QString, field);
    QFETCH(int, size);

    m_path = m_dir.filePath(QStringLiteral("bare%1.vdb").arg(m_copies));
    QVERIFY(makeBareFile(m_path, table));

    Module m(testsupport::settingsFor(m_path));
    Dataset& ds = m.ds(dataset);
    VERIFY_ENGINE(ds.Open());
    QCOMPARE(stateName(ds), QStringLiteral("browse"));
    QCOMPARE(ds.fieldByName(field)->size(), size);
    QCOMPARE(ds.fieldByName(QStringLiteral("ID"))->isReadOnly(), true);

    // It takes rows too.
    VERIFY_ENGINE(ds.Append());
    // "7" can be written both to a text field and to an integer one such as ID_stud, so one value
    // serves every row of the table.
    VERIFY_ENGINE(ds.fieldByName(field)->setAsString(QStringLiteral("7")));
    // ADOQ1 is not open, so the details among these datasets are not linked to it, and a row
    // without a student can be posted here. Under an open list the same post would be refused for
    // its empty link field.
    VERIFY_ENGINE(ds.Post());
    QCOMPARE(ds.fieldByName(field)->asString(), QStringLiteral("7"));
    QVERIFY(!ds.fieldByName(QStringLiteral("ID"))->isNull());
}

void TestDataset::fieldsByNameAndPosition()
{
    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.student(2));

    // Declared fields: exactly these, in this order.
    QStringList names;
    for (int i = 0; i < m.tParents.fieldCount(); ++i)
        names << m.tParents.field(i)->name();
    // The lookup comes first because the order is that of the declarations, not that of the
    // table's columns. The positions used below depend on it: 5 is Phohe and 7 is ID_stud.
    QCOMPARE(names, QStringList({"look_leg", "ID", "SurnameP", "NameP", "Middle_NameP", "Phohe",
                                 "Data", "ID_stud", "ID_legal"}));
    // Compares pointers: a name in another case must lead to the very same field object, not to
    // one with equal contents.
    QCOMPARE(m.tParents.fieldByName(QStringLiteral("phohe")), m.tParents.field(5));
    QCOMPARE(m.tParents.fieldByName(QStringLiteral("MIDDLE_NAMEP"))->asString(),
             QStringLiteral("Borisovich"));
    QCOMPARE(m.tParents.field(7)->asString(), QStringLiteral("2"));
    // The size of a lookup does not cut its text: lookupValues expects titles longer than these 20
    // characters to be shown whole.
    QCOMPARE(m.tParents.fieldByName(QStringLiteral("look_leg"))->size(), 20);
    // The two ways of asking differ when a name is unknown: fieldByName() raises an error that
    // names the dataset, while findField() below gives a null pointer that the caller must test.
    EXPECT_ENGINE_ERROR(m.tParents.fieldByName(QStringLiteral("X")),
                        QStringLiteral("tParents: Field 'X' not found"));
    QVERIFY(!m.tParents.findField(QStringLiteral("Surnames")));

    // Undeclared: one per column, named as the table names them.
    names.clear();
    for (int i = 0; i < m.tStud.fieldCount(); ++i)
        names << m.tStud.field(i)->name();
    QCOMPARE(names, QStringList{QStringLiteral("ID")} + engine::studentColumnNames());
    QCOMPARE(m.tStud.fieldByName(QStringLiteral("SurnameS"))->asString(),
             QStringLiteral("Smirnov"));
    QCOMPARE(m.tStud.fieldByName(QStringLiteral("namest"))->asString(), QStringLiteral("Boris"));
    QCOMPARE(m.ADOQ6.field(0)->name(), QStringLiteral("ID"));

    // The text of a field: empty for a missing value and without a current row.
    QCOMPARE(m.tStud.fieldByName(QStringLiteral("Phone"))->asString(), QString());
    VERIFY_ENGINE(m.student(3));
    // Student 3 has no parents, so there is no current row. Reading a field then gives an empty
    // text instead of raising, for stored fields and lookups alike, so bound controls can simply
    // show nothing.
    QCOMPARE(m.tParents.recNo(), -1);
    QCOMPARE(m.tParents.fieldByName(QStringLiteral("SurnameP"))->asString(), QString());
    QCOMPARE(m.tParents.fieldByName(QStringLiteral("look_leg"))->asString(), QString());
    QCOMPARE(m.ADOQ6.field(0)->asString(), QString());
}

void TestDataset::readOnlyFields_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("state");

    const QString idFixed = QStringLiteral("Field 'ID' cannot be modified");
    // The dataset is being edited, so the refusal comes from the field itself and the edit goes
    // on: the state stays "edit".
    QTest::newRow("declared key") << "tParents.Edit"
                                  << "tParents.ID=7" << idFixed << "tParents"
                                  << "edit";
    QTest::newRow("declared key of a new row") << "tActivity.Append"
                                               << "tActivity.ID=7" << idFixed << "tActivity"
                                               << "insert";
    QTest::newRow("undeclared key") << "tSection.Edit"
                                    << "tSection.ID=7" << idFixed << "tSection"
                                    << "edit";
    QTest::newRow("key of a query") << "ADOQ1.Edit"
                                    << "ADOQ1.ID=7" << idFixed << "ADOQ1"
                                    << "edit";
    QTest::newRow("lookup") << "tParents.Edit"
                            << "tParents.look_leg=x"
                            << "Field 'look_leg' cannot be modified"
                            << "tParents"
                            << "edit";
    // Here the field could be written, but no edit has begun. The message names the dataset and
    // not the field, and writing does not start an edit on its own.
    QTest::newRow("outside editing") << QString() << "tParents.SurnameP=x"
                                     << "tParents: Dataset not in edit or insert mode"
                                     << "tParents"
                                     << "browse";
}

void TestDataset::readOnlyFields()
{
    QFETCH(QString, setup);
    QFETCH(QString, write);
    QFETCH(QString, message);
    QFETCH(QString, subject);
    QFETCH(QString, state);

    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.student(5));
    VERIFY_ENGINE(m.run(setup));
    Dataset& ds = m.ds(subject);
    // Kept for the comparison after the refused write. In the case of the new row there is no key
    // yet, and it must still be missing afterwards.
    const Value idBefore = ds.fieldByName(QStringLiteral("ID"))->value();

    QCOMPARE(failureOf(m, write), message);
    QCOMPARE(stateName(ds), state);
    QVERIFY(!ds.isModified());
    QCOMPARE(ds.fieldByName(QStringLiteral("ID"))->value(), idBefore);
    QVERIFY(ds.fieldByName(QStringLiteral("ID"))->isReadOnly());
    QVERIFY(!ds.fieldByName(QStringLiteral("ID"))->canModify());
}

void TestDataset::duplicateColumnNamesAreNumbered()
{
    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    // Names are matched without regard to case, so their case is not checked.
    const auto names = [](const Dataset& ds) {
        QStringList list;
        for (int i = 0; i < ds.fieldCount(); ++i)
            list << ds.field(i)->name().toLower();
        return list;
    };

    // Parents' own columns come first, then the keys of the student and of the status, which share
    // the name ID and get the numbers 1 and 2. Without numbers a lookup by name could reach only
    // the first of the three.
    QCOMPARE(names(m.ADOQ2), QStringList({"id", "surnamep", "namep", "middle_namep", "phohe",
                                          "data", "id_stud", "id_legal", "id_1", "id_2"}));
    QCOMPARE(m.ADOQ2.recordCount(), 3);
    // Each column holds its own table's key: ID the parent's, then the
    // student's and the status's.
    for (int row = 0; row < m.ADOQ2.recordCount(); ++row) {
        // The key in the column ID is used to fetch the same parent straight from the file. If the
        // numbering had mixed up the three keys, the surname or one of the two other keys would
        // not agree.
        const QString parent = m.ADOQ2.fieldByName(QStringLiteral("ID"))->textAt(row);
        QCOMPARE(
            m.ADOQ2.fieldByName(QStringLiteral("SurnameP"))->textAt(row),
            querySql(m_path, QStringLiteral("SELECT SurnameP FROM Parents WHERE ID = ") + parent));
        QCOMPARE(
            m.ADOQ2.fieldByName(QStringLiteral("id_1"))->textAt(row),
            querySql(m_path, QStringLiteral("SELECT ID_stud FROM Parents WHERE ID = ") + parent));
        QCOMPARE(
            m.ADOQ2.fieldByName(QStringLiteral("ID_2"))->textAt(row),
            querySql(m_path, QStringLiteral("SELECT ID_legal FROM Parents WHERE ID = ") + parent));
    }

    QCOMPARE(names(m.ADOQ4), QStringList({"id", "title", "data", "result",
                                          "id_statutes_of_the_event", "id_1", "id_2", "id_3"}));
    // Here ID is the section's key and ID_1 the visit's, as the loop below checks: the file's
    // visit with the key ID_1 must point to the section in ID.
    QCOMPARE(names(m.ADOQ3), QStringList({"id", "title", "descpription", "id_1", "id_2"}));
    QCOMPARE(m.ADOQ3.recordCount(), 2);
    for (int row = 0; row < m.ADOQ3.recordCount(); ++row)
        QCOMPARE(
            m.ADOQ3.fieldByName(QStringLiteral("ID"))->textAt(row),
            querySql(m_path, QStringLiteral("SELECT ID_section FROM Section_visits WHERE ID = ") +
                                 m.ADOQ3.fieldByName(QStringLiteral("ID_1"))->textAt(row)));
}

// ------------------------------------------------------------ master and details

void TestDataset::detailShowsCurrentStudentsRows_data()
{
    QTest::addColumn<QString>("prepare"); // run on the file first
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("key"); // as the filters write it

    QTest::newRow("student with rows") << QString() << "ADOQ1.student(5)"
                                       << "5";
    QTest::newRow("another student") << QString() << "ADOQ1.student(2)"
                                     << "2";
    QTest::newRow("student without rows") << QString() << "ADOQ1.student(3)"
                                          << "3";
    QTest::newRow("first student at opening") << QString() << QString() << "1";
    QTest::newRow("back again") << QString()
                                << "ADOQ1.student(5); ADOQ1.student(2); ADOQ1.student(5)"
                                << "5";
    // From student 5 the steps go to 4, to 3, and forward again to 4, so the filter must have
    // followed each step and not only the last jump.
    QTest::newRow("by steps") << QString() << "ADOQ1.Last; ADOQ1.Prior; ADOQ1.Prior; ADOQ1.Next"
                              << "4";
    // With no current student the filter compares with Null, which matches no row. The details are
    // then empty, not unfiltered.
    QTest::newRow("no students") << "DELETE FROM Student" << QString() << "Null";
    // The table is made again without a primary key, so a student can exist whose ID is missing.
    // He is current in the list, yet his details must show nothing, just as if there were no
    // student.
    QTest::newRow("student without an ID")
        << "DROP TABLE Student; CREATE TABLE Student (ID INTEGER, Surnames NVARCHAR(50), NameST "
           "NVARCHAR(50), "
           "Middle_nameS NVARCHAR(50)); INSERT INTO Student (Surnames) VALUES ('Nobody')"
        << QString() << "Null";
}

void TestDataset::detailShowsCurrentStudentsRows()
{
    QFETCH(QString, prepare);
    QFETCH(QString, script);
    QFETCH(QString, key);

    // Runs before the module opens the file, so the datasets see the prepared contents from their
    // first read.
    if (!prepare.isEmpty())
        QVERIFY(execSql(m_path, prepare));
    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.run(script));

    QCOMPARE(m.tStud.filterText(), QStringLiteral("(ID=%1)").arg(key));
    const struct
    {
        Dataset* ds;
        const char* table;
    } details[] = {
        {&m.tParents, "Parents"}, {&m.tActivity, "Activity"}, {&m.tSectVisits, "Section_visits"}};
    for (const auto& d : details) {
        QCOMPARE(d.ds->filterText(), QStringLiteral("(ID_stud=%1)").arg(key));
        // The filter's word Null cannot be put into the comparison as a key, so for it the
        // expectation is simply no rows.
        const QList<qint64> expected =
            key == u"Null"
                ? QList<qint64>()
                : idsFromFile(m_path, QStringLiteral("SELECT ID FROM %1 WHERE ID_stud = %2 "
                                                     "ORDER BY ID")
                                          .arg(QLatin1String(d.table), key));
        QList<qint64> shown = column(*d.ds, QStringLiteral("ID"));
        // Sorted on both sides because this test is about which rows are shown. Details stand in
        // the order of their link field, and nothing is assumed here about the order of one
        // student's rows among themselves.
        std::sort(shown.begin(), shown.end());
        QCOMPARE(shown, expected);
        // After the master has moved, a detail stands on its first row, or on none when it is
        // empty.
        QCOMPARE(d.ds->recNo(), expected.isEmpty() ? -1 : 0);
        QCOMPARE(stateName(*d.ds), QStringLiteral("browse"));
    }
    QCOMPARE(column(m.tStud, QStringLiteral("ID")),
             key == u"Null" ? QList<qint64>() : QList<qint64>{key.toLongLong()});
}

void TestDataset::detailOpenedWhileMasterClosedIsUnfiltered()
{
    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.tParents.Open());
    // No filter at all, which is different from the Null filter of a master that is open but has
    // no row: here everything is shown, there nothing.
    QCOMPARE(m.tParents.filterText(), QString());
    // All rows, in ascending order of the student.
    QCOMPARE(column(m.tParents, QStringLiteral("ID_stud")), QList<qint64>({2, 5, 5}));
    QCOMPARE(m.tParents.recNo(), 0);

    VERIFY_ENGINE(m.ADOQ1.Open());
    // Opening the list filters a detail that was already open. The list starts on student 1, who
    // has no parents, so the three rows shown before give way to none.
    QCOMPARE(m.tParents.filterText(), QStringLiteral("(ID_stud=1)"));
    QCOMPARE(m.tParents.recordCount(), 0);
    VERIFY_ENGINE(m.student(5));
    QCOMPARE(column(m.tParents, QStringLiteral("ID_stud")), QList<qint64>({5, 5}));

    // A detail opened after its master opens filtered.
    VERIFY_ENGINE(m.tSectVisits.Open());
    QCOMPARE(m.tSectVisits.filterText(), QStringLiteral("(ID_stud=5)"));
    QCOMPARE(column(m.tSectVisits, QStringLiteral("ID_section")), QList<qint64>({2}));

    // Without its master again, the detail shows everything.
    VERIFY_ENGINE(m.ADOQ1.Close());
    // Closing the master lifts the filter again, and the rows return in the order of their
    // student: 2, 5, 5, although the group's SQL wrote them as 5, 2, 5.
    QCOMPARE(m.tParents.filterText(), QString());
    QCOMPARE(column(m.tParents, QStringLiteral("ID_stud")), QList<qint64>({2, 5, 5}));

    // A new row of an unlinked detail gets no student.
    VERIFY_ENGINE(m.tParents.Append());
    // Nothing links the row, so nothing fills in its student. With the list open the same Append
    // would have given it the current student's key.
    QVERIFY(m.tParents.fieldByName(QStringLiteral("ID_stud"))->isNull());
}

void TestDataset::insertingMasterEmptiesDetails()
{
    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.student(5));
    QCOMPARE(m.tParents.recordCount(), 2);

    VERIFY_ENGINE(m.ADOQ1.Insert());
    // A new student has no key until he is stored, so no row can belong to him yet. Rows of
    // student 5 left in view here would look as if they were the new student's.
    for (Dataset* d : {&m.tStud, &m.tParents, &m.tActivity, &m.tSectVisits}) {
        QCOMPARE(d->recordCount(), 0);
        QCOMPARE(d->recNo(), -1);
    }
    QCOMPARE(m.tParents.filterText(), QStringLiteral("(ID_stud=Null)"));
    QCOMPARE(m.tStud.filterText(), QStringLiteral("(ID=Null)"));

    // Cancelling the new student puts student 5 back as the current row, and his details must
    // return without any further move.
    VERIFY_ENGINE(m.ADOQ1.Cancel());
    QCOMPARE(currentId(m.ADOQ1), qint64(5));
    QCOMPARE(m.tParents.recordCount(), 2);
    QCOMPARE(m.tSectVisits.recordCount(), 1);

    // A student added through the list: the details read the new student's
    // rows through their link when it becomes current, as stored: the student
    // tab its one row, the others none. The module also reads the student
    // tab's row after such a post; that refresh is left out here so that the
    // details show only what the master-detail link itself gives them.
    m.ADOQ1.setAfterPost({});
    VERIFY_ENGINE(m.ADOQ1.Insert());
    VERIFY_ENGINE(
        m.ADOQ1.fieldByName(QStringLiteral("Surnames"))->setAsString(QStringLiteral("Newcomer")));
    VERIFY_ENGINE(m.ADOQ1.Post());
    // After the post the new row is current and holds the key that SQLite gave it, which the next
    // line confirms against the file by the surname.
    const qint64 id = currentId(m.ADOQ1);
    QCOMPARE(querySql(m_path, QStringLiteral("SELECT ID FROM Student WHERE Surnames = 'Newcomer'")),
             QString::number(id));
    QCOMPARE(m.tStud.filterText(), QStringLiteral("(ID=%1)").arg(id));
    QCOMPARE(m.tStud.recordCount(), 1);
    QCOMPARE(m.tStud.fieldByName(QStringLiteral("Surnames"))->asString(),
             QStringLiteral("Newcomer"));
    QCOMPARE(m.tParents.recordCount(), 0);
}

void TestDataset::studentPostedInListOrTabShowsInTheOther_data()
{
    QTest::addColumn<QString>("script"); // after opening all, ADOQ1 on student 2
    QTest::addColumn<QString>("surname");

    // The two rows test the two directions: a student posted in the list must appear on the tab,
    // and a change posted on the tab must appear in the list, though they are separate datasets
    // over the same table.
    QTest::newRow("added in the list") << "ADOQ1.Insert; ADOQ1.Surnames=Newcomer; ADOQ1.Post"
                                       << "Newcomer";
    QTest::newRow("changed on the student tab") << "tStud.Edit; tStud.Surnames=Renamed; tStud.Post"
                                                << "Renamed";
}

void TestDataset::studentPostedInListOrTabShowsInTheOther()
{
    QFETCH(QString, script);
    QFETCH(QString, surname);

    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.student(2));
    VERIFY_ENGINE(m.run(script));

    // The list and the student tab show the same stored student.
    const QString stored = querySql(
        m_path, QStringLiteral("SELECT ID FROM Student WHERE Surnames = '%1'").arg(surname));
    // querySql() gives its result as text, so the current key is turned into text before the two
    // are compared.
    QCOMPARE(QString::number(currentId(m.ADOQ1)), stored);
    QCOMPARE(m.tStud.recordCount(), 1);
    QCOMPARE(QString::number(currentId(m.tStud)), stored);
    for (Dataset* ds : {&m.ADOQ1, &m.tStud}) {
        QCOMPARE(stateName(*ds), QStringLiteral("browse"));
        QCOMPARE(ds->fieldByName(QStringLiteral("Surnames"))->asString(), surname);
    }
}

namespace {

// A value with its type, so that an integer and its digits as text, or an
// empty text and a missing value, tell apart.
QString typedValue(const Value& v)
{
    // The tests for each type come in turn, and what is left at the end is taken as text. The
    // integer 45 gives "integer 45" and the text 0045 gives "text '0045'", so a value whose type
    // changed on the way does not compare equal.
    if (v.isNull())
        return QStringLiteral("null");
    if (v.isInteger())
        return QStringLiteral("integer %1").arg(v.toInteger());
    if (v.isReal())
        return QStringLiteral("real %1").arg(v.toReal());
    if (v.isDateTime())
        return QStringLiteral("date-time %1").arg(v.toDateTime());
    return QStringLiteral("text '%1'").arg(QString::fromStdString(v.toText()));
}

} // namespace

void TestDataset::studentPostedInListShowsOnTabAsStored_data()
{
    QTest::addColumn<QString>("script"); // after opening all, ADOQ1 on student 2

    // Student 3's patronymic is an empty text, his phone and the rest missing.
    QTest::newRow("added, with digits, a date as text and an empty text")
        << "ADOQ1.Insert; ADOQ1.Surnames=Newcomer; ADOQ1.Phone=0045; "
           "ADOQ1.Enrollment_date=2024-09-01 08:30:00; ADOQ1.School=; ADOQ1.Post";
    // Going to the tab's first row makes it hold the student before the list changes him, so a
    // stale copy on the tab would be noticed. Values such as 4.50 and 007 would lose a digit if
    // they were turned into numbers along the way.
    QTest::newRow("changed, the tab holding him before")
        << "ADOQ1.student(3); tStud.First; ADOQ1.Edit; ADOQ1.Average_score=4.50; "
           "ADOQ1.Phone=007; ADOQ1.Post";
    // Here nothing is asked of the tab before the post, so it has to show the new date without
    // having an older row to replace.
    QTest::newRow("changed, the tab not showing him before")
        << "ADOQ1.student(4); ADOQ1.Edit; ADOQ1.Enrollment_date=2023-09-01; ADOQ1.Post";
}

void TestDataset::studentPostedInListShowsOnTabAsStored()
{
    QFETCH(QString, script);

    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.student(2));
    VERIFY_ENGINE(m.run(script));
    const qint64 id = currentId(m.ADOQ1);
    QCOMPARE(stateName(m.tStud), QStringLiteral("browse"));
    QCOMPARE(m.tStud.recordCount(), 1);
    QCOMPARE(currentId(m.tStud), id);

    // The student tab shows every value of the posted row as the file gives
    // it when read afresh, type and all.
    Module stored(testsupport::settingsFor(m_path));
    // A second module on the same file holds nothing from before, so what its tab shows has been
    // read from the stored row. It is the measure for the first module's tab.
    VERIFY_ENGINE(stored.openAll());
    VERIFY_ENGINE(stored.student(id));
    QCOMPARE(m.tStud.fieldCount(), stored.tStud.fieldCount());
    for (int i = 0; i < m.tStud.fieldCount(); ++i) {
        const Field* shown = m.tStud.field(i);
        QCOMPARE(shown->name(), stored.tStud.field(i)->name());
        // The field's name and the type are part of both texts, so a failure says which column
        // differs and in what way.
        QCOMPARE(shown->name() + u' ' + typedValue(shown->value()),
                 shown->name() + u' ' + typedValue(stored.tStud.field(i)->value()));
    }
}

void TestDataset::newDetailRowGetsMasterKey_data()
{
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("field"); // a field to type into
    QTest::addColumn<QString>("value");

    QTest::newRow("parents, insert") << "tParents"
                                     << "Insert"
                                     << "SurnameP"
                                     << "Orlova";
    QTest::newRow("parents, append") << "tParents"
                                     << "Append"
                                     << "NameP"
                                     << "Olga";
    QTest::newRow("activity, append") << "tActivity"
                                      << "Append"
                                      << "ID_event"
                                      << "2";
    QTest::newRow("activity, insert") << "tActivity"
                                      << "Insert"
                                      << "Personal_results"
                                      << "";
    QTest::newRow("visits, append") << "tSectVisits"
                                    << "Append"
                                    << "ID_section"
                                    << "1";
    // Edit on a detail without rows begins a new one, so it must receive the student's key just as
    // Insert and Append do.
    QTest::newRow("visits, edit on no rows") << "tSectVisits"
                                             << "Edit"
                                             << "ID_section"
                                             << "1";
}

void TestDataset::newDetailRowGetsMasterKey()
{
    QFETCH(QString, detail);
    QFETCH(QString, start);
    QFETCH(QString, field);
    QFETCH(QString, value);

    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    // For Edit to begin a new row the detail must be empty, which it is for student 4. The other
    // cases use student 5, who already has rows, so that the new one joins them.
    const qint64 student = start == u"Edit" ? 4 : 5; // student 4 has no rows
    VERIFY_ENGINE(m.student(student));
    Dataset& d = m.ds(detail);
    const QString table = d.tableName();
    const QString count =
        QStringLiteral("SELECT count(*) FROM %1 WHERE ID_stud = %2").arg(table).arg(student);
    const QString before = querySql(m_path, count);
    const int rows = d.recordCount();

    // Untouched, the new row is dropped by the next move.
    VERIFY_ENGINE(m.run(detail + u'.' + start));
    QCOMPARE(stateName(d), QStringLiteral("insert"));
    QCOMPARE(d.fieldByName(QStringLiteral("ID_stud"))->value(), Value::integer(student));
    // The key was put in by the link, not typed, so the row still counts as untouched. This is
    // what lets the move two lines on drop it.
    QVERIFY(!d.isModified());
    VERIFY_ENGINE(d.First());
    QCOMPARE(d.recordCount(), rows);
    QCOMPARE(querySql(m_path, count), before);

    // Typed into, it is posted under the student and stays in view, current.
    VERIFY_ENGINE(m.run(detail + u'.' + start));
    // One of the cases writes an empty text. It still marks the row, and so the row is posted
    // where the untouched one was dropped.
    VERIFY_ENGINE(d.fieldByName(field)->setAsString(value));
    QVERIFY(d.isModified());
    VERIFY_ENGINE(d.Post());
    QCOMPARE(querySql(m_path, count), QString::number(before.toInt() + 1));
    // The new row has the current student's key and so passes the filter. It must not vanish from
    // view on being posted.
    QCOMPARE(d.recordCount(), rows + 1);
    QCOMPARE(d.fieldByName(field)->asString(), value);
    QCOMPARE(d.fieldByName(QStringLiteral("ID_stud"))->value(), Value::integer(student));
    // The newest key in the table is the one just given out, so this shows that the posted row,
    // and not a neighbour, is current.
    QCOMPARE(querySql(m_path, QStringLiteral("SELECT max(ID) FROM %1").arg(table)),
             QString::number(currentId(d)));
}

void TestDataset::detailRowGivenAnotherStudent_data()
{
    QTest::addColumn<QString>("script"); // after opening all, ADOQ1 on student 5

    QTest::newRow("edited row") << "tParents.Edit; tParents.ID_stud=2; tParents.Post";
    QTest::newRow("new row") << "tParents.Insert; tParents.ID_stud=2; tParents.Post";
    QTest::newRow("appended row") << "tParents.Append; tParents.ID_stud=2; tParents.Post";
    // No Post in the script: the move to the first row posts the changed parent, which then leaves
    // the view while the move is still going on.
    QTest::newRow("edited row, finished by a move")
        << "tParents.Last; tParents.Edit; tParents.ID_stud=2; tParents.First";
}

// A row posted with another student's key leaves this student's
// rows and is found where it now belongs: the row order the link relies on
// holds.
void TestDataset::detailRowGivenAnotherStudent()
{
    QFETCH(QString, script);

    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.student(5));
    VERIFY_ENGINE(m.run(script));

    // The posted row is in the file, no longer under student 5.
    QCOMPARE(idsFromFile(m_path, QStringLiteral("SELECT count(*) FROM Parents WHERE ID_stud = 5")),
             QList<qint64>{script.contains(u"Edit") ? 1 : 2});
    QList<qint64> shown = column(m.tParents, QStringLiteral("ID"));
    std::sort(shown.begin(), shown.end());
    QCOMPARE(shown,
             idsFromFile(m_path,
                         QStringLiteral("SELECT ID FROM Parents WHERE ID_stud = 5 ORDER BY ID")));
    // One of the remaining rows must be current. A position kept from the row that has left could
    // lie beyond the end of the shorter view.
    QCOMPARE(m.tParents.recNo(), shown.isEmpty() ? -1 : 0);

    // Goes to the student who received the row, to one who has none, back to the one who lost it,
    // and again to the receiver. Each time the rows in view must be those of the file, so a row
    // filed under the wrong student would show up twice or not at all.
    for (qint64 student : {2, 1, 5, 2}) {
        VERIFY_ENGINE(m.student(student));
        shown = column(m.tParents, QStringLiteral("ID"));
        std::sort(shown.begin(), shown.end());
        QCOMPARE(shown, idsFromFile(m_path, QStringLiteral("SELECT ID FROM Parents WHERE "
                                                           "ID_stud = %1 ORDER BY ID")
                                                .arg(student)));
    }
    // With the link off, every row is in ascending order of its student.
    VERIFY_ENGINE(m.ADOQ1.Close());
    // The link finds a student's rows by their order, so that order must still hold over the whole
    // table after a row has changed its student.
    QCOMPARE(column(m.tParents, QStringLiteral("ID_stud")),
             idsFromFile(m_path, QStringLiteral("SELECT ID_stud FROM Parents ORDER BY ID_stud")));
}

void TestDataset::detailRowAlwaysBelongsToAStudent_data()
{
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("sql");    // on the file before opening
    QTest::addColumn<QString>("before"); // after opening all, ADOQ1 on student 5
    QTest::addColumn<QString>("script"); // %1 the detail, %2 a field to write, %3 its value
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("students"); // in the file afterwards (the group has five)
    QTest::addColumn<int>("rowsOfNewStudent");

    // A student typed in the list but not yet posted. He has no key, so a detail row begun now has
    // nothing to point to until he is stored.
    const QString typedStudent =
        QStringLiteral("ADOQ1.Insert; ADOQ1.Surnames=Orlov; ADOQ1.NameST=Ivan");
    const QString noMaster =
        QStringLiteral("%1: Cannot insert a row: ADOQ1 has no current row to link it to");
    // The trigger refuses this one surname while the row is being inserted, which gives a student
    // who can be typed but not stored. RAISE(ABORT) hands its text on as the error message.
    const QString refuseOrlov = QStringLiteral(
        "CREATE TRIGGER refuse_orlov BEFORE INSERT ON Student WHEN NEW.Surnames = 'Orlov' "
        "BEGIN SELECT RAISE(ABORT, 'Refused by the school'); END;");
    const QString noStudents = QStringLiteral("DELETE FROM Student");
    const struct
    {
        const char* detail;
        const char* field;
        const char* value;
    } details[] = {
        {"tParents", "SurnameP", "Orlova"},
        {"tSectVisits", "ID_section", "1"},
        {"tActivity", "ID_event", "2"},
    };
    for (const auto& d : details) {
        const QString detail = QString::fromLatin1(d.detail);
        // Makes the case for one detail: the script's %1, %2 and %3 become the dataset, a field of
        // it and a value, and the message's %1 the dataset. "%1.Insert; %1.%2=%3" for tParents
        // becomes "tParents.Insert; tParents.SurnameP=Orlova".
        const auto row = [&](const char* name, const QString& sql, const QString& before,
                             const char* script, const QString& message, int students, int rows) {
            QTest::newRow(qPrintable(detail + QStringLiteral(", ") + QLatin1String(name)))
                << detail << sql << before
                << QString::fromLatin1(script).arg(detail, QLatin1String(d.field),
                                                   QLatin1String(d.value))
                << (message.isEmpty() ? message : message.arg(detail)) << students << rows;
        };
        // A student being typed in the list is stored first, and the new row
        // is that student's.
        row("inserted while a student is typed", {}, typedStudent,
            "%1.Insert; %1.%2=%3; ADOQ1.student(2)", {}, 6, 1);
        row("appended while a student is typed", {}, typedStudent, "%1.Append; %1.%2=%3; %1.Post",
            {}, 6, 1);
        // Beginning the detail row has already stored the student, so the Cancel in the list has
        // nothing left to undo. The move to student 2 then posts the row, hence six students and
        // one row of his.
        row("student cancelled after the row was begun", {}, typedStudent,
            "%1.Append; %1.%2=%3; ADOQ1.Cancel; ADOQ1.student(2)", {}, 6, 1);
        // Refused, with nothing written and nothing begun.
        row("the typed student refused", refuseOrlov, typedStudent, "%1.Insert",
            QStringLiteral("Refused by the school"), 5, 0);
        // A blank student is not stored just to give the row an owner. The detail's Append is
        // refused, and the list keeps its blank row.
        row("a new student with nothing typed", {}, QStringLiteral("ADOQ1.Insert"), "%1.Append",
            noMaster, 5, 0);
        row("an empty list, insert", noStudents, {}, "%1.Insert", noMaster, 0, 0);
        row("an empty list, append", noStudents, {}, "%1.Append", noMaster, 0, 0);
        // Typing into a box asks for an edit, which on an empty detail means a new row, so typing
        // must meet the same refusal as Insert and Append.
        row("an empty list, typing", noStudents, {}, "%1.typed(%2)=%3; %1.finish", noMaster, 0, 0);
        // A row given no student by other means is not written either.
        row("a new row's student removed", {}, {}, "%1.Append; %1.%2=%3; %1.ID_stud=; %1.Post",
            QStringLiteral("%1: Cannot post a row whose link field 'ID_stud' is empty"), 5, 0);
        // The rule holds for rows that are already stored too: clearing the student is accepted by
        // the field and refused when the row is posted.
        row("a row's student removed", {}, {}, "%1.Edit; %1.ID_stud=; %1.Post",
            QStringLiteral("%1: Cannot post a row whose link field 'ID_stud' is empty"), 5, 0);
    }
}

// A row of a student's parents, section visits or participation is never
// stored without its student: typed under a new student, it waits for that
// student to be stored; with no student to belong to, it is refused.
void TestDataset::detailRowAlwaysBelongsToAStudent()
{
    QFETCH(QString, detail);
    QFETCH(QString, sql);
    QFETCH(QString, before);
    QFETCH(QString, script);
    QFETCH(QString, message);
    QFETCH(int, students);
    QFETCH(int, rowsOfNewStudent);

    if (!sql.isEmpty())
        QVERIFY(execSql(m_path, sql));
    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    // student() ends the program when it cannot find the ID, so it is skipped in the cases that
    // emptied the Student table.
    if (m.ADOQ1.recordCount() > 0)
        VERIFY_ENGINE(m.student(5));
    VERIFY_ENGINE(m.run(before));
    Dataset& d = m.ds(detail);
    const QString table = d.tableName();
    const QString rowsBefore =
        querySql(m_path, QStringLiteral("SELECT count(*) FROM %1").arg(table));
    // Browse, or insert where a student is being typed. A refusal has to leave the list in
    // whichever of them it was.
    const Dataset::State masterState = m.ADOQ1.state();

    QCOMPARE(failureOf(m, script), message);
    // The scripts that clear ID_stud are refused at the post, when a row has rightly been begun
    // and stays pending, so these checks apply only to the other refusals.
    if (!message.isEmpty() && !script.contains(u"ID_stud")) {
        // Nothing begun: the detail as it was, the list's new row still there.
        QCOMPARE(stateName(d), QStringLiteral("browse"));
        QCOMPARE(m.ADOQ1.state(), masterState);
        QCOMPARE(querySql(m_path, QStringLiteral("SELECT count(*) FROM %1").arg(table)),
                 rowsBefore);
    }
    QCOMPARE(querySql(m_path, QStringLiteral("SELECT count(*) FROM Student")),
             QString::number(students));
    QCOMPARE(querySql(m_path,
                      QStringLiteral("SELECT count(*) FROM %1 WHERE ID_stud IS NULL").arg(table)),
             QStringLiteral("0"));
    // When there is no student Orlov the inner query gives NULL, the comparison matches nothing
    // and the count is 0, which is what the refused cases expect.
    QCOMPARE(querySql(m_path, QStringLiteral("SELECT count(*) FROM %1 WHERE ID_stud = (SELECT "
                                             "ID FROM Student WHERE Surnames = 'Orlov')")
                                  .arg(table)),
             QString::number(rowsOfNewStudent));
}

void TestDataset::longRunsOfDetailRows_data()
{
    QTest::addColumn<bool>("inOrder");   // rows written in the order of their student
    QTest::addColumn<QString>("script"); // after opening all

    // The same scripts run over rows stored in the order of their student and over rows stored
    // scattered, since a student's rows found one after another in the file and ones that must be
    // gathered from all over it have to give the same result.
    for (bool inOrder : {false, true}) {
        const char* order = inOrder ? "in order: " : "scattered: ";
        QTest::newRow(qPrintable(order + QStringLiteral("as read"))) << inOrder << QString();
        // Takes a row from the middle of one student's run, then one from the end, then one from
        // the middle again, and gives them to other students, so each time one run shrinks and
        // another grows.
        QTest::newRow(qPrintable(order + QStringLiteral("rows moved between students")))
            << inOrder
            << "ADOQ1.student(5); tActivity.MoveTo(2); tActivity.Edit; tActivity.ID_stud=4; "
               "tActivity.Post; ADOQ1.student(4); tActivity.Last; tActivity.Edit; "
               "tActivity.ID_stud=2; tActivity.Post; ADOQ1.student(2); tActivity.MoveTo(30); "
               "tActivity.Edit; tActivity.ID_stud=1; tActivity.Post";
        // Only with the link off can a row be given no student.
        QTest::newRow(qPrintable(order + QStringLiteral("rows given no student and back")))
            << inOrder
            << "ADOQ1.Close; tActivity.MoveTo(150); tActivity.Edit; tActivity.ID_stud=; "
               "tActivity.Post; tActivity.MoveTo(400); tActivity.Edit; tActivity.ID_stud=; "
               "tActivity.Post; tActivity.First; tActivity.Edit; "
               "tActivity.ID_stud=3; tActivity.Post; ADOQ1.Open";
        // Rows are added in the middle and at the end of a long run, one is deleted near its
        // start, one goes to student 3, who had none, and the first row of student 4 is removed.
        QTest::newRow(qPrintable(order + QStringLiteral("rows added and deleted")))
            << inOrder
            << "ADOQ1.student(5); tActivity.MoveTo(64); tActivity.Insert; tActivity.ID_event=2; "
               "tActivity.Post; tActivity.Append; tActivity.ID_event=2; tActivity.Post; "
               "tActivity.MoveTo(10); tActivity.Delete; ADOQ1.student(3); tActivity.Append; "
               "tActivity.ID_event=1; tActivity.Post; ADOQ1.student(4); tActivity.First; "
               "tActivity.Delete";
    }
}

// Students with hundreds of participations, some with none, and rows without
// a student: each student's rows are exactly the file's, however the rows
// were changed.
void TestDataset::longRunsOfDetailRows()
{
    QFETCH(bool, inOrder);
    QFETCH(QString, script);

    // Runs of every length from none to hundreds, starting at every position;
    // rows without a student among the others.
    const QString student = QStringLiteral(
        "CASE WHEN i % 7 = 0 THEN 2 WHEN i % 3 = 0 THEN 4 WHEN i % 5 = 0 THEN NULL ELSE 5 END");
    // Students 6 to 205 get as many rows as the greater of i % 5 and i % 67: student 6 gets 6,
    // student 66 gets 66 and student 67 gets 2. Students 1 and 3 get none. In the scattered order,
    // 7919 and 600 share no factor, so (i * 7919) % 600 differs for each of the 600 rows and mixes
    // them without ties.
    QVERIFY(execSql(
        m_path,
        QStringLiteral("DELETE FROM Activity;"
                       "WITH RECURSIVE s(i) AS (SELECT 6 UNION ALL SELECT i + 1 FROM s "
                       "WHERE i < 205) INSERT INTO Student (Surnames) SELECT 'S' || i FROM s;"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                       "WHERE i < 600) INSERT INTO Activity (ID_event, ID_stud, "
                       "Personal_results) SELECT 1 + i % 2, %1, 'r' || i FROM n ORDER BY %2;"
                       "WITH RECURSIVE s(i) AS (SELECT 6 UNION ALL SELECT i + 1 FROM s "
                       "WHERE i < 205), k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k "
                       "WHERE j < 70) INSERT INTO Activity (ID_event, ID_stud, "
                       "Personal_results) SELECT 1, i, 'x' FROM s, k WHERE j < i % 5 "
                       "OR j < i % 67 ORDER BY %3")
            .arg(student,
                 inOrder ? QStringLiteral("coalesce(%1, i % 6), i").arg(student)
                         : QStringLiteral("(i * 7919) % 600"),
                 inOrder ? QStringLiteral("i, j") : QStringLiteral("(i * 31 + j * 17) % 1009"))));
    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.run(script));

    for (int row = 0; row < m.ADOQ1.recordCount(); ++row) {
        // Visits each student of the list in turn. The detail's rows are compared with a fresh
        // query on the file, so the test needs no table of expected values, whichever script ran
        // before.
        VERIFY_ENGINE(m.ADOQ1.MoveTo(row));
        const qint64 id = currentId(m.ADOQ1);
        QList<qint64> shown = column(m.tActivity, QStringLiteral("ID"));
        std::sort(shown.begin(), shown.end());
        QCOMPARE(shown, idsFromFile(m_path, QStringLiteral("SELECT ID FROM Activity WHERE "
                                                           "ID_stud = %1 ORDER BY ID")
                                                .arg(id)));
    }
    VERIFY_ENGINE(m.ADOQ1.Close());
    // With the link off, rows without a student are in view as well. They stand first, as SQLite
    // sorts NULL before numbers, and both lists show them as -1.
    QCOMPARE(column(m.tActivity, QStringLiteral("ID_stud")),
             idsFromFile(m_path, QStringLiteral("SELECT ID_stud FROM Activity ORDER BY ID_stud")));
}

void TestDataset::studentTabCannotInsert_data()
{
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("rows");

    QTest::newRow("insert") << QString() << "tStud.Insert" << 1;
    QTest::newRow("append") << QString() << "tStud.Append" << 1;
    // Edit on a tab with no row would have to begin a new one, which ends in the same refusal as
    // Insert.
    QTest::newRow("edit while the list is empty") << "DELETE FROM Student"
                                                  << "tStud.Edit" << 0;
    QTest::newRow("typing while the list is empty") << "DELETE FROM Student"
                                                    << "tStud.typed(Surnames)=X" << 0;
}

void TestDataset::studentTabCannotInsert()
{
    QFETCH(QString, prepare);
    QFETCH(QString, operation);
    QFETCH(int, rows);

    if (!prepare.isEmpty())
        QVERIFY(execSql(m_path, prepare));
    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    // The number of rows expected also tells whether there is a student to go to: with an emptied
    // table student() would end the program.
    if (rows)
        VERIFY_ENGINE(m.student(5));

    // The four ways of asking for a new student on the tab give one and the same message, because
    // each of them comes down to a new row whose ID cannot be written.
    QCOMPARE(failureOf(m, operation), QStringLiteral("Field 'ID' cannot be modified"));
    QCOMPARE(stateName(m.tStud), QStringLiteral("browse"));
    QCOMPARE(m.tStud.recordCount(), rows);
    // The refusal must not leave the tab off its row, or on a row that does not exist.
    QCOMPARE(m.tStud.recNo(), rows ? 0 : -1);
    if (rows)
        QCOMPARE(currentId(m.tStud), qint64(5));
}

void TestDataset::studentTabEditsTheStudentBeingTyped_data()
{
    QTest::addColumn<QString>("sql");    // on the file before opening
    QTest::addColumn<QString>("before"); // after opening all, ADOQ1 on student 5
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("phone"); // Orlov's, from the file afterwards

    const QString typed = QStringLiteral("ADOQ1.Insert; ADOQ1.Surnames=Orlov; ADOQ1.NameST=Ivan");
    // The first step already stores the student, since typing asks the tab for an edit. The finish
    // then writes the box's text and posts it to the student who by then has a row.
    QTest::newRow("typed into a box")
        << QString() << typed << "tStud.typed(Phone)=123; tStud.finish" << QString() << "123";
    QTest::newRow("edited and posted")
        << QString() << typed << "tStud.Edit; tStud.Phone=456; tStud.Post" << QString() << "456";
    // Nothing typed in the list: there is no student to edit.
    QTest::newRow("a new row with nothing typed") << QString() << "ADOQ1.Insert"
                                                  << "tStud.Edit"
                                                  << "Field 'ID' cannot be modified"
                                                  << "<none>";
    // The student cannot be stored, so there is nothing to edit on the tab. The user sees the
    // reason given by the file and not a message about the ID.
    QTest::newRow("the typed student refused")
        << "CREATE TRIGGER refuse_orlov BEFORE INSERT ON Student WHEN NEW.Surnames = 'Orlov' "
           "BEGIN SELECT RAISE(ABORT, 'Refused by the school'); END;"
        << typed << "tStud.Edit"
        << "Refused by the school"
        << "<none>";
}

// Typing on the student tab while a new student is typed in the list stores
// that student first and edits his row there.
void TestDataset::studentTabEditsTheStudentBeingTyped()
{
    QFETCH(QString, sql);
    QFETCH(QString, before);
    QFETCH(QString, script);
    QFETCH(QString, message);
    QFETCH(QString, phone);

    if (!sql.isEmpty())
        QVERIFY(execSql(m_path, sql));
    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.student(5));
    VERIFY_ENGINE(m.run(before));

    QCOMPARE(failureOf(m, script), message);
    QCOMPARE(querySql(m_path, QStringLiteral("SELECT Phone FROM Student WHERE Surnames = 'Orlov'")),
             phone);
    QCOMPARE(stateName(m.tStud), QStringLiteral("browse"));
    if (message.isEmpty()) {
        QCOMPARE(stateName(m.ADOQ1), QStringLiteral("browse"));
        QCOMPARE(m.tStud.fieldByName(QStringLiteral("Surnames"))->asString(),
                 QStringLiteral("Orlov"));
        // The phone number was posted through the tab, and the list's copy of the same student
        // must take it over without being read again by the test.
        QCOMPARE(m.ADOQ1.fieldByName(QStringLiteral("Phone"))->asString(), phone);
    } else {
        // What was typed in the list is still pending there, so the user can correct it and try
        // again.
        QCOMPARE(stateName(m.ADOQ1), QStringLiteral("insert"));
    }
}

// ------------------------------------------------------------ lookups

void TestDataset::fetchRowsReadsRowsWrittenOutside()
{
    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.student(5));
    // Moves off the first parent, so that the checks of the current row below would notice a fetch
    // that sent the dataset back to the start.
    VERIFY_ENGINE(m.tParents.Next());
    const qint64 currentParent = currentId(m.tParents);

    // Written behind the datasets' backs, as the add-student dialog writes.
    QVERIFY(execSql(m_path, "INSERT INTO Student (ID, Surnames) VALUES (6, 'Newcomer');"
                            "INSERT INTO Parents (SurnameP, ID_stud) VALUES ('New1', 6), "
                            "('New2', 6), ('Third', 5), ('ForThree', 3);"
                            "UPDATE Parents SET Phohe = '999' WHERE ID = 1"));

    // The list gains the student at its end and stays where it was.
    QCOMPARE(m.ADOQ1.fetchRows(QStringLiteral("ID"), 6), 1);
    // fetchRows() takes a field and a key and gives the number of rows added. The student fetched
    // here joins the rows already held, in the order of the keys.
    QCOMPARE(column(m.ADOQ1, QStringLiteral("ID")), QList<qint64>({1, 2, 3, 4, 5, 6}));
    QCOMPARE(currentId(m.ADOQ1), qint64(5));
    // Read again, nothing more is added.
    QCOMPARE(m.ADOQ1.fetchRows(QStringLiteral("ID"), 6), 0);
    QCOMPARE(m.ADOQ1.recordCount(), 6);

    // The current student's parents: the new one joins, the stored ones take
    // the file's values, the current row stays current.
    QCOMPARE(m.tParents.fetchRows(QStringLiteral("ID_stud"), 5), 1);
    // The parents written outside got the IDs 4 to 7 in the order of the statement, and 'Third',
    // the one for student 5, is 6. The two of student 6 and the one of student 3 are not shown.
    QCOMPARE(column(m.tParents, QStringLiteral("ID")), QList<qint64>({1, 3, 6}));
    QCOMPARE(currentId(m.tParents), currentParent);
    QCOMPARE(m.tParents.fieldByName(QStringLiteral("Phohe"))->textAt(0), QStringLiteral("999"));

    // Another student's rows are not in view until that student is chosen.
    QCOMPARE(m.tParents.fetchRows(QStringLiteral("ID_stud"), 6), 2);
    // Two rows were added to what the dataset holds, but the filter is still on student 5, so his
    // three parents are all that is in view.
    QCOMPARE(m.tParents.recordCount(), 3);
    VERIFY_ENGINE(m.student(6));
    QCOMPARE(column(m.tParents, QStringLiteral("ID")), QList<qint64>({4, 5}));

    // A student first chosen after its rows were written shows them as
    // stored; they are read once.
    VERIFY_ENGINE(m.student(3));
    QCOMPARE(column(m.tParents, QStringLiteral("ID")), QList<qint64>({7}));
    // Choosing student 3 had read his parent from the file, so the fetch finds nothing that is not
    // held already. Had the row been taken twice, this would give 1 or the list above would have
    // two entries.
    QCOMPARE(m.tParents.fetchRows(QStringLiteral("ID_stud"), 3), 0);

    // A view that was empty stands on its first new row.
    VERIFY_ENGINE(m.student(4));
    // The empty view has no current row. Once a row arrives the dataset must stand on it,
    // otherwise the controls would go on showing nothing.
    QCOMPARE(m.tParents.recNo(), -1);
    QVERIFY(execSql(m_path, "INSERT INTO Parents (SurnameP, ID_stud) VALUES ('ForFour', 4)"));
    QCOMPARE(m.tParents.fetchRows(QStringLiteral("ID_stud"), 4), 1);
    QCOMPARE(m.tParents.recNo(), 0);
    QCOMPARE(currentId(m.tParents), qint64(8));

    // A row being edited keeps what was typed; a pending new row stays current.
    VERIFY_ENGINE(m.student(5));
    VERIFY_ENGINE(m.run("tParents.Edit; tParents.Phohe=typed"));
    // Changes the very row that is being edited, parent 1, on which the dataset stands after
    // student 5 was chosen again.
    QVERIFY(execSql(m_path, "UPDATE Parents SET Phohe = 'outside' WHERE ID = 1"));
    QCOMPARE(m.tParents.fetchRows(QStringLiteral("ID_stud"), 5), 0);
    // The typed text has precedence over the file's value as long as the edit lasts.
    QCOMPARE(m.tParents.fieldByName(QStringLiteral("Phohe"))->asString(), QStringLiteral("typed"));
    VERIFY_ENGINE(m.tParents.Cancel());
    VERIFY_ENGINE(m.run("tParents.Insert; tParents.SurnameP=Pending"));
    // Noted before the fetch. The row added by the fetch must not displace the pending one or take
    // over as the current row.
    const int pendingRow = m.tParents.recNo();
    QVERIFY(execSql(m_path, "INSERT INTO Parents (SurnameP, ID_stud) VALUES ('Fourth', 5)"));
    QCOMPARE(m.tParents.fetchRows(QStringLiteral("ID_stud"), 5), 1);
    QCOMPARE(m.tParents.recNo(), pendingRow);
    QCOMPARE(m.tParents.fieldByName(QStringLiteral("SurnameP"))->asString(),
             QStringLiteral("Pending"));
    // Four stored parents of student 5, with the IDs 1, 3, 6 and the one just written, and the
    // pending row.
    QCOMPARE(m.tParents.recordCount(), 5);
}

void TestDataset::listIsReadAsFarAsLookedAt()
{
    QVERIFY(execSql(m_path, QString::fromUtf8(kManyStudents)));
    const QList<qint64> stored =
        idsFromFile(m_path, QStringLiteral("SELECT ID FROM Student ORDER BY ID"));
    // The group's five students come first, so the added student number i has the ID i + 5 and
    // stands at row i + 4. That gives the texts expected below: row 8000 is "Student 7996", and
    // "Student 9000" is found at row 9004.
    QCOMPARE(stored.size(), 9005);

    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    // Opening reads no rows of the list by itself; the reading starts with the first question
    // about them.
    QCOMPARE(m.ADOQ1.rowsHeld(), std::size_t(0));
    // The first request counts the list and reads its first screen.
    QCOMPARE(m.ADOQ1.recordCount(), stored.size());
    QCOMPARE(currentId(m.ADOQ1), stored.first());
    // The count is already that of the whole list while only a small part of it is held, so the
    // two numbers must not be taken for one another.
    QVERIFY(m.ADOQ1.rowsHeld() < 1000);
    // A row further on is read with those before it, not with the rest.
    VERIFY_ENGINE(m.ADOQ1.MoveTo(3000));
    QCOMPARE(currentId(m.ADOQ1), stored[3000]);
    // Counted as the whole list, however much of it is held.
    QCOMPARE(m.ADOQ1.recNo(), 3000);
    QCOMPARE(m.ADOQ1.recordCount(), stored.size());
    QCOMPARE(m.tStud.fieldByName(QStringLiteral("ID"))->value(), Value::integer(stored[3000]));
    // Row 3000 and the ones before it make more than 3000 rows held, and the upper bound shows
    // that the move did not read the list to its end.
    QVERIFY(m.ADOQ1.rowsHeld() > 3000 && m.ADOQ1.rowsHeld() < std::size_t(stored.size()));
    // Values of rows not read yet are read as they are asked for.
    QCOMPARE(m.ADOQ1.fieldByName(QStringLiteral("Surnames"))->textAt(8000),
             QStringLiteral("Student 7996"));
    QCOMPARE(m.ADOQ1.recordCount(), stored.size());
    // Going to the last row is what brings in all the rest, after which the rows held and the rows
    // counted agree.
    VERIFY_ENGINE(m.ADOQ1.Last());
    QCOMPARE(currentId(m.ADOQ1), stored.last());
    QCOMPARE(m.ADOQ1.rowsHeld(), std::size_t(stored.size()));
    QCOMPARE(column(m.ADOQ1, QStringLiteral("ID")), stored);

    // Reading ahead reads nothing of a list nothing has asked for, then the
    // rest a piece at a time.
    Module ahead(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(ahead.openAll());
    // readAhead() tells whether it read something. It gives false both for a list that nobody has
    // looked at yet and for one that is complete, so the caller can stop in either case.
    QVERIFY(!ahead.ADOQ1.readAhead());
    QCOMPARE(ahead.ADOQ1.rowsHeld(), std::size_t(0));
    QCOMPARE(ahead.ADOQ1.recordCount(), stored.size());
    int pieces = 0;
    // Ends because each call reads a further piece and the call after the last piece gives false.
    while (ahead.ADOQ1.readAhead())
        ++pieces;
    QVERIFY(pieces >= 1);
    QCOMPARE(ahead.ADOQ1.rowsHeld(), std::size_t(stored.size()));
    QCOMPARE(column(ahead.ADOQ1, QStringLiteral("ID")), stored);
    // A located row and a row moved to are found among all of them.
    QCOMPARE(
        ahead.ADOQ1.locate(QStringLiteral("Surnames"), Value::text(QStringLiteral("Student 9000"))),
        9004);
}

void TestDataset::listReadInPiecesByWhatItReads_data()
{
    QTest::addColumn<QString>("sql");       // on the file, beside its 9,005 students
    QTest::addColumn<bool>("query");        // a query, or a table by name
    QTest::addColumn<QString>("source");    // the table, or the query's lines
    QTest::addColumn<QString>("field");     // an integer field to compare with the file
    QTest::addColumn<QString>("fileOrder"); // the same rows from the file, in the order expected
    QTest::addColumn<bool>("inPieces");

    const QString byKey = QStringLiteral("SELECT ID FROM Student ORDER BY ID");
    const QString id = QStringLiteral("ID");
    QTest::newRow("a table") << QString() << false << "Student" << id << byKey << true;
    // The two lines are added to the query one by one, split at the line break, so the recognition
    // has to work on the joined text.
    QTest::newRow("the list's query")
        << QString() << true << "SELECT *\nFROM Student" << id << byKey << true;
    // Quotes, lower case and a closing semicolon do not change what is read, so this must be
    // treated the same as the plain query.
    QTest::newRow("quoted, in lower case, with a semicolon")
        << QString() << true << "select * from \"Student\" ;" << id << byKey << true;
    QTest::newRow("bracketed") << QString() << true << "SELECT * FROM [Student]" << id << byKey
                               << true;
    // SQLite may read the table through an index holding every column: a
    // list in pieces still comes in the order of its key.
    QTest::newRow("an index holding every column")
        << QStringLiteral("CREATE INDEX Student_all ON Student (%1, ID)")
               .arg(engine::studentColumnNames().join(QStringLiteral(", ")))
        << true << "SELECT * FROM Student" << id << byKey << true;

    // From here on the rows are not those of one whole table in the order of its key, or the query
    // is not plainly that. Such lists must be read in one go; cut into pieces by key, they could
    // come in another order or lose rows.
    QTest::newRow("a condition") << QString() << true << "SELECT * FROM Student WHERE ID > 2" << id
                                 << "SELECT ID FROM Student WHERE ID > 2" << false;
    QTest::newRow("an order of its own")
        << QString() << true << "SELECT * FROM Student ORDER BY Surnames DESC" << id
        << "SELECT ID FROM Student ORDER BY Surnames DESC" << false;
    // Even with the key among the columns, only a query for all columns is read in pieces.
    QTest::newRow("a column list") << QString() << true << "SELECT ID, Surnames FROM Student" << id
                                   << "SELECT ID FROM Student" << false;
    QTest::newRow("a comment") << QString() << true << "SELECT * FROM Student -- every one" << id
                               << "SELECT ID FROM Student" << false;
    // About half of the 9005 students, those with an even ID. A view has no key of its own by
    // which pieces could follow one another.
    QTest::newRow("a view, by a query")
        << "CREATE VIEW Pupils AS SELECT * FROM Student WHERE ID % 2 = 0" << true
        << "SELECT * FROM Pupils" << id << "SELECT ID FROM Pupils" << false;
    QTest::newRow("a view, as a table")
        << "CREATE VIEW Pupils AS SELECT * FROM Student WHERE ID % 2 = 0" << false << "Pupils" << id
        << "SELECT ID FROM Pupils" << false;
    // Pieces by the first column of a key of two would skip rows.
    const char* const pairs =
        "CREATE TABLE Pairs (a INTEGER, b INTEGER, PRIMARY KEY (a, b));"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9000) "
        "INSERT INTO Pairs SELECT i / 3, i % 3 FROM n;";
    QTest::newRow("a key of two columns") << pairs << false << "Pairs"
                                          << "a"
                                          << "SELECT a FROM Pairs" << false;
    // A key not declared INTEGER may be missing in a row: pieces above a key
    // would never read it.
    const char* const codes =
        "CREATE TABLE Codes (code INT PRIMARY KEY, n INTEGER);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9000) "
        "INSERT INTO Codes SELECT CASE WHEN i % 10 = 0 THEN NULL ELSE i END, i FROM n;";
    // The field compared is n, which has a value in every row. The column code is missing in each
    // tenth row and would not tell those rows apart.
    QTest::newRow("a key that may be missing") << codes << true << "SELECT * FROM Codes"
                                               << "n"
                                               << "SELECT n FROM Codes" << false;
}

// Whether a list is read in pieces follows from what it reads, and it is
// read whole, every row once, whatever SQLite would do to read it.
void TestDataset::listReadInPiecesByWhatItReads()
{
    QFETCH(QString, sql);
    QFETCH(bool, query);
    QFETCH(QString, source);
    QFETCH(QString, field);
    QFETCH(QString, fileOrder);
    QFETCH(bool, inPieces);

    QVERIFY(execSql(m_path, QString::fromUtf8(kManyStudents) + sql));
    const QList<qint64> expected = idsFromFile(m_path, fileOrder);
    // Guards the test itself: a short list might be read whole in its first piece, and an
    // expectation query that failed would give an empty list. Either would make the comparison of
    // the rows held meaningless.
    QVERIFY(expected.size() > 4000);
    Module m(testsupport::settingsFor(m_path));
    // A dataset of the test's own on the module's connection. It is declared after the module and
    // therefore destroyed before it, while the connection still exists.
    Dataset ds(QStringLiteral("list"), query ? Dataset::Kind::Query : Dataset::Kind::Table,
               &m.adoc);
    if (query) {
        for (const QString& line : source.split(u'\n'))
            ds.addSql(line);
    } else {
        ds.setTableName(source);
    }
    VERIFY_ENGINE(ds.Open());
    QCOMPARE(ds.recordCount(), expected.size());
    // Asking for the count has read the first piece. If fewer rows are held than were counted, the
    // list comes in pieces; a list read whole holds them all at this point.
    QCOMPARE(ds.rowsHeld() < std::size_t(expected.size()), inPieces);
    QList<qint64> shown;
    // Reading the column asks for each row in turn and so fetches the remaining pieces, which
    // makes this the check that no row is lost or repeated where two pieces meet.
    VERIFY_ENGINE(shown = column(ds, field));
    QCOMPARE(shown, expected);
}

void TestDataset::listChangedWhileReadInPieces_data()
{
    QTest::addColumn<QString>("outside");    // written by another program after the first screen
    QTest::addColumn<QString>("script");     // then done through the datasets
    QTest::addColumn<QList<qint64>>("gone"); // shown although no longer in the file
    QTest::addColumn<int>("newRowAt");       // where the row posted through the list stands, or -1
    QTest::addColumn<qint64>("checkId");     // a student whose surname is checked
    QTest::addColumn<QString>("surname");

    const QList<qint64> none;
    QTest::newRow("nothing changed") << ""
                                     << "" << none << -1 << qint64(7000) << "Student 6995";
    // A gap in the keys ahead of what has been read. Student 4100, just behind the gap, must still
    // be found with his own name.
    QTest::newRow("deleted outside, not read yet")
        << "DELETE FROM Student WHERE ID BETWEEN 4000 AND 4099"
        << "" << none << -1 << qint64(4100) << "Student 4095";
    // The row was on the first screen before it was deleted, and the list goes on showing it:
    // reading further pieces does not look again at those already read.
    QTest::newRow("deleted outside, on the first screen")
        << "DELETE FROM Student WHERE ID = 3"
        << "" << QList<qint64>{3} << -1 << qint64(3) << "Kuznetsova";
    // The two late students get the IDs 9006 and 9007, beyond the last key known at the first
    // count, so the list turns out longer than announced.
    QTest::newRow("added outside") << "INSERT INTO Student (Surnames) VALUES ('Late 1'), ('Late 2')"
                                   << "" << none << -1 << qint64(9007) << "Late 2";
    QTest::newRow("changed outside, not read yet")
        << "UPDATE Student SET Surnames = 'Renamed' WHERE ID = 8000"
        << "" << none << -1 << qint64(8000) << "Renamed";
    // The opposite of the case above: this row had been read already, so the old name stays in
    // view, while a row not read yet appears with its new name.
    QTest::newRow("changed outside, on the first screen")
        << "UPDATE Student SET Surnames = 'Renamed' WHERE ID = 2"
        << "" << none << -1 << qint64(2) << "Smirnov";
    // The posted student gets the ID 9006, the highest, yet keeps the place at row 3 where he was
    // inserted. Reading the rest must not bring him in a second time at the end.
    QTest::newRow("inserted through the list")
        << ""
        << "ADOQ1.MoveTo(3); ADOQ1.Insert; ADOQ1.Surnames=New; ADOQ1.Post" << none << 3
        << qint64(9006) << "New";
    QTest::newRow("inserted further on")
        << ""
        << "ADOQ1.MoveTo(1000); ADOQ1.Insert; ADOQ1.Surnames=New; ADOQ1.Post" << none << 1000
        << qint64(9006) << "New";
    // Appended, he stands where his key belongs anyway, at the end, so no special place is given.
    QTest::newRow("appended through the list")
        << ""
        << "ADOQ1.Append; ADOQ1.Surnames=New; ADOQ1.Post" << none << -1 << qint64(9006) << "New";
    QTest::newRow("deleted through the list")
        << ""
        << "ADOQ1.MoveTo(2); ADOQ1.Delete" << none << -1 << qint64(4) << "Popov";
    QTest::newRow("edited through the list")
        << ""
        << "ADOQ1.MoveTo(1); ADOQ1.Edit; ADOQ1.Surnames=Edited; ADOQ1.Post" << none << -1
        << qint64(2) << "Edited";
    // Row 6000 is student 6001. The change is posted through the tab while later rows of the list
    // have not been read, and the list must show it all the same.
    QTest::newRow("edited on the student tab")
        << ""
        << "ADOQ1.MoveTo(6000); tStud.Edit; tStud.Surnames=Edited; tStud.Post" << none << -1
        << qint64(6001) << "Edited";
}

void TestDataset::listChangedWhileReadInPieces()
{
    QFETCH(QString, outside);
    QFETCH(QString, script);
    QFETCH(QList<qint64>, gone);
    QFETCH(int, newRowAt);
    QFETCH(qint64, checkId);
    QFETCH(QString, surname);
    QVERIFY(execSql(m_path, QString::fromUtf8(kManyStudents)));

    Module m(testsupport::settingsFor(m_path));
    CountSeen seen(m.ADOQ1);
    VERIFY_ENGINE(m.openAll());
    m.source(m.ADOQ1).addLink(&seen);
    // Asking for the count reads the first screen, so what the other program writes after this
    // line meets a list that is partly read. The number is kept as what a grid would show until it
    // is told otherwise.
    seen.count = m.ADOQ1.recordCount(); // the first screen
    if (!outside.isEmpty())
        QVERIFY(execSql(m_path, outside));
    VERIFY_ENGINE(m.run(script));
    // Reads the list to its end the way idle time would, piece by piece, without moving in it.
    while (m.ADOQ1.readAhead()) {
    }

    // The rows are those of the file in the order of their keys, each once,
    // with the rows read before another program deleted them, and the row
    // inserted through the list where it was inserted.
    QList<qint64> expected =
        idsFromFile(m_path, QStringLiteral("SELECT ID FROM Student ORDER BY ID"));
    // Puts the ID back at its sorted place. For the gone student 3 that is between 2 and 4, where
    // the list still shows him.
    for (qint64 id : gone)
        expected.insert(std::lower_bound(expected.begin(), expected.end(), id), id);
    // A student posted through the list has the highest key and so comes last in the file's order;
    // he is moved from there to the row at which he was inserted.
    if (newRowAt >= 0)
        expected.move(expected.size() - 1, newRowAt);
    QCOMPARE(column(m.ADOQ1, QStringLiteral("ID")), expected);
    // The controls were told of a count that turned out otherwise.
    QCOMPARE(seen.count, m.ADOQ1.recordCount());
    // Found by key and not by number, because rows added or gone shift the positions.
    const int row = m.ADOQ1.locate(QStringLiteral("ID"), Value::integer(checkId));
    QVERIFY(row >= 0);
    QCOMPARE(m.ADOQ1.fieldByName(QStringLiteral("Surnames"))->textAt(row), surname);
    // Taken off by hand because seen is declared after m and is destroyed first; the data source
    // must not be left with a pointer to it.
    m.source(m.ADOQ1).removeLink(&seen);
}

namespace {

// What the lookup of an event shows: its title and, beside it after a dash,
// its date (without the time) as the program writes a date in the locale.
QString dated(const char* title, const QDate& date)
{
    // The default locale at the time of the call, the one the program's own text follows, so the
    // expected text is right on a machine with any setting.
    const QLocale locale;
    const QString day = locale.toString(date, data::shortDateFormat(locale));
    // Without a title there is no dash either, just the date. The opposite case, an event without
    // a date, is written out in the table as the title alone.
    return *title ? QString::fromUtf8(title) + QStringLiteral(" — ") + day : day;
}

} // namespace

void TestDataset::lookupValues_data()
{
    QTest::addColumn<QString>("script"); // after opening all, ADOQ1 on the student named
    QTest::addColumn<qint64>("student");
    QTest::addColumn<QString>("field");    // dataset.field, read on its current row
    QTest::addColumn<QString>("expected"); // a text, or a query giving it

    // The statuses come with the file and not with the group, so the expected text is given as a
    // query. The test runs an expectation that begins with SELECT and compares with its result.
    QTest::newRow("status of a parent")
        << QString() << qint64(2) << "tParents.look_leg"
        << "SELECT Name_statutes FROM Legal_representative WHERE ID = 2";
    QTest::newRow("status of an event")
        << QString() << qint64(5) << "tEvent.look_status"
        << "SELECT Statutes FROM Statutes_of_the_event WHERE ID = 1";
    QTest::newRow("event of a participation, beside its date")
        << QString() << qint64(2) << "tActivity.look_statusE" << dated("Concert", {2024, 5, 20});
    QTest::newRow("longer than 20 characters, whole")
        << QString() << qint64(5) << "tSectVisits.Look_section"
        << "Mathematical olympiad preparation";
    // The lookup follows the key as soon as it is written, while the row is still being edited and
    // nothing has been stored.
    QTest::newRow("key written, before posting")
        << "tSectVisits.Edit; tSectVisits.ID_section=1" << qint64(5) << "tSectVisits.Look_section"
        << "Chess";
    QTest::newRow("key of a new row")
        << "tActivity.Append; tActivity.ID_event=1" << qint64(2) << "tActivity.look_statusE"
        << dated("Olympiad", {2024, 3, 15});
    QTest::newRow("status chosen for an event")
        << "tEvent.Edit; tEvent.ID_statutes_of_the_event=4" << qint64(5) << "tEvent.look_status"
        << "SELECT Statutes FROM Statutes_of_the_event WHERE ID = 4";
    // The group has two sections, so the one posted here gets the ID 3, the key written into the
    // visit. The lookup must find a row that was added after its dataset was first read.
    QTest::newRow("section added through its dataset")
        << "tSection.Append; tSection.Title=Robotics; tSection.Post; tSectVisits.Edit; "
           "tSectVisits.ID_section=3"
        << qint64(5) << "tSectVisits.Look_section"
        << "Robotics";
    // Unlike the case above, the section is never posted by the script. Beginning the edit of the
    // visit finishes it, which gives it the ID 3 before that key is written.
    QTest::newRow("section still being typed")
        << "tSection.Append; tSection.Title=Pottery and ceramics for beginners; tSectVisits.Edit; "
           "tSectVisits.ID_section=3"
        << qint64(5) << "tSectVisits.Look_section"
        << "Pottery and ceramics for beginners";
    QTest::newRow("more than 20 letters, whole")
        << "tSection.Edit; tSection.Title=Шахматы и шашки для начинающих; tSection.Post"
        << qint64(2) << "tSectVisits.Look_section"
        << "Шахматы и шашки для начинающих";
    // Characters of several code units, an emoji and flags, past the
    // twentieth.
    QTest::newRow("more than 20 characters of several code units, whole")
        << "tSection.Edit; tSection.Title=Шахматы и шашки для🎵 всех; tSection.Post" << qint64(2)
        << "tSectVisits.Look_section"
        << "Шахматы и шашки для🎵 всех";
    QTest::newRow("more than 20 characters, flags among them, whole")
        << "tSection.Edit; tSection.Title=Хор 🎵🎵 и ансамбль 🇷🇺🇷🇺 лучший; tSection.Post" << qint64(2)
        << "tSectVisits.Look_section"
        << "Хор 🎵🎵 и ансамбль 🇷🇺🇷🇺 лучший";
    // Fifteen characters, but 28 bytes in UTF-8, as the thirteen Cyrillic letters take two each. A
    // limit counted in bytes would cut it.
    QTest::newRow("20 letters or fewer in more bytes, whole")
        << "tSection.Edit; tSection.Title=Шахматы и шашки; tSection.Post" << qint64(2)
        << "tSectVisits.Look_section"
        << "Шахматы и шашки";
    // Exactly as long as the size declared for the lookups, the boundary at which an error by one
    // would take off the last character.
    QTest::newRow("exactly 20 characters, whole")
        << "tSection.Edit; tSection.Title=Chess and draughts 1; tSection.Post" << qint64(2)
        << "tSectVisits.Look_section"
        << "Chess and draughts 1";
    QTest::newRow("section renamed through its dataset")
        << "tSection.Edit; tSection.Title=Draughts; tSection.Post" << qint64(2)
        << "tSectVisits.Look_section"
        << "Draughts";
    // A new event without a date: the text must be the title alone, without a dash leading to
    // nothing.
    QTest::newRow("event added through its dataset, without a date: its title alone")
        << "tEvent.Append; tEvent.Title=Quiz; tEvent.Post; tActivity.Edit; tActivity.ID_event=3"
        << qint64(2) << "tActivity.look_statusE"
        << "Quiz";
    QTest::newRow("event of a long title, whole, beside its date")
        << "tEvent.MoveTo(1); tEvent.Edit; tEvent.Title=Concert of the choir and the orchestra; "
           "tEvent.Post"
        << qint64(2) << "tActivity.look_statusE"
        << dated("Concert of the choir and the orchestra", {2024, 5, 20});
    QTest::newRow("event without a title: its date alone")
        << "tEvent.MoveTo(1); tEvent.Edit; tEvent.Title=; tEvent.Post" << qint64(2)
        << "tActivity.look_statusE" << dated("", {2024, 5, 20});
    // The key is written but points to no section. The lookup is then empty, and nothing is raised
    // until someone tries to post the row.
    QTest::newRow("no such section")
        << "tSectVisits.Edit; tSectVisits.ID_section=99" << qint64(5) << "tSectVisits.Look_section"
        << "";
    QTest::newRow("no key") << "tSectVisits.Edit; tSectVisits.ID_section=" << qint64(5)
                            << "tSectVisits.Look_section"
                            << "";
    // A lookup into a closed dataset gives nothing, not an error, and the visit itself stays
    // usable. The next case shows that the text returns when the dataset is opened again.
    QTest::newRow("lookup dataset closed")
        << "tSection.Close" << qint64(5) << "tSectVisits.Look_section"
        << "";
    QTest::newRow("lookup dataset opened again")
        << "tSection.Close; tSection.Open" << qint64(5) << "tSectVisits.Look_section"
        << "Mathematical olympiad preparation";
    QTest::newRow("no row") << QString() << qint64(3) << "tSectVisits.Look_section"
                            << "";
    // The key 3 belonged to a section that was posted and deleted again, so a remembered text for
    // it must be gone too.
    QTest::newRow("deleted section")
        << "tSection.Append; tSection.Title=Gone; tSection.Post; tSection.Delete; "
           "tSectVisits.Edit; tSectVisits.ID_section=3"
        << qint64(5) << "tSectVisits.Look_section"
        << "";
}

void TestDataset::lookupValues()
{
    QFETCH(QString, script);
    QFETCH(qint64, student);
    QFETCH(QString, field);
    QFETCH(QString, expected);

    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.student(student));
    VERIFY_ENGINE(m.run(script));
    // Run after the script, so that the query sees what the script has stored.
    if (expected.startsWith(u"SELECT"))
        expected = querySql(m_path, expected);

    const qsizetype dot = field.indexOf(u'.');
    Dataset& ds = m.ds(field.left(dot));
    Field* f = ds.fieldByName(field.mid(dot + 1));
    QCOMPARE(f->asString(), expected);
    // The text can be asked for the current row or for a row by number, and both ways must agree;
    // without a current row the number is -1, and the answer has to be empty.
    QCOMPARE(f->textAt(ds.recNo()), expected);
    QVERIFY(f->isLookup());
    // An empty text must come with a missing value, so that a caller can tell "nothing found"
    // without looking at the text.
    QCOMPARE(f->value().isNull(), expected.isEmpty());

    // The lookup's list offers the looked-up row in the same words.
    const data::LookupDef& def = *f->definition().lookup;
    // Does by hand what the lookup does: finds the row of the other dataset whose key equals the
    // source field's value. A closed dataset is not asked.
    const int row =
        def.dataset->isActive()
            ? def.dataset->locate(def.keyField, ds.fieldByName(def.sourceField)->value())
            : -1;
    QCOMPARE(row >= 0, !expected.isEmpty());
    // The list offered for choosing and the field showing the choice take their texts by different
    // routes, so they are compared here.
    if (row >= 0)
        QCOMPARE(def.rowText(row), expected);
}

void TestDataset::locateComparesTypedValues_data()
{
    QTest::addColumn<QString>("script"); // after opening all, ADOQ1 on student 5
    QTest::addColumn<QString>("field");  // dataset.field
    QTest::addColumn<Value>("key");
    QTest::addColumn<qint64>("found"); // the ID of the row found; 0 for none

    const Value none;
    QTest::newRow("integer key, integer column")
        << QString() << "tSection.ID" << Value::integer(2) << qint64(2);
    // A whole real equals the integer of the same value, so 2.0 finds section 2, whereas 2.5 must
    // not be cut to 2 and find it as well.
    QTest::newRow("integral real, integer column")
        << QString() << "tSection.ID" << Value::real(2.0) << qint64(2);
    QTest::newRow("fractional real, integer column")
        << QString() << "tSection.ID" << Value::real(2.5) << qint64(0);
    // The number 1e30 has no 64-bit integer value, so it must be recognised as equal to none and
    // not be converted.
    QTest::newRow("real beyond the integers")
        << QString() << "tSection.ID" << Value::real(1e30) << qint64(0);
    // Types are not converted between text and numbers: the digits "2" are not the key 2. The
    // integer key on a text column further down checks the same from the other side.
    QTest::newRow("digits as text, integer column")
        << QString() << "tSection.ID" << Value::text(std::string("2")) << qint64(0);
    QTest::newRow("no such key") << QString() << "tSection.ID" << Value::integer(99) << qint64(0);
    // A missing key finds nothing. The next case says the same of a column that has missing values
    // itself, so null does not count as equal to null.
    QTest::newRow("null key") << QString() << "tSection.ID" << none << qint64(0);
    QTest::newRow("null key, column with nulls")
        << "tSection.Append; tSection.Title=Untitled; tSection.Descpription=; tSection.Post"
        << "tSection.Descpription" << none << qint64(0);
    QTest::newRow("text, text column")
        << QString() << "tSection.Title" << Value::text(std::string("Chess")) << qint64(1);
    QTest::newRow("text differing in case")
        << QString() << "tSection.Title" << Value::text(std::string("chess")) << qint64(0);
    QTest::newRow("integer, text column")
        << QString() << "tSection.Title" << Value::integer(1) << qint64(0);
    QTest::newRow("Cyrillic text added through the dataset")
        << "tSection.Append; tSection.Title=Шахматы; tSection.Post"
        << "tSection.Title" << Value::text(QStringLiteral("Шахматы")) << qint64(3);
    QTest::newRow("key of a row added through the dataset")
        << "tSection.Append; tSection.Title=Robotics; tSection.Post"
        << "tSection.ID" << Value::integer(3) << qint64(3);
    QTest::newRow("key of a deleted row")
        << "tSection.Append; tSection.Title=Gone; tSection.Post; tSection.Delete"
        << "tSection.ID" << Value::integer(3) << qint64(0);
    // A date-time is compared as a number of seconds since 1970, reckoned in UTC, and not by its
    // text; the same moment written as text finds nothing in the case that follows.
    QTest::newRow("date-time")
        << QString() << "tEvent.Date"
        << Value::dateTime(QDateTime(QDate(2024, 5, 20), QTime(18, 30), Qt::UTC).toSecsSinceEpoch())
        << qint64(2);
    QTest::newRow("text, date-time column")
        << QString() << "tEvent.Date" << Value::text(std::string("2024-05-20 18:30:00"))
        << qint64(0);
    // A detail finds only the current student's rows.
    QTest::newRow("detail: own row by key")
        << QString() << "tParents.ID" << Value::integer(3) << qint64(3);
    QTest::newRow("detail: another student's row by key")
        << QString() << "tParents.ID" << Value::integer(2) << qint64(0);
    // Both parents of student 5 match, and the first of them in view, ID 1, is the one given.
    QTest::newRow("detail: by its link")
        << QString() << "tParents.ID_stud" << Value::integer(5) << qint64(1);
    QTest::newRow("detail: another student's link")
        << QString() << "tParents.ID_stud" << Value::integer(2) << qint64(0);
    QTest::newRow("detail: by another column")
        << QString() << "tParents.SurnameP" << Value::text(std::string("Sokolov")) << qint64(3);
    QTest::newRow("detail: another student's value")
        << QString() << "tParents.SurnameP" << Value::text(std::string("Smirnov")) << qint64(0);
    // Stored values count; a pending new row counts for nothing and moves
    // the rows after it down by one.
    QTest::newRow("row being edited: stored value")
        << "tParents.Edit; tParents.SurnameP=Typed"
        << "tParents.SurnameP" << Value::text(std::string("Sokolova")) << qint64(1);
    QTest::newRow("row being edited: typed value")
        << "tParents.Edit; tParents.SurnameP=Typed"
        << "tParents.SurnameP" << Value::text(std::string("Typed")) << qint64(0);
    // The blank row stands at row 0 and pushes Chess to row 1 and the second section to row 2. The
    // row number returned has to allow for it, or the value checked at that row would belong to
    // another section.
    QTest::newRow("rows after a new row") << "tSection.First; tSection.Insert"
                                          << "tSection.ID" << Value::integer(2) << qint64(2);
    QTest::newRow("the row a new row pushed down")
        << "tSection.First; tSection.Insert"
        << "tSection.ID" << Value::integer(1) << qint64(1);
    // Row 2 was student 3, whom the blank row moves to row 3. The list is of the kind that is read
    // in pieces, which finds rows by another way than a table held whole and must make the same
    // allowance.
    QTest::newRow("the row a new row pushed down, in a list read in pieces")
        << "ADOQ1.MoveTo(2); ADOQ1.Insert"
        << "ADOQ1.ID" << Value::integer(3) << qint64(3);
}

void TestDataset::locateComparesTypedValues()
{
    QFETCH(QString, script);
    QFETCH(QString, field);
    QFETCH(Value, key);
    QFETCH(qint64, found);

    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.student(5));
    VERIFY_ENGINE(m.run(script));
    const qsizetype dot = field.indexOf(u'.');
    Dataset& ds = m.ds(field.left(dot));
    // Neither a row nor the -1 for "not found", so the value shows whether locate() gave an answer
    // at all.
    int row = -2;
    VERIFY_ENGINE(row = ds.locate(field.mid(dot + 1), key));
    if (found == 0) {
        QCOMPARE(row, -1);
        return;
    }
    QVERIFY2(row >= 0, "no row found");
    QCOMPARE(ds.fieldByName(QStringLiteral("ID"))->valueAt(row), Value::integer(found));
    // The pending row has no stored values and must not be the answer even if something typed into
    // it happens to match.
    QVERIFY(row != ds.insertRow());
}

// The date beside an event is written in the locale of the moment, also
// after another locale wrote the same day.
void TestDataset::lookupDateFollowsTheDefaultLocale()
{
    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.student(2));
    const QLocale before;
    // The guard puts the old locale back on every way out, including the return that a failed
    // comparison makes. Without it the tests that follow would run in another locale.
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    // Russian comes first and again last. The second time the date has meanwhile been written in
    // two other locales, so a text kept from any of them would be found out.
    for (const QLocale::Language language :
         {QLocale::Russian, QLocale::English, QLocale::German, QLocale::Russian}) {
        const QLocale locale(language);
        QLocale::setDefault(locale);
        QCOMPARE(m.tActivity.fieldByName(QStringLiteral("look_statusE"))->asString(),
                 QStringLiteral("Concert — ") +
                     locale.toString(QDate(2024, 5, 20), data::shortDateFormat(locale)));
    }
}

void TestDataset::lookupDatasetFinishedWhenRowsAreRead_data()
{
    QTest::addColumn<QString>("script"); // after opening all, ADOQ1 on student 5
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("events"); // rows of tEvent afterwards

    const QString renamed = QStringLiteral("SELECT count(*) FROM Event WHERE Title = 'Renamed'");
    const QString events = QStringLiteral("SELECT count(*) FROM Event");

    // Showing another student's participations reads their lookups, which come from tEvent. Its
    // pending row must be finished first, so that the texts are those of stored events.
    QTest::newRow("changed event, another student shown")
        << "tEvent.Edit; tEvent.Title=Renamed; ADOQ1.student(2)" << renamed << "1" << 2;
    QTest::newRow("unchanged event, another student shown")
        << "tEvent.Edit; ADOQ1.student(2)" << renamed << "0" << 2;
    // Finishing follows the usual rule here as well: an untouched new event is dropped and the
    // file still has two, while the typed one in the next case is stored as the third.
    QTest::newRow("untouched new event, another student shown")
        << "tEvent.Append; ADOQ1.student(2)" << events << "2" << 2;
    QTest::newRow("typed new event, another student shown")
        << "tEvent.Append; tEvent.Title=Quiz; ADOQ1.student(2)" << events << "3" << 3;
    QTest::newRow("changed event, participation's event written")
        << "tEvent.Edit; tEvent.Title=Renamed; tActivity.Edit; tActivity.ID_event=2" << renamed
        << "1" << 2;
    // Beginning a new participation is enough, before any event has been chosen for it.
    QTest::newRow("changed event, participation added")
        << "tEvent.Edit; tEvent.Title=Renamed; tActivity.Append" << renamed << "1" << 2;
    QTest::newRow("changed event, participation posted")
        << "tActivity.Edit; tActivity.Personal_results=Third; tEvent.Edit; tEvent.Title=Renamed; "
           "tActivity.Post"
        << renamed << "1" << 2;
    // Writing any stored field of a participation works out its lookups again.
    QTest::newRow("typed new event, participation's result written")
        << "tEvent.Append; tEvent.Title=Quiz; tActivity.Edit; tActivity.Personal_results=Third"
        << events << "3" << 3;
    QTest::newRow("changed event, participation's result written")
        << "tEvent.Edit; tEvent.Title=Renamed; tActivity.Edit; tActivity.Personal_results=Third"
        << renamed << "1" << 2;
    QTest::newRow("untouched new event, participation's student written")
        << "tEvent.Append; tActivity.Edit; tActivity.ID_stud=2" << events << "2" << 2;
    // Nothing was open that could have finished the event when it was typed; opening tActivity
    // reads rows with lookups and does so.
    QTest::newRow("typed new event, participations opened")
        << "tActivity.Close; tEvent.Append; tEvent.Title=Quiz; tActivity.Open" << events << "3"
        << 3;
}

void TestDataset::lookupDatasetFinishedWhenRowsAreRead()
{
    QFETCH(QString, script);
    QFETCH(QString, query);
    QFETCH(QString, expected);
    QFETCH(int, events);

    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.student(5));
    VERIFY_ENGINE(m.run(script));

    // Whatever way led there, the event dataset must no longer be in the middle of an edit when
    // the participations are shown.
    QCOMPARE(stateName(m.tEvent), QStringLiteral("browse"));
    QCOMPARE(m.tEvent.recordCount(), events);
    QCOMPARE(querySql(m_path, query), expected);
}

// ------------------------------------------------------------ what can be changed

void TestDataset::whichDatasetsCanBeChanged_data()
{
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<bool>("readOnlyFile");
    QTest::addColumn<bool>("canModify");

    // Two things decide: whether the rows come from a single table, and whether the file may be
    // written. A join stays unchangeable even in a writable file, and a read-only file makes even
    // a plain table so.
    QTest::newRow("table") << "tSection" << false << true;
    QTest::newRow("detail table") << "tParents" << false << true;
    QTest::newRow("query over one table") << "ADOQ1" << false << true;
    QTest::newRow("parents joined") << "ADOQ2" << false << false;
    QTest::newRow("sections joined") << "ADOQ3" << false << false;
    QTest::newRow("events joined") << "ADOQ4" << false << false;
    QTest::newRow("table, read-only file") << "tSection" << true << false;
    QTest::newRow("detail table, read-only file") << "tParents" << true << false;
    QTest::newRow("query over one table, read-only file") << "ADOQ1" << true << false;
    QTest::newRow("join, read-only file") << "ADOQ2" << true << false;
}

void TestDataset::whichDatasetsCanBeChanged()
{
    QFETCH(QString, dataset);
    QFETCH(bool, readOnlyFile);
    QFETCH(bool, canModify);

    Module m(readOnlyFile ? readOnlySettings(m_path) : testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.openAll());
    VERIFY_ENGINE(m.student(5));
    Dataset& ds = m.ds(dataset);
    QCOMPARE(ds.canModify(), canModify);
    // The test needs a second row to stand on. Student 5 has two parents, and the other datasets
    // in the table have at least two rows each.
    QVERIFY(ds.recordCount() >= 2);
    // Away from row 0, so that a refused operation which still moved the dataset would be seen in
    // the row number below.
    VERIFY_ENGINE(ds.MoveTo(1));

    Field* text = nullptr;
    // Stops at the first text field that is really stored; lookups show text too but can never be
    // written, so they would prove nothing about the dataset.
    for (int i = 0; i < ds.fieldCount() && !text; ++i)
        if (!ds.field(i)->isLookup() && engine::isTextKind(ds.field(i)->kind()))
            text = ds.field(i);
    QVERIFY(text);
    QCOMPARE(text->canModify(), canModify);

    if (canModify) {
        VERIFY_ENGINE(ds.Edit());
        VERIFY_ENGINE(text->setAsString(QStringLiteral("Changed")));
        VERIFY_ENGINE(ds.Post());
        QCOMPARE(text->asString(), QStringLiteral("Changed"));
        return;
    }
    // Refused up front: the dataset stays as it was, on the same row. Where
    // the file is what cannot be written, the refusal says so.
    QString refusal = dataset + QStringLiteral(": Cannot modify a read-only dataset");
    // This holds for the join too: where both reasons apply, the one about the file is added to
    // the general refusal.
    if (readOnlyFile)
        refusal += QStringLiteral(" (the settings open the file '%1' for reading only)")
                       .arg(QFileInfo(m_path).absoluteFilePath());
    // Each of the four ways to begin a change is tried on the same dataset, one after the other,
    // so a refusal that left something behind would disturb the next.
    for (const char* op : {"Edit", "Insert", "Append", "Delete"}) {
        QCOMPARE(failureOf(m, dataset + u'.' + QLatin1String(op)), refusal);
        QCOMPARE(stateName(ds), QStringLiteral("browse"));
        QCOMPARE(ds.recNo(), 1);
        QVERIFY(ds.recordCount() >= 2);
    }
}

// ------------------------------------------------------------ date-time text

void TestDataset::dateTimeTextRoundTrips_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("stored");

    QTest::newRow("afternoon") << QDateTime(QDate(2024, 3, 15), QTime(14, 30, 45))
                               << "2024-03-15 14:30:45";
    // At midnight the time is left out of the shown text, so the text has to be read back as a
    // date with the time 00:00:00.
    QTest::newRow("midnight") << QDateTime(QDate(2023, 1, 1), QTime(0, 0)) << "2023-01-01 00:00:00";
    QTest::newRow("last second of a century")
        << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)) << "1999-12-31 23:59:59";
    QTest::newRow("leap day") << QDateTime(QDate(2024, 2, 29), QTime(9, 5))
                              << "2024-02-29 09:05:00";
    // A year shown with two digits could read back as another century; the year 1901 would bring
    // that to light, as would 1999 above.
    QTest::newRow("long ago") << QDateTime(QDate(1901, 6, 1), QTime(12, 0))
                              << "1901-06-01 12:00:00";
}

void TestDataset::dateTimeTextRoundTrips()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, stored);

    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.tEvent.Open());
    Field* date = m.tEvent.fieldByName(QStringLiteral("Date"));

    // The text the field shows for a value reads back as that value.
    const QLocale locale;
    // The expected text is built with the same format functions that the data layer offers, so the
    // test holds in any locale instead of fixing one way of writing a date.
    QString shown = locale.toString(when.date(), data::shortDateFormat(locale));
    if (when.time() != QTime(0, 0))
        shown += u' ' + locale.toString(when.time(), data::longTimeFormat(locale));

    VERIFY_ENGINE(m.tEvent.Edit());
    VERIFY_ENGINE(date->setAsString(shown));
    QCOMPARE(date->asString(), shown);
    VERIFY_ENGINE(m.tEvent.Post());
    QCOMPARE(
        querySql(m_path,
                 QStringLiteral("SELECT Date FROM Event WHERE ID = %1").arg(currentId(m.tEvent))),
        stored);

    // Read again from the file, it shows the same text.
    VERIFY_ENGINE(m.tEvent.Close());
    VERIFY_ENGINE(m.tEvent.Open());
    QCOMPARE(m.tEvent.fieldByName(QStringLiteral("Date"))->asString(), shown);

    // The stored form is accepted as typed text too.
    VERIFY_ENGINE(m.tEvent.Edit());
    // The stored form, year first, need not be the locale's own form, yet it must be understood
    // and then shown in the locale's way.
    VERIFY_ENGINE(m.tEvent.fieldByName(QStringLiteral("Date"))->setAsString(stored));
    QCOMPARE(m.tEvent.fieldByName(QStringLiteral("Date"))->asString(), shown);
}

void TestDataset::invalidDateTimeTextIsRefused()
{
    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.tEvent.Open());
    Field* date = m.tEvent.fieldByName(QStringLiteral("Date"));
    const QString before = date->asString();
    // The checks below say that a refused text leaves the old value in place, which would mean
    // nothing if the old value were empty.
    QVERIFY(!before.isEmpty());

    VERIFY_ENGINE(m.tEvent.Edit());
    EXPECT_ENGINE_ERROR(date->setAsString(QStringLiteral("xyz")),
                        QStringLiteral("'xyz' is not a valid date and time"));
    // The form is right but the day does not exist. It has to be refused and not carried over into
    // March.
    EXPECT_ENGINE_ERROR(date->setAsString(QStringLiteral("2024-02-30")),
                        QStringLiteral("'2024-02-30' is not a valid date and time"));
    // After two refusals the field, the mark and the state are as they were when the edit began,
    // so the user can simply type again.
    QCOMPARE(date->asString(), before);
    QVERIFY(!m.tEvent.isModified());
    QCOMPARE(stateName(m.tEvent), QStringLiteral("edit"));

    // Empty text clears the value.
    VERIFY_ENGINE(date->setAsString(QString()));
    VERIFY_ENGINE(m.tEvent.Post());
    // querySql() gives "<null>" for a value that is missing in a row it did find, so the date was
    // cleared to a missing value and not to an empty text.
    QCOMPARE(
        querySql(m_path,
                 QStringLiteral("SELECT Date FROM Event WHERE ID = %1").arg(currentId(m.tEvent))),
        QStringLiteral("<null>"));
}

// A date another program stored in a form the engine cannot read shows as no
// date; typing one over it is written, not refused as a change by another
// user, and so is clearing it.
void TestDataset::unreadableStoredDateCanBeCorrected_data()
{
    // This column is put into the UPDATE as it stands, so texts carry their own SQL quotes, and
    // the fraction without quotes is stored as a number.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");

    QTest::newRow("words, a date typed") << "'в середине марта'"
                                         << "15.03.2024"
                                         << "2024-03-15 00:00:00";
    // Clearing is tested as well because the field already shows nothing. The empty text must
    // still count as a change and replace the stored words with a missing value.
    QTest::newRow("a date in another calendar form, cleared") << "'15/03/2024'"
                                                              << ""
                                                              << "<null>";
    QTest::newRow("a fraction, a date typed") << "45366.5"
                                              << "16.03.2024 12:00:00"
                                              << "2024-03-16 12:00:00";
}

void TestDataset::unreadableStoredDateCanBeCorrected()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    // Written before the module opens, so the odd value is what the dataset reads at first and not
    // a change made behind its back.
    QVERIFY(execSql(
        m_path, QStringLiteral("UPDATE Event SET Date = %1 WHERE Title = 'Olympiad'").arg(stored)));

    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.tEvent.Open());
    Field* date = m.tEvent.fieldByName(QStringLiteral("Date"));
    QCOMPARE(m.tEvent.fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Olympiad"));
    // The unreadable value shows as an empty text, and reading it raises nothing, so the row can
    // be displayed and edited.
    QCOMPARE(date->asString(), QString());

    VERIFY_ENGINE(m.tEvent.Edit());
    VERIFY_ENGINE(date->setAsString(typed));
    VERIFY_ENGINE(m.tEvent.Post());
    QCOMPARE(querySql(m_path, QStringLiteral("SELECT Date FROM Event WHERE Title = 'Olympiad'")),
             written);
}

// A real set through the data layer on an integer field has an integer value
// only within the 64-bit range; past it, it is refused as text that is no
// integer would be, and the row keeps its value.
void TestDataset::realOutsideIntegerRangeIsRefused_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("message"); // empty: taken
    QTest::addColumn<qint64>("stored");

    // The message writes the number as the default locale does, so the decimal sign and the letter
    // of the exponent vary. The expectations cover a locale with a comma and one with a point.
    const bool comma = QLocale().decimalPoint() == u',';
    const QString integer = QStringLiteral("'%1' is not a valid integer value");
    QTest::newRow("1e30") << 1e30 << integer.arg(comma ? "1E+30" : "1e+30") << qint64(0);
    QTest::newRow("-1e30") << -1e30 << integer.arg(comma ? "-1E+30" : "-1e+30") << qint64(0);
    // This is 2 to the power of 63, one more than the largest 64-bit integer. That largest integer
    // has no exact double, so a check that compared with it after rounding would let this value
    // through.
    QTest::newRow("just past the largest")
        << 9223372036854775808.0
        << integer.arg(comma ? "9,22337203685478E+18" : "9.22337203685478e+18") << qint64(0);
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << integer.arg("inf")
                              << qint64(0);
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << integer.arg("nan")
                                  << qint64(0);
    QTest::newRow("a whole real") << 4.0 << QString() << qint64(4);
    // The range is not symmetrical: minus 2 to the power of 63 is itself a valid integer, so it
    // must be taken, unlike its positive counterpart.
    QTest::newRow("the smallest") << -9223372036854775808.0 << QString()
                                  << std::numeric_limits<qint64>::min();
}

void TestDataset::realOutsideIntegerRangeIsRefused()
{
    QFETCH(double, value);
    QFETCH(QString, message);
    QFETCH(qint64, stored);

    Module m(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(m.tEvent.Open());
    Field* status = m.tEvent.fieldByName(QStringLiteral("ID_statutes_of_the_event"));
    const QString before = status->asString();
    VERIFY_ENGINE(m.tEvent.Edit());

    if (!message.isEmpty()) {
        // setValue() is the way for values set by code, without any text being read, so the range
        // must be checked here too and not just when typed text is converted.
        EXPECT_ENGINE_ERROR(status->setValue(Value::real(value)), message);
        QCOMPARE(status->asString(), before);
        // The refused value must not mark the row either, or finishing the edit would post a row
        // in which nothing was changed.
        QVERIFY(!m.tEvent.isModified());
        QCOMPARE(stateName(m.tEvent), QStringLiteral("edit"));
        return;
    }
    VERIFY_ENGINE(status->setValue(Value::real(value)));
    // The field holds an integer afterwards, not a real of the same size: 4.0 has become the
    // integer 4. This is seen in the row being edited, which is not posted here.
    QCOMPARE(status->value(), Value::integer(stored));
}

// Supplies a main() with a core application and no GUI, which is enough as the controls are played
// by plain data links. The class with Q_OBJECT is declared in a .cpp, so its generated code has to
// be included at the end.
QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
