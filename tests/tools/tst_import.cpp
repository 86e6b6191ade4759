// Drives the velmora-import executable on real spreadsheet files and real
// databases: what it writes, the rows it skips and prints, its exit status,
// --sheet and --all-or-nothing, a failure that writes nothing, the copies.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using testsupport::querySql;

namespace {

// The outcome of one run. The exit code -1 stands for a run that did not end normally and matches
// none of the codes the tests expect, which are 0, 1 and 2.
struct RunResult
{
    int exitCode = -1;
    QStringList lines; // of standard output
    QString standardError;
};

// Runs the importer to its end, for at most two minutes. A start that fails, a timeout or a crash
// gives the default result, without the output.
RunResult runImport(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(IMPORT_PATH), arguments);
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    // Empty lines are dropped, so the line break at the end of the output adds no entry to
    // compare.
    return {process.exitCode(),
            QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
            QString::fromUtf8(process.readAllStandardError())};
}

QString sheetFile(const char* name)
{
    return QStringLiteral(SHEET_FILES "/") + QLatin1String(name);
}

// The rows skipped in the class sheet of the sheet files: two repeats of an
// earlier row and a row without a name.
const QStringList kClassSheetSkipped{"6: Ученик уже есть в строке 5",
                                     "7: Ученик уже есть в строке 5", "8: Нет имени"};

} // namespace

// The template database is made once, and init() gives every test function and every data row its
// own copy. No test therefore sees students written by another.
class TestImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void rowsWithoutAProblemAreWrittenAndTheOthersPrinted_data();
    void rowsWithoutAProblemAreWrittenAndTheOthersPrinted();
    void studentsAlreadyInTheFileAreSkipped();
    void failureWritesNothingAndSaysWhichRow();
    void copiesAreMadeAsByTheProgram();

private:
    // A CSV file of this test's folder holding `text`, in UTF-8.
    QString csv(const char* name, const char* text);

    QTemporaryDir m_templateDir;
    QString m_template;
    // Replaced by init(), which also removes the previous folder with its database, CSV files and
    // backup copies.
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_database;
};

void TestImport::initTestCase()
{
    m_template = m_templateDir.filePath(QStringLiteral("template.mdb"));
    QVERIFY(testsupport::makeDatabase(m_template));
}

void TestImport::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    m_database = m_work->filePath(QStringLiteral("velmora.mdb"));
    QVERIFY(QFile::copy(m_template, m_database));
    // The importer writes to the copy, so the owner's rights are set whatever the template's were.
    QFile::setPermissions(m_database, QFile::ReadOwner | QFile::WriteOwner);
}

// Needs the folder made by init(). The file is closed when the function returns, so the importer
// finds the whole text.
QString TestImport::csv(const char* name, const char* text)
{
    const QString path = m_work->filePath(QLatin1String(name));
    QFile file(path);
    // QVERIFY cannot be used here, since it leaves the function with a plain return and this one
    // returns a text. A failed write ends the whole test program instead.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The expected exit codes follow one pattern: 0 when every row was written, 1 when rows were
// skipped, 2 when the import as a whole failed. Rows with code 2 also expect nothing on standard
// output and no student in the database.
void TestImport::rowsWithoutAProblemAreWrittenAndTheOthersPrinted_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("skipped");
    QTest::addColumn<int>("students");
    QTest::addColumn<int>("parents");
    QTest::addColumn<QString>("error"); // a part of standard error when it fails

    // Only a name, not a path: this function runs before init() makes the folder for a row, so the
    // test itself writes the file and puts in its path.
    const QString clean = QStringLiteral("clean.csv");
    QTest::newRow("all written") << clean << QStringList() << 0 << QStringList() << 2 << 3 << "";
    QTest::newRow("all written, all or nothing")
        << clean << QStringList{"--all-or-nothing"} << 0 << QStringList() << 2 << 3 << "";
    // Six rows with content are expected to split into three written and three skipped. Sheets are
    // counted from 1, and the class list is the second one.
    QTest::newRow("rows skipped, sheet by number")
        << sheetFile("openpyxl.xlsx") << QStringList{"--sheet", "2"} << 1 << kClassSheetSkipped << 3
        << 0 << "";
    QTest::newRow("rows skipped, sheet by name")
        << sheetFile("libreoffice.ods") << QStringList{"--sheet", "Класс 5А"} << 1
        << kClassSheetSkipped << 3 << 0 << "";
    // The same three rows are printed as without the option, but the three good rows are not
    // written either.
    QTest::newRow("all or nothing: nothing")
        << sheetFile("libreoffice.xlsx") << QStringList{"--all-or-nothing", "--sheet", "2"} << 1
        << kClassSheetSkipped << 0 << 0 << "";
    // Row 1 is the heading. Row 2 has an empty date and is still written, with its father as the
    // one parent. Row 4 has two problems, which are printed in one line with a semicolon between
    // them.
    QTest::newRow("problems of cells")
        << QStringLiteral("problems.csv") << QStringList() << 1
        << QStringList{"3: Дата не читается: «31.02.2025»", "4: Нет фамилии; Телефон без имени",
                       QStringLiteral("5: Длиннее поля: 57 знаков из 50")}
        << 1 << 1 << "";
    // Without --sheet the first sheet is read, which holds explanations and no class list. The
    // message has to name that sheet.
    QTest::newRow("first sheet no class list")
        << sheetFile("openpyxl.xlsx") << QStringList() << 2 << QStringList() << 0 << 0
        << "no row of the sheet 'Пояснения'";
    QTest::newRow("no such sheet") << sheetFile("openpyxl.xlsx") << QStringList{"--sheet", "3"} << 2
                                   << QStringList() << 0 << 0 << "has no sheet '3'";
    QTest::newRow("damaged file") << sheetFile("damaged.xlsx") << QStringList() << 2
                                  << QStringList() << 0 << 0 << "damaged.xlsx";
    QTest::newRow("no spreadsheet") << sheetFile("pdf-renamed.xlsx") << QStringList() << 2
                                    << QStringList() << 0 << 0 << "pdf-renamed.xlsx";
    // The options come last on the command line, so --sheet stands there without its value.
    QTest::newRow("wrong arguments") << clean << QStringList{"--sheet"} << 2 << QStringList() << 0
                                     << 0 << "Usage: velmora-import";
}

void TestImport::rowsWithoutAProblemAreWrittenAndTheOthersPrinted()
{
    QFETCH(QString, file);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QStringList, skipped);
    QFETCH(int, students);
    QFETCH(int, parents);
    QFETCH(QString, error);
    // The first student has a mother and a father, the second a mother only, which makes the three
    // parents expected. The row of semicolons counts neither as a student nor as a skipped row,
    // and the two dates are written in different notations.
    if (file == QStringLiteral("clean.csv"))
        file = csv("clean.csv", "Список 5 «А»\n"
                                "ФИО;Дата зачисления;ФИО матери;Телефон матери;Отец\n"
                                "Иванов Пётр Сергеевич;01.09.2025;Иванова Мария;+79161234567;"
                                "Иванов Сергей\n"
                                ";;;\n"
                                "Смирнова Анна;2025-09-01;Смирнова Ольга\n");
    else if (file == QStringLiteral("problems.csv"))
        file =
            csv("problems.csv", "Фамилия;Имя;Дата зачисления;Телефон отца;Фамилия отца\n"
                                "Петров;Пётр;;+7 1;Петров\n"
                                "Сидоров;Олег;31.02.2025\n"
                                ";Анна;;+7 2\n"
                                "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ;Ян\n");

    const RunResult run = runImport(QStringList{file, m_database} + options);
    // The exit code is checked first and with standard error in the message, so that a failing run
    // shows its reason and not just a wrong count.
    QVERIFY2(run.exitCode == exitCode,
             qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.standardError)));
    QCOMPARE(run.lines, skipped);
    // For rows that expect no error the text is empty, and every text contains the empty one.
    QVERIFY2(run.standardError.contains(error), qPrintable(run.standardError));
    QCOMPARE(querySql(m_database, "SELECT count(*) FROM Student").toInt(), students);
    QCOMPARE(querySql(m_database, "SELECT count(*) FROM Parents").toInt(), parents);
    // What the summary says was written, was.
    if (students > 0)
        QVERIFY2(run.standardError.contains(
                     QStringLiteral("Written: students %1, parents %2; rows skipped: %3")
                         .arg(students)
                         .arg(parents)
                         .arg(skipped.size())),
                 qPrintable(run.standardError));
}

// Imports the same file twice with one student renamed in between. The student still found under
// the same name is skipped, and the renamed one is written again as new.
void TestImport::studentsAlreadyInTheFileAreSkipped()
{
    const QString file = csv("class.csv", "Фамилия,Имя,Отчество\n"
                                          "Иванов,Пётр,Сергеевич\n"
                                          "Смирнова,Анна,\n");
    QCOMPARE(runImport({file, m_database}).exitCode, 0);
    QVERIFY(testsupport::execSql(m_database,
                                 QStringLiteral("UPDATE Student SET Surnames = 'Смирнова-Ли' "
                                                "WHERE Surnames = 'Смирнова'")));
    // Row 2, the first below the heading, repeats a student in the database, while row 3 no longer
    // matches after the renaming. One skipped row is enough for exit code 1.
    const RunResult again = runImport({file, m_database});
    QCOMPARE(again.exitCode, 1);
    QCOMPARE(again.lines, QStringList{"2: Ученик уже есть в файле"});
    // The list stands in parentheses because the macro would otherwise split it at its commas.
    // Ordered by ID, the newly written student is expected last.
    QCOMPARE(testsupport::queryColumn(m_database,
                                      QStringLiteral("SELECT Surnames FROM Student ORDER BY ID")),
             (QStringList{"Иванов", "Смирнова-Ли", "Смирнова"}));
}

void TestImport::failureWritesNothingAndSaysWhichRow()
{
    // The trigger lets the first student through and refuses the second. ABORT undoes only the
    // refused statement, so the rows written before it disappear only if the importer rolls back
    // its whole transaction.
    QVERIFY(testsupport::execSql(
        m_database, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Student WHEN "
                                   "NEW.Surnames = 'Сбоев' BEGIN SELECT RAISE(ABORT, 'refused'); "
                                   "END")));
    // Separated by tabs, where the other tests use semicolons or commas. The refused student is in
    // row 3, counting the heading as row 1.
    const QString file = csv("class.csv", "ФИО\tМать\n"
                                          "Иванов Пётр\tИванова Мария\n"
                                          "Сбоев Олег\n"
                                          "Смирнова Анна\n");
    const RunResult run = runImport({file, m_database});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.standardError.contains(QStringLiteral(
                 "Row 3 of the sheet could not be written: refused. Nothing was imported")),
             qPrintable(run.standardError));
    // Compared as text, so a query that fails and gives "<error>" cannot pass for an empty table.
    // The parent of the first student must be gone as well.
    QCOMPARE(querySql(m_database, "SELECT count(*) FROM Student"), QStringLiteral("0"));
    QCOMPARE(querySql(m_database, "SELECT count(*) FROM Parents"), QStringLiteral("0"));
}

void TestImport::copiesAreMadeAsByTheProgram()
{
    const QString file = csv("class.csv", "Фамилия;Имя\nИванов;Пётр\n");
    QCOMPARE(runImport({file, m_database}).exitCode, 0);
    const QDir folder(m_work->filePath(QStringLiteral("velmora-backups")));
    // The checks below rely on the order by name: the hyphen sorts before the full stop, so the
    // end copy comes before the day's copy, which has nothing after the date.
    const QStringList copies = folder.entryList(QDir::Files, QDir::Name);
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    // The copy before the import and the day's hold the file as it was; the
    // end copy as it is.
    QCOMPARE(copies.size(), 3);
    QVERIFY2(copies[0].startsWith(QStringLiteral("velmora-%1-").arg(day)) &&
                 copies[0].endsWith(QStringLiteral("-before-import.mdb")),
             qPrintable(copies[0]));
    QCOMPARE(copies[1], QStringLiteral("velmora-%1-end.mdb").arg(day));
    QCOMPARE(copies[2], QStringLiteral("velmora-%1.mdb").arg(day));
    // The number of students shows when a copy was taken: none before the import, one after it.
    QCOMPARE(querySql(folder.filePath(copies[0]), "SELECT count(*) FROM Student"),
             QStringLiteral("0"));
    QCOMPARE(querySql(folder.filePath(copies[2]), "SELECT count(*) FROM Student"),
             QStringLiteral("0"));
    QCOMPARE(querySql(folder.filePath(copies[1]), "SELECT count(*) FROM Student"),
             QStringLiteral("1"));
}

// Makes a QCoreApplication without a GUI, which also triggers the startup hook of the test
// support. The moc file is included below because the class with Q_OBJECT is declared in this
// source file.
QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
