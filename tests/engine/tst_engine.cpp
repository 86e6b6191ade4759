// The engine as the rest of the program uses it: the statement texts of the
// data module and the add-student dialog run against a file made by the
// database maker, the descriptions of columns, quoting, writing rows back, and
// the small pure pieces whose faults would be hard to see from above.

#include "ColumnStore.h"
#include "Connection.h"
#include "ConnectionSettings.h"
#include "DateTimeCodec.h"
#include "EngineError.h"
#include "EngineFixture.h"
#include "FieldKind.h"
#include "FindText.h"
#include "Statement.h"
#include "StatementTexts.h"
#include "StudentColumns.h"
#include "TestSupport.h"

#include <QDate>
#include <QTest>
#include <QTime>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace enginetest;
using engine::statementText;
using engine::Value;
using testsupport::execSql;
using testsupport::querySql;

namespace {

// The names a SELECT * on Student is expected to give, in order: the key first, then the columns
// an add-student insert fills. This list is distinct from engine::kStudentColumns, which also
// carries sizes.
const QStringList kStudentColumns =
    QStringList{QStringLiteral("ID")} + engine::studentColumnNames();

// Seconds from 1970-01-01 00:00:00 worked out by Qt's calendar, not the engine's.
qint64 secondsOf(const QString& text)
{
    // The date is the first ten characters and the time starts at position 11, so whatever
    // separates them at position 10 is skipped. Both parts must be present in full: "2024-05-06"
    // alone would leave an empty, invalid time.
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    Q_ASSERT(date.isValid() && time.isValid());
    // Whole days are counted from Julian day numbers, so dates before 1970 give a negative day
    // count to which the time of day is still added. "1969-12-31 23:59:59" is -1 * 86400 + 86399 =
    // -1.
    return (date.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400 +
           time.msecsSinceStartOfDay() / 1000;
}

// Test tables write values as "t:text", "i:12", "d:YYYY-MM-DD HH:MM:SS" or "n:" (null).
Value typedValue(const QString& typed)
{
    // Drops the tag letter and its colon and keeps later colons, so "d:2025-12-31 23:59:59" leaves
    // the whole date-time. The text must hold at least the tag, because its first character is
    // read without a check for an empty string.
    const QString v = typed.mid(2);
    switch (typed.at(0).unicode()) {
    case 't':
        return Value::text(v);
    case 'i':
        return Value::integer(v.toLongLong());
    case 'd':
        return Value::dateTime(secondsOf(v));
    default:
        // Reached by "n:" and by an unknown tag alike: both become a null value.
        return Value();
    }
}

// The text cellText() gives for a typed value once it is stored and read back.
QString typedText(const QString& typed)
{
    // "t:" gives the empty string while "n:" gives "<null>", so the two stay distinguishable in a
    // comparison. A date-time needs no conversion because cellText() writes it in the same form
    // the tables use.
    return typed.startsWith(u"n:") ? QStringLiteral("<null>") : typed.mid(2);
}

QString describe(const engine::ColumnInfo& c)
{
    // Flags that are off leave their slot empty, so the colons keep their count. A computed
    // count(*) AS n, with no source table or column, comes out as "n:LargeInt:0:::.", and an
    // auto-numbered key as "ID:AutoInc:0:auto::Student.ID".
    return QStringLiteral("%1:%2:%3:%4:%5:%6.%7")
        .arg(c.name, engine::fieldKindName(c.kind), QString::number(c.size),
             c.autoIncrement ? QStringLiteral("auto") : QString(),
             c.writable ? QStringLiteral("w") : QString(), c.table, c.column);
}

// Takes the list by value, so the caller's list keeps its order. Comparing two sorted lists
// ignores the order of rows but still notices a row that is missing, extra or repeated.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// that the slot of the same name is run with. Tests that need a file make their own DatabaseCopy,
// so they do not depend on the order they run in or on what another one wrote.
class TestEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsTogetherShareOneReadOfTheFile();

    // Pure pieces
    void findRuleIsOneInTheProgramAndInSql_data();
    void findRuleIsOneInTheProgramAndInSql();
    void findFunctionIsTheConnectionsOwn();
    void cleanEngineMessage_data();
    void cleanEngineMessage();
    void settingsParse_data();
    void settingsParse();
    void loginUserName_data();
    void loginUserName();
    void defaultSettingsAreTheEighteenPairsInOrder();
    void declaredType_data();
    void declaredType();
    void parseStoredDateTime_data();
    void parseStoredDateTime();
    void formatStoredDateTime_data();
    void formatStoredDateTime();
    void columnStoreKeepsCellsAcrossSegmentBoundaries_data();
    void columnStoreKeepsCellsAcrossSegmentBoundaries();

    // Statements and reads
    void sqlFeatures_data();
    void sqlFeatures();
    void columnDescriptions_data();
    void columnDescriptions();
    void quotedValueIsStoredExactlyAndFoundAgain_data();
    void quotedValueIsStoredExactlyAndFoundAgain();
    void twoStatementsInOneTextAreRefused_data();
    void twoStatementsInOneTextAreRefused();
    void keptStatementGivesEachRunItsOwnRows_data();
    void keptStatementGivesEachRunItsOwnRows();

    // Writing rows back
    void insertRowReturnsTheNewKey_data();
    void insertRowReturnsTheNewKey();
    void insertKeptPreparedWorksAfterAFailureAndAChangeOfTheTable();
    void updateRowChangesOnlyTheGivenColumns_data();
    void updateRowChangesOnlyTheGivenColumns();
    void deleteRowRemovesOnlyThatRow();
    void deleteRowComparesTheRowAsRead_data();
    void deleteRowComparesTheRowAsRead();
    void dateTimeRoundTripsToTheSecond_data();
    void dateTimeRoundTripsToTheSecond();

private:
    // Filled once by initTestCase() and afterwards only copied from, so a test must write to its
    // copy and not to this file.
    DatabaseTemplate m_template;
};

void TestEngine::initTestCase()
{
    // Qt Test runs initTestCase() before the other slots and runs none of them if it fails, so the
    // tests can rely on the template being there.
    QVERIFY2(m_template.make(), "the database maker could not make a database");
}

// ---------------------------------------------------------------------------
// Pure pieces

void TestEngine::cleanEngineMessage_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected");
    // The rule these rows pin down is a trim from the end: blanks, full stops and control
    // characters go until some other character is met. "Cannot open file. . \r\n" loses the line
    // break, both stops and the blanks between them, and stops at the "e" of "file".
    QTest::newRow("trailing full stop") << "Disk I/O error."
                                        << "Disk I/O error";
    QTest::newRow("trailing blanks, stops and line break") << "Cannot open file. . \r\n"
                                                           << "Cannot open file";
    QTest::newRow("trailing control characters") << QStringLiteral("Locked\t\x01\x1f") << "Locked";
    // The same characters survive when something else follows them: the stop after "part", the tab
    // and the line break stay, and only the stop at the very end goes.
    QTest::newRow("inner stops, blanks and breaks kept") << "First part. Second\tpart\r\nthird."
                                                         << "First part. Second\tpart\r\nthird";
    QTest::newRow("leading blanks kept") << "  leading."
                                         << "  leading";
    QTest::newRow("nothing but stops and blanks") << " . .\n"
                                                  << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("ellipsis inside kept") << "Wait... then retry..."
                                          << "Wait... then retry";
    QTest::newRow("Cyrillic") << "Ошибка диска. "
                              << "Ошибка диска";
}

void TestEngine::cleanEngineMessage()
{
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    // The function is checked by itself first, so that a wrong rule is told apart from an
    // EngineError that does not apply it.
    QCOMPARE(engine::cleanEngineMessage(raw), expected);
    // Errors carry the cleaned text.
    QCOMPARE(engine::EngineError(raw).message(), expected);
}

void TestEngine::settingsParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("dataSource");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("exclusive");
    // The default text has no quotes around its file name and a mode that is neither read-only nor
    // exclusive, so both flags are expected to be false.
    QTest::newRow("program's settings") << engine::defaultConnectionString() << "velmora.mdb"
                                        << "Admin"
                                        << "Share Deny None" << false << false;
    // Keys match without regard to case, and blanks are trimmed from both the key and the value: "
    // data source = group.mdb " yields "group.mdb". The trimmed "Read" is then what makes the mode
    // read-only.
    QTest::newRow("keys in other case, blanks around")
        << " data source = group.mdb ; USER ID=Tutor;mode= Read "
        << "group.mdb"
        << "Tutor"
        << "Read" << true << false;
    // The quotes are taken off and the blank inside them stays. User ID="" therefore reads as an
    // empty value and not as two quote characters.
    QTest::newRow("quoted value") << "Data Source=\"my file.mdb\";User ID=\"\""
                                  << "my file.mdb"
                                  << ""
                                  << "" << false << false;
    // A pair is divided at its first "=", so "Data Source=a=b.mdb" keeps the second one as part of
    // the file name.
    QTest::newRow("value holding =") << "Data Source=a=b.mdb"
                                     << "a=b.mdb"
                                     << ""
                                     << "" << false << false;
    QTest::newRow("pair without = skipped") << "junk;Data Source=x.mdb;;"
                                            << "x.mdb"
                                            << ""
                                            << "" << false << false;
    QTest::newRow("exclusive mode") << "Mode=Share Exclusive"
                                    << ""
                                    << ""
                                    << "Share Exclusive" << false << true;
    // "ReadWrite" begins with "Read", so a prefix or substring test for read-only mode would
    // wrongly accept it; this row needs the mode to be told apart as a whole.
    QTest::newRow("read and write is not read only") << "Mode=ReadWrite"
                                                     << ""
                                                     << ""
                                                     << "ReadWrite" << false << false;
    // When a key is repeated the last value stands. loginUserName() goes the other way and takes
    // the first, so the two must not be swapped for each other.
    QTest::newRow("later pair wins") << "Data Source=a.mdb;Data Source=b.mdb"
                                     << "b.mdb"
                                     << ""
                                     << "" << false << false;
}

void TestEngine::settingsParse()
{
    QFETCH(QString, text);
    const engine::ConnectionSettings s = engine::ConnectionSettings::parse(text);
    // QTEST compares the value with the named column of the current data row, which saves a QFETCH
    // for each expected value.
    QTEST(s.dataSource, "dataSource");
    QTEST(s.userId, "userId");
    QTEST(s.mode, "mode");
    QTEST(s.readOnlyMode(), "readOnly");
    QTEST(s.exclusiveMode(), "exclusive");
}

void TestEngine::loginUserName_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("expected");
    // Here the user name is found by searching the settings text, and not by the rules of
    // ConnectionSettings::parse(). The rows below fix where the two differ: the closing semicolon,
    // blanks, repeated pairs and longer keys.
    QTest::newRow("program's settings") << engine::defaultConnectionString() << "Admin";
    QTest::newRow("lower case key") << "Provider=x;user id=Tutor;Mode=Read"
                                    << "Tutor";
    QTest::newRow("mixed case key") << "User Id=Tutor;"
                                    << "Tutor";
    QTest::newRow("first of two") << "User ID=First;User ID=Second;"
                                  << "First";
    // The name must be closed by a semicolon. With the user pair last and nothing after it, the
    // result is empty, although "Admin" is there.
    QTest::newRow("no ; after it") << "Provider=x;User ID=Admin"
                                   << "";
    // Nothing is trimmed: what lies between the "=" and the semicolon is returned as it is, blanks
    // included. The parser would give "Admin" for the same text.
    QTest::newRow("blanks kept") << "User ID= Admin ;"
                                 << " Admin ";
    QTest::newRow("empty value") << "User ID=;Mode=Read"
                                 << "";
    QTest::newRow("no user pair") << "Provider=x;Mode=Read;"
                                  << "";
    // The "=" must follow the key directly, so a blank before it means that no user pair is found.
    // The parser, which trims its keys, accepts that spelling.
    QTest::newRow("blank before = is another key") << "User ID =Admin;"
                                                   << "";
    // The search also matches at the end of a longer key. "Jet OLEDB:User ID=Guest" comes first in
    // the text, so its "Guest" is returned and the plain pair after it is not reached.
    QTest::newRow("inside a longer key") << "Jet OLEDB:User ID=Guest;User ID=Admin;"
                                         << "Guest";
    QTest::newRow("empty settings") << ""
                                    << "";
}

void TestEngine::loginUserName()
{
    QFETCH(QString, settings);
    QTEST(engine::loginUserName(settings), "expected");
}

void TestEngine::defaultSettingsAreTheEighteenPairsInOrder()
{
    // The order matters as well as the pairs. "User ID=Admin" stands second and so has a semicolon
    // after it, which loginUserName() needs to find the name; moved to the end, it would give an
    // empty one.
    const QStringList pairs{
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0"),
        QStringLiteral("User ID=Admin"),
        QStringLiteral("Data Source=velmora.mdb"),
        QStringLiteral("Mode=Share Deny None"),
        QStringLiteral("Persist Security Info=False"),
        QStringLiteral("Jet OLEDB:System database=\"\""),
        QStringLiteral("Jet OLEDB:Registry Path=\"\""),
        QStringLiteral("Jet OLEDB:Database Password=\"\""),
        QStringLiteral("Jet OLEDB:Engine Type=5"),
        QStringLiteral("Jet OLEDB:Database Locking Mode=1"),
        QStringLiteral("Jet OLEDB:Global Partial Bulk Ops=2"),
        QStringLiteral("Jet OLEDB:Global Bulk Transactions=1"),
        QStringLiteral("Jet OLEDB:New Database Password=\"\""),
        QStringLiteral("Jet OLEDB:Create System Database=False"),
        QStringLiteral("Jet OLEDB:Encrypt Database=False"),
        QStringLiteral("Jet OLEDB:Don't Copy Locale on Compact=False"),
        QStringLiteral("Jet OLEDB:Compact Without Replica Repair=False"),
        QStringLiteral("Jet OLEDB:SFP=False"),
    };
    // Splitting at semicolons gives back the pairs because none of these values holds one. A
    // semicolon at the end of the settings would show up as an extra, empty element.
    QCOMPARE(engine::defaultConnectionString().split(u';'), pairs);
    QCOMPARE(engine::defaultConnectionString(), pairs.join(u';'));
}

void TestEngine::declaredType_data()
{
    QTest::addColumn<QString>("declared");
    QTest::addColumn<bool>("autoIncrement");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("size");
    // A size is kept for the bounded text types and is 0 for the other kinds. The type's name is
    // compared without regard to case, and blanks around it and around the brackets do not count,
    // so " NVARCHAR ( 100 ) " is still a text of 100.
    QTest::newRow("NVARCHAR(50)") << "NVARCHAR(50)" << false << "WideString" << 50;
    QTest::newRow("nvarchar(255) lower case") << "nvarchar(255)" << false << "WideString" << 255;
    QTest::newRow("blanks inside") << " NVARCHAR ( 100 ) " << false << "WideString" << 100;
    QTest::newRow("VARCHAR(10)") << "VARCHAR(10)" << false << "WideString" << 10;
    QTest::newRow("NCHAR(5) fixed") << "NCHAR(5)" << false << "FixedWideChar" << 5;
    QTest::newRow("CHAR(3) fixed") << "CHAR(3)" << false << "FixedWideChar" << 3;
    // Without a length, NVARCHAR has no bound to report and is described as long text with size 0,
    // not as a WideString of size 0.
    QTest::newRow("NVARCHAR without size is long text") << "NVARCHAR" << false << "WideMemo" << 0;
    QTest::newRow("TEXT") << "TEXT" << false << "WideMemo" << 0;
    // Long text drops the number in brackets: LONGTEXT(100) has size 0, just as TEXT and MEMO do.
    QTest::newRow("LONGTEXT(100)") << "LONGTEXT(100)" << false << "WideMemo" << 0;
    QTest::newRow("MEMO") << "MEMO" << false << "WideMemo" << 0;
    QTest::newRow("INTEGER") << "INTEGER" << false << "Integer" << 0;
    // The declared type alone cannot tell an auto-numbered key from a plain number. The same
    // "INTEGER" gives Integer or AutoInc depending on the flag passed beside it.
    QTest::newRow("INTEGER auto-numbered") << "INTEGER" << true << "AutoInc" << 0;
    QTest::newRow("INT") << "int" << false << "Integer" << 0;
    QTest::newRow("BIGINT") << "BIGINT" << false << "LargeInt" << 0;
    QTest::newRow("SMALLINT") << "SMALLINT" << false << "SmallInt" << 0;
    QTest::newRow("BOOLEAN") << "BOOLEAN" << false << "Boolean" << 0;
    QTest::newRow("DATETIME") << "DATETIME" << false << "DateTime" << 0;
    QTest::newRow("TIMESTAMP") << "TIMESTAMP" << false << "DateTime" << 0;
    QTest::newRow("DATE") << "DATE" << false << "Date" << 0;
    QTest::newRow("TIME") << "TIME" << false << "Time" << 0;
    QTest::newRow("REAL") << "REAL" << false << "Float" << 0;
    QTest::newRow("DOUBLE") << "DOUBLE" << false << "Float" << 0;
    // The brackets here hold a precision and a scale. They must not be taken for a text length, so
    // the size stays 0.
    QTest::newRow("NUMERIC(10,2)") << "NUMERIC(10,2)" << false << "Float" << 0;
    QTest::newRow("CURRENCY") << "CURRENCY" << false << "Currency" << 0;
    QTest::newRow("BLOB") << "BLOB" << false << "Blob" << 0;
    QTest::newRow("no type") << "" << false << "Unknown" << 0;
}

void TestEngine::declaredType()
{
    QFETCH(QString, declared);
    QFETCH(bool, autoIncrement);
    const engine::DeclaredType t = engine::parseDeclaredType(declared, autoIncrement);
    QTEST(engine::fieldKindName(t.kind), "kind");
    QTEST(t.size, "size");
}

void TestEngine::parseStoredDateTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // The expected moment is written in full because secondsOf() needs both parts. For refused
    // texts it is left empty and is not converted.
    QTest::addColumn<QString>("meaning"); // the same moment in the stored form
    QTest::newRow("stored form") << "2024-02-29 12:34:56" << true << "2024-02-29 12:34:56";
    QTest::newRow("date only") << "2024-05-06" << true << "2024-05-06 00:00:00";
    QTest::newRow("without seconds") << "2024-05-06 07:08" << true << "2024-05-06 07:08:00";
    QTest::newRow("T between") << "2024-05-06T07:08:09" << true << "2024-05-06 07:08:09";
    // A fraction is cut off and not rounded: 07:08:09.999 stays at second 09 and does not become
    // 10.
    QTest::newRow("fraction dropped") << "2024-05-06 07:08:09.999" << true << "2024-05-06 07:08:09";
    QTest::newRow("trailing blanks") << "2024-05-06 07:08:09  " << true << "2024-05-06 07:08:09";
    // A time without a date is placed on 30 December 1899, so it gives a negative count of seconds
    // and not a time of day counted from 1970.
    QTest::newRow("time only is on 1899-12-30") << "10:30:15" << true << "1899-12-30 10:30:15";
    QTest::newRow("1900-01-01") << "1900-01-01 00:00:00" << true << "1900-01-01 00:00:00";
    // A century year is a leap year only when 400 divides it: 2000 has a 29 February, 1900 has
    // none. A rule that looked at division by 4 alone would accept both.
    QTest::newRow("2000 is a leap year") << "2000-02-29" << true << "2000-02-29 00:00:00";
    QTest::newRow("1900 is no leap year") << "1900-02-29" << false << "";
    QTest::newRow("2023 is no leap year") << "2023-02-29" << false << "";
    QTest::newRow("31 April") << "2024-04-31" << false << "";
    QTest::newRow("month 13") << "2024-13-01" << false << "";
    QTest::newRow("day 0") << "2024-01-00" << false << "";
    // Hours end at 23, and minutes and seconds at 59. A value one past the end is refused and not
    // carried over, so 24:00:00 does not become midnight of the next day.
    QTest::newRow("hour 24") << "2024-01-01 24:00:00" << false << "";
    QTest::newRow("minute 60") << "2024-01-01 10:60" << false << "";
    QTest::newRow("second 60") << "2024-01-01 10:00:60" << false << "";
    // Seconds may be left out but minutes may not: "07:08" is read above, while a bare "10" is
    // refused.
    QTest::newRow("hour without minutes") << "2024-01-01 10" << false << "";
    QTest::newRow("other separator") << "2024/01/01" << false << "";
    QTest::newRow("day first") << "01.09.2023" << false << "";
    QTest::newRow("trailing text") << "2024-01-01 10:00:00x" << false << "";
    QTest::newRow("letters") << "yesterday" << false << "";
    QTest::newRow("empty") << "" << false << "";
}

void TestEngine::parseStoredDateTime()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, meaning);
    const std::string utf8 = text.toStdString();
    const std::optional<std::int64_t> seconds = engine::parseStoredDateTime(utf8);
    // QCOMPARE leaves the function on a mismatch, so a text wrongly refused never reaches the
    // dereference below.
    QCOMPARE(seconds.has_value(), valid);
    if (valid)
        QCOMPARE(*seconds, secondsOf(meaning));
}

void TestEngine::formatStoredDateTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("epoch") << "1970-01-01 00:00:00";
    // This moment is -1 seconds. C++ division rounds toward zero, so -1 / 86400 is day 0 with a
    // remainder of -1; the formatter has to round down to day -1, second 86399, to get the right
    // date.
    QTest::newRow("one second before the epoch") << "1969-12-31 23:59:59";
    QTest::newRow("midnight") << "2024-01-01 00:00:00";
    QTest::newRow("last second of a day") << "2023-12-31 23:59:59";
    QTest::newRow("29 February") << "2024-02-29 12:00:00";
    QTest::newRow("1900") << "1900-01-01 00:00:00";
    // One second later must be 1 March, since 1900 has no 29 February. Together with the row for
    // 29 February 2024 this covers the leap rule in the direction from seconds to text.
    QTest::newRow("day before 1 March 1900") << "1900-02-28 23:59:59";
    QTest::newRow("1899-12-30") << "1899-12-30 00:00:00";
    QTest::newRow("2099") << "2099-12-31 23:59:59";
}

void TestEngine::formatStoredDateTime()
{
    QFETCH(QString, text);
    const qint64 seconds = secondsOf(text);
    // The seconds come from Qt's calendar, so the formatter is held against an independent result.
    // The parse that follows checks the way back; a round trip alone would miss an error shared by
    // both engine functions.
    QCOMPARE(QString::fromStdString(engine::formatStoredDateTime(seconds)), text);
    const std::optional<std::int64_t> parsed = engine::parseStoredDateTime(text.toStdString());
    QVERIFY(parsed.has_value());
    QCOMPARE(*parsed, seconds);
}

void TestEngine::columnStoreKeepsCellsAcrossSegmentBoundaries_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("longText"); // length of one text longer than the first segment; 0: none
    QTest::newRow("one row") << 1 << 0;
    // 128 rows fill the first segment exactly and 129 need a second one, so a mistake of one at
    // the boundary fails in one of this pair. 65 rows do the same for null flags kept 64 to a
    // word.
    QTest::newRow("first segment full") << 128 << 0;
    QTest::newRow("one past the first segment") << 129 << 0;
    QTest::newRow("64 null bits and one") << 65 << 0;
    QTest::newRow("long text early") << 300 << 5000;
    QTest::newRow("long text larger than several segments") << 300 << 100000;
    QTest::newRow("many rows") << 40000 << 9000;
}

void TestEngine::columnStoreKeepsCellsAcrossSegmentBoundaries()
{
    QFETCH(int, rows);
    QFETCH(int, longText);

    using Cell = std::optional<std::string>;
    // The plain vector is the reference: each step below changes it and the store alike, then
    // compares them. An empty optional stands for null, which keeps null apart from an empty
    // string.
    std::vector<Cell> model;
    engine::ColumnStore texts(engine::Storage::Text);
    engine::ColumnStore numbers(engine::Storage::Integer);
    // Repeats one letter chosen by the row number and ends in "#". A text cut short or read from a
    // shifted start then differs from its model, and neighbouring rows differ from each other.
    // Length 0 gives an empty string, for which back() must not be called.
    auto textFor = [](int i, int length) {
        std::string s(std::size_t(length), char('a' + i % 26));
        if (length > 0)
            s.back() = '#';
        return s;
    };
    for (int i = 0; i < rows; ++i) {
        Cell cell;
        // Every seventh row, starting with row 3, is null. Other lengths jump about between 0 and
        // 60: row 1 has 37 bytes, row 2 has 74 % 61 = 13, and row 0 has none, which makes it an
        // empty text that must not read as null.
        if (i % 7 != 3)
            cell = textFor(i, i == rows / 2 && longText ? longText : (i * 37) % 61);
        model.push_back(cell);
        if (cell)
            texts.appendText(*cell);
        else
            texts.appendNull();
        // The product is formed in 64 bits. In the largest case row 39999 would hold about 40
        // thousand million, too much for 32 bits, so a store that narrowed its integers would be
        // noticed. Nulls fall on the same rows as in the text store.
        if (cell)
            numbers.appendInteger(std::int64_t(i) * 1000003);
        else
            numbers.appendNull();
    }

    // The model is captured by reference, so each call compares with its state at that moment. A
    // failed QCOMPARE or QVERIFY2 returns from this lambda only, which is why each call is
    // followed by a look at currentTestFailed() that ends the test itself.
    auto check = [&](const engine::ColumnStore& store, const char* when) {
        QCOMPARE(store.size(), model.size());
        for (std::size_t i = 0; i < model.size(); ++i) {
            // The null flag is compared before the text, and text() is called only for rows that
            // are not null.
            QVERIFY2(store.isNull(i) == !model[i],
                     qPrintable(QStringLiteral("%1: null flag of row %2").arg(when).arg(i)));
            if (model[i])
                QVERIFY2(store.text(i) == *model[i],
                         qPrintable(QStringLiteral("%1: text of row %2").arg(when).arg(i)));
        }
    };
    check(texts, "after appending");
    if (QTest::currentTestFailed())
        return;
    for (int i = 0; i < rows; ++i) {
        QCOMPARE(numbers.isNull(std::size_t(i)), !model[std::size_t(i)]);
        if (model[std::size_t(i)])
            QCOMPARE(numbers.integer(std::size_t(i)), std::int64_t(i) * 1000003);
    }

    // Once squeezed, a store holds little more than its cells.
    texts.squeeze();
    // Squeezing has to come before the memory is measured, since a store may hold room for more
    // rows while it grows.
    numbers.squeeze();
    std::size_t textBytes = 0;
    for (const Cell& c : model)
        textBytes += c ? c->size() : 0;
    const std::size_t rowsHeld = model.size();
    // The limit is the text itself, eight bytes and one bit for each row, and a fixed allowance.
    // Memory that grows faster with the rows than that fails in the larger cases, while the
    // allowance keeps the one-row case from being too strict.
    QVERIFY2(texts.memoryUsed() <= textBytes + rowsHeld * 8 + rowsHeld / 8 + 4096 + 1024,
             qPrintable(QStringLiteral("%1 bytes held for %2 text bytes")
                            .arg(texts.memoryUsed())
                            .arg(textBytes)));
    // Integers have no text to add. For 40000 rows the limit is 320000 + 5000 + 1024 = 326024
    // bytes.
    QVERIFY(numbers.memoryUsed() <= rowsHeld * 8 + rowsHeld / 8 + 1024);
    check(texts, "after squeezing");
    if (QTest::currentTestFailed())
        return;

    // Overwriting and appending after the squeeze.
    for (std::size_t i = 0; i < model.size(); i += 5) {
        // Of the rows visited, 0, 10, 20 and so on get a new text, and 5, 15, 25 become null. Row
        // 0 grows from an empty text, row 10 turns from null to text because 10 % 7 is 3, and row
        // 5 loses the text it had, so changes in each direction are covered.
        if (i % 10 == 0) {
            model[i] = "новое " + std::to_string(i);
            texts.set(i, Value::text(*model[i]));
        } else {
            model[i].reset();
            texts.set(i, Value());
        }
    }
    // Grows the store after it was squeezed, through append() with a Value and not through
    // appendText(). Lengths run from 0 to 12, so empty texts are added here too.
    for (int i = 0; i < 200; ++i) {
        model.push_back(textFor(i, i % 13));
        texts.append(Value::text(*model.back()));
    }
    check(texts, "after overwriting and appending");
    if (QTest::currentTestFailed())
        return;

    // A copy is whole and independent.
    const engine::ColumnStore copy = texts;
    // Only the original is changed and the model is left as it was. If the copy shared its memory
    // with the original, row 0 of the copy would now differ from the model.
    texts.set(0, Value::text(std::string("changed after the copy")));
    check(copy, "in the copy");
    if (QTest::currentTestFailed())
        return;

    // Copied cell by cell into another store.
    engine::ColumnStore cellByCell(engine::Storage::Text);
    // Nulls must come across as nulls and empty texts as empty texts, and the new store must place
    // long texts for itself, as it starts without the memory of the copied one.
    for (std::size_t i = 0; i < copy.size(); ++i)
        cellByCell.appendFrom(copy, i);
    check(cellByCell, "copied cell by cell");
    if (QTest::currentTestFailed())
        return;

    // Emptied, a store takes other rows in the memory it kept: no cell, null
    // flag or text of the earlier rows shows through.
    texts.clear();
    numbers.clear();
    QCOMPARE(texts.size(), std::size_t(0));
    // Reversing the model and dropping one row puts other contents at most positions, so a
    // leftover cell would be noticed. The model has at least 201 rows by now, because 200 were
    // appended, so shortening it by one cannot fail.
    std::reverse(model.begin(), model.end());
    model.resize(model.size() - 1);
    for (std::size_t i = 0; i < model.size(); ++i) {
        if (model[i])
            texts.appendText(*model[i]);
        else
            texts.appendNull();
        // The integers are null exactly where the texts are not, the opposite of the first
        // filling. A null flag that clear() left behind would meet a row that now holds a number.
        if (model[i])
            numbers.appendNull();
        else
            numbers.appendInteger(std::int64_t(i) * 7);
    }
    check(texts, "emptied and filled again");
    for (std::size_t i = 0; i < model.size(); ++i) {
        // The expected flag is the reverse of the one used for texts, and a number is read only
        // where the model is null.
        QCOMPARE(numbers.isNull(i), bool(model[i]));
        if (!model[i])
            QCOMPARE(numbers.integer(i), std::int64_t(i) * 7);
    }
}

// ---------------------------------------------------------------------------
// Statements and reads

void TestEngine::findRuleIsOneInTheProgramAndInSql_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("begins");
    // A find matches the beginning of a text without regard to case. The Cyrillic rows matter here
    // because SQLite's built-in case folding covers ASCII letters only, so LIKE would not give
    // these results.
    QTest::newRow("prefix") << QStringLiteral("Иванова") << QStringLiteral("Ива") << true;
    QTest::newRow("lower case finds capitals")
        << QStringLiteral("ИВАНОВА") << QStringLiteral("ива") << true;
    QTest::newRow("capitals find lower case")
        << QStringLiteral("Иванова") << QStringLiteral("ИВАН") << true;
    // The letters е and ё count as one in both directions, and in the middle of a name as well as
    // at its start.
    QTest::newRow("е finds Ё") << QStringLiteral("Ёлкина") << QStringLiteral("ел") << true;
    QTest::newRow("Ё finds е") << QStringLiteral("Елкина") << QStringLiteral("Ёл") << true;
    QTest::newRow("е finds ё inside")
        << QStringLiteral("Семёнов") << QStringLiteral("СЕМЕН") << true;
    QTest::newRow("whole text") << QStringLiteral("Ильич") << QStringLiteral("ильич") << true;
    QTest::newRow("Latin letters") << QStringLiteral("Lee") << QStringLiteral("lE") << true;
    // Folding stops at ё: й and и stay different letters. Stripping accents in general would join
    // them and fail here.
    QTest::newRow("й is not и") << QStringLiteral("Йодов") << QStringLiteral("ио") << false;
    QTest::newRow("inside the text")
        << QStringLiteral("Иванова") << QStringLiteral("ванова") << false;
    QTest::newRow("longer than the text")
        << QStringLiteral("Ива") << QStringLiteral("Иванова") << false;
    // An empty prefix begins nothing, although in the usual sense it begins every text. An empty
    // search therefore finds no row.
    QTest::newRow("empty prefix") << QStringLiteral("Иванова") << QString() << false;
    QTest::newRow("empty text") << QString() << QStringLiteral("и") << false;
}

void TestEngine::findRuleIsOneInTheProgramAndInSql()
{
    QFETCH(QString, text);
    QFETCH(QString, prefix);
    QFETCH(bool, begins);
    // The rule in the program and the condition in SQL are held against the same expected answer,
    // so a change to one of them alone fails for the rows where they part.
    QCOMPARE(engine::beginsForFind(text, prefix), begins);

    const DatabaseCopy file(m_template, false);
    QVERIFY(file.isValid());
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());
    engine::ResultSet rs;
    // The inner SELECT makes a table of one row whose column has the name the condition looks for,
    // so no student has to be stored. The prefix is bound first and the text second, as ?2, and
    // the count is 1 when the condition holds and 0 when it does not.
    VERIFY_ENGINE(
        rs = conn->runQuery(QStringLiteral("SELECT count(*) FROM (SELECT ?2 AS Surnames) WHERE %1")
                                .arg(engine::findCondition({QStringLiteral("Surnames")})),
                            {engine::Value::text(prefix), engine::Value::text(text)}));
    QCOMPARE(rowTexts(rs), QStringList{begins ? QStringLiteral("1") : QStringLiteral("0")});
}

void TestEngine::findFunctionIsTheConnectionsOwn()
{
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());
    engine::ResultSet rs;
    // The condition covers two columns and holds when either begins with the text. "ан" begins the
    // name Анна but not the surname Орлова, so student 1 is found through the second column.
    VERIFY_ENGINE(rs = conn->runQuery(QStringLiteral("SELECT ID FROM Student WHERE %1 ORDER BY ID")
                                          .arg(engine::findCondition({QStringLiteral("Surnames"),
                                                                      QStringLiteral("NameST")})),
                                      {engine::Value::text(QStringLiteral("ан"))}));
    QCOMPARE(rowTexts(rs), QStringList{QStringLiteral("1")});
    // Another program opening the file meets nothing of it: the schema
    // names no such function, and a NULL begins nothing.
    VERIFY_ENGINE(rs = conn->runQuery(QStringLiteral(
                      "SELECT count(*) FROM sqlite_schema WHERE sql LIKE '%find_begins%'")));
    QCOMPARE(rowTexts(rs), QStringList{QStringLiteral("0")});
    // A plain 0 is expected and not NULL: rowTexts() would show the latter as "<null>".
    VERIFY_ENGINE(rs = conn->runQuery(QStringLiteral("SELECT find_begins(NULL, 'а')")));
    QCOMPARE(rowTexts(rs), QStringList{QStringLiteral("0")});
}

void TestEngine::sqlFeatures_data()
{
    // A row with yieldsRows set is run as a query and compared by columns and rows. The others are
    // run as a change of one row, and the follow-up query then shows what was stored.
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("sampleRows");
    QTest::addColumn<bool>("yieldsRows");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("followUp"); // a query whose rows show what a statement did
    QTest::addColumn<QStringList>("followUpRows");

    const QStringList students{
        QStringLiteral("1|Орлова|Анна|Петровна|8-900-111-22-33|4,5|Школа 14|ул. Мира, 3|полная|"
                       "не замужем|01.09.2023"),
        QStringLiteral("2|Lee|Tom||+1 555|5|Лицей 2|Main St|неполная|холост|2022-09-01"),
        QStringLiteral("3|ffff|ffff|ffff|||||||")};
    // A repeated name gets a number from its second appearance on, so the first ID keeps its plain
    // name and the joined tables' keys become ID_1 and ID_2. Code that looks a column up by name
    // depends on this numbering.
    const QStringList parentsColumns{"ID",   "SurnameP", "NameP",    "Middle_NameP", "Phohe",
                                     "Data", "ID_stud",  "ID_legal", "ID_1",         "ID_2"};
    const QStringList sectionsColumns{"ID", "Title", "Descpription", "ID_1", "ID_2"};
    const QStringList eventsColumns{"ID",   "Title", "Data", "Result", "ID_statutes_of_the_event",
                                    "ID_1", "ID_2",  "ID_3"};
    const QStringList idOnly{QStringLiteral("ID")};
    const QStringList none;
    // Ten values in the order studentInsert() takes them. No key is among them, so the number has
    // to come from the database.
    const QStringList newStudent{"Новикова",   "Мария",      "Олеговна",      "8-901-000-00-00",
                                 "4",          "Гимназия 5", "ул. Лесная, 1", "полная",
                                 "не замужем", "01.09.2024"};

    QTest::newRow("select star, every student")
        << statementText(statements::studentList()) << true << true << kStudentColumns << students
        << QString() << none;
    // An empty table still yields its column names. They have to come from the statement and not
    // from a first row, which does not exist here.
    QTest::newRow("select star on an empty table")
        << statementText(statements::studentList()) << false << true << kStudentColumns << none
        << QString() << none;
    // The first parent has ID_stud 1 and ID_legal 2, and the two joined keys at the end of its row
    // repeat these numbers: "1|2|1|2". The second parent links them the other way round, so
    // mixed-up joins do not pass.
    QTest::newRow("join in a join: ID three times is ID, ID_1, ID_2, never ID:1")
        << statementText(statements::parentsJoin()) << true << true << parentsColumns
        << QStringList{"1|Орлов|Пётр|Ильич|8-900-000-00-01|отец|1|2|1|2",
                       "2|Lee|Ann||+1 556||2|1|2|1"}
        << QString() << none;
    QTest::newRow("join in a join on empty tables")
        << statementText(statements::parentsJoin()) << false << true << parentsColumns << none
        << QString() << none;
    // Visit 1 takes student 1 to section 2, and visit 2 takes student 2 to section 1. The crossed
    // links make a join on the wrong key visible.
    QTest::newRow("join with a final semicolon")
        << statementText(statements::sectionsJoin()) << true << true << sectionsColumns
        << QStringList{"2|Robotics|Fridays|1|1", "1|Шахматы|Клуб по средам|2|2"} << QString()
        << none;
    QTest::newRow("join with a final semicolon on empty tables")
        << statementText(statements::sectionsJoin()) << false << true << sectionsColumns << none
        << QString() << none;
    // Event 1 appears twice because two students took part in it. In its second row the keys after
    // the event's status number are 3, 3 and 2: participation 3, status 3 and student 2.
    QTest::newRow("three nested joins, ID four times")
        << statementText(statements::eventsJoin()) << true << true << eventsColumns
        << QStringList{"1|Олимпиада|Городская|1 место|3|1|3|1", "2|Fair|School||1|2|1|2",
                       "1|Олимпиада|Городская|1 место|3|3|3|2"}
        << QString() << none;
    QTest::newRow("three nested joins on empty tables")
        << statementText(statements::eventsJoin()) << false << true << eventsColumns << none
        << QString() << none;
    // The sample student named "ffff" throughout is the one this finds, hence 3.
    QTest::newRow("start-up look-up with blanks at the ends of lines")
        << statementText(statements::startupLookup()) << true << true << idOnly << QStringList{"3"}
        << QString() << none;
    QTest::newRow("start-up look-up matching nothing")
        << statementText(statements::startupLookup()) << false << true << idOnly << none
        << QString() << none;
    QTest::newRow("look-up: three parentheses, qualified names in other case")
        << statementText(statements::studentLookup("Орлова", "Анна", "Петровна")) << true << true
        << idOnly << QStringList{"1"} << QString() << none;
    // The middle name of student 2 was stored as an empty text. Comparing with '' finds it; had it
    // been stored as NULL, the comparison would not be true and no row would come back.
    QTest::newRow("look-up comparing with the empty literal")
        << statementText(statements::studentLookup("Lee", "Tom", "")) << true << true << idOnly
        << QStringList{"2"} << QString() << none;
    QTest::newRow("look-up matching nothing")
        << statementText(statements::studentLookup("Орлова", "Анна", "")) << true << true << idOnly
        << none << QString() << none;
    // The sample rows use keys 1 to 3, so the next number is 4.
    QTest::newRow("insert with grave accents and no ID gets the next number")
        << statementText(statements::studentInsert(newStudent)) << true << false << none << none
        << statementText(statements::studentLookup("Новикова", "Мария", "Олеговна"))
        << QStringList{"4"};
    QTest::newRow("first insert into an empty table gets number 1")
        << statementText(statements::studentInsert(newStudent)) << false << false << none << none
        << statementText(statements::studentLookup("Новикова", "Мария", "Олеговна"))
        << QStringList{"1"};
    // SQLite compares column and table names without regard to case for ASCII letters. The insert
    // and this query can spell them differently and still mean the same columns.
    QTest::newRow("SurnameS written is Surnames read")
        << statementText(statements::studentInsert(newStudent)) << true << false << none << none
        << "SELECT Surnames, NameSt, middle_names FROM student WHERE ID = 4"
        << QStringList{"Новикова|Мария|Олеговна"};
    // The two links are given as texts, and typeof() shows what was really stored. A column
    // declared as an integer turns '2' into the number 2, which later comparisons with integer
    // keys rely on.
    QTest::newRow("digit literals become integers, Middle_nameP is Middle_NameP")
        << statementText(statements::parentInsert({"Lee", "Bob", "Jr", "+1 557", "дядя"}, "2", "6"))
        << true << false << none << none
        << "SELECT ID, ID_stud, typeof(ID_stud), ID_legal, typeof(ID_legal), Middle_NameP "
           "FROM Parents WHERE NameP = 'Bob'"
        << QStringList{"3|2|integer|6|integer|Jr"};
}

void TestEngine::sqlFeatures()
{
    QFETCH(QString, statement);
    QFETCH(bool, sampleRows);
    QFETCH(bool, yieldsRows);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, rows);
    QFETCH(QString, followUp);
    QFETCH(QStringList, followUpRows);

    const DatabaseCopy file(m_template, sampleRows);
    QVERIFY(file.isValid());
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());

    if (yieldsRows) {
        engine::ResultSet rs;
        VERIFY_ENGINE(rs = conn->runQuery(statement));
        QCOMPARE(columnNames(rs), columns);
        // Both sides are sorted because a statement without ORDER BY promises no order. The
        // columns above are compared in their exact order.
        QCOMPARE(sorted(rowTexts(rs)), sorted(rows));
    } else {
        qint64 changed = 0;
        VERIFY_ENGINE(changed = conn->execute(statement));
        // Each statement run this way inserts a single row, so any other count means it did more
        // or less than intended.
        QCOMPARE(changed, qint64(1));
    }
    if (!followUp.isEmpty()) {
        engine::ResultSet after;
        VERIFY_ENGINE(after = conn->runQuery(followUp));
        QCOMPARE(rowTexts(after), followUpRows);
    }
}

void TestEngine::columnDescriptions_data()
{
    // Exactly one of the first two columns is filled in each row. It decides between readTable()
    // and runQuery(), which should describe the same columns alike.
    QTest::addColumn<QString>("table");     // read as a table when set
    QTest::addColumn<QString>("statement"); // run as a query otherwise
    QTest::addColumn<QStringList>("descriptions");
    QTest::addColumn<QString>("baseTable");
    QTest::addColumn<int>("keyColumn");

    // name:kind:size:auto:writable:table.column
    auto text = [](const char* table, const char* column, int size) {
        // The column's name is used twice, as the name shown and as the source column, so this
        // helper fits columns that were not renamed. Its result for a Title of 100 is
        // "Title:WideString:100::w:Sections.Title".
        return QStringLiteral("%1:WideString:%2::w:%3.%1")
            .arg(QLatin1String(column))
            .arg(size)
            .arg(QLatin1String(table));
    };
    auto integer = [](const char* table, const char* column) {
        return QStringLiteral("%1:Integer:0::w:%2.%1")
            .arg(QLatin1String(column), QLatin1String(table));
    };
    // The slot for writable is empty: an auto-numbered key is described as not writable, because
    // the database gives it its value.
    auto autoKey = [](const char* table) {
        return QStringLiteral("ID:AutoInc:0:auto::%1.ID").arg(QLatin1String(table));
    };
    QStringList student{autoKey("Student")};
    for (const engine::StudentColumn& column : engine::kStudentColumns)
        student << text("Student", column.name, column.size);

    QTest::newRow("Student") << "Student" << QString() << student << "Student" << 0;
    // The name asked for is in another case, but the descriptions and the base table carry the
    // spelling from the schema.
    QTest::newRow("table name in other case")
        << "sTUDENT" << QString() << student << "Student" << 0;
    QTest::newRow("Parents") << "Parents" << QString()
                             << QStringList{autoKey("Parents"),
                                            text("Parents", "SurnameP", 50),
                                            text("Parents", "NameP", 50),
                                            text("Parents", "Middle_NameP", 50),
                                            text("Parents", "Phohe", 255),
                                            text("Parents", "Data", 50),
                                            integer("Parents", "ID_stud"),
                                            integer("Parents", "ID_legal")}
                             << "Parents" << 0;
    // The key of this table is not auto-numbered, so it is an ordinary writable integer. It still
    // counts as the key column, at position 0.
    QTest::newRow("Legal_representative")
        << "Legal_representative" << QString()
        << QStringList{integer("Legal_representative", "ID"),
                       text("Legal_representative", "Name_statutes", 50)}
        << "Legal_representative" << 0;
    QTest::newRow("Sections") << "Sections" << QString()
                              << QStringList{autoKey("Sections"), text("Sections", "Title", 100),
                                             text("Sections", "Descpription", 255)}
                              << "Sections" << 0;
    QTest::newRow("Section_visits")
        << "Section_visits" << QString()
        << QStringList{autoKey("Section_visits"), integer("Section_visits", "ID_stud"),
                       integer("Section_visits", "ID_section")}
        << "Section_visits" << 0;
    QTest::newRow("Event") << "Event" << QString()
                           << QStringList{autoKey("Event"),
                                          text("Event", "Title", 50),
                                          "Date:DateTime:0::w:Event.Date",
                                          text("Event", "Data", 50),
                                          text("Event", "Result", 50),
                                          integer("Event", "ID_statutes_of_the_event")}
                           << "Event" << 0;
    QTest::newRow("Statutes_of_the_event")
        << "Statutes_of_the_event" << QString()
        << QStringList{integer("Statutes_of_the_event", "ID"),
                       text("Statutes_of_the_event", "Statutes", 50)}
        << "Statutes_of_the_event" << 0;
    QTest::newRow("Activity") << "Activity" << QString()
                              << QStringList{autoKey("Activity"), integer("Activity", "ID_event"),
                                             integer("Activity", "ID_stud"),
                                             text("Activity", "Personal_results", 50)}
                              << "Activity" << 0;
    QTest::newRow("select star from one table")
        << QString() << statementText(statements::studentList()) << student << "Student" << 0;
    // Each column still names the table and column it came from, even when it was renamed to ID_1
    // or ID_2. There is no single table to write a row back to, so the base table is empty and the
    // key column is -1.
    QTest::newRow("join: renamed columns keep their origin, no base table")
        << QString() << statementText(statements::parentsJoin())
        << QStringList{autoKey("Parents"),
                       text("Parents", "SurnameP", 50),
                       text("Parents", "NameP", 50),
                       text("Parents", "Middle_NameP", 50),
                       text("Parents", "Phohe", 255),
                       text("Parents", "Data", 50),
                       integer("Parents", "ID_stud"),
                       integer("Parents", "ID_legal"),
                       "ID_1:AutoInc:0:auto::Student.ID",
                       "ID_2:Integer:0::w:Legal_representative.ID"}
        << QString() << -1;
    // All the columns come from one table, but without the key a row could not be found again. The
    // result is treated like a join: no base table, and -1 for the key.
    QTest::newRow("one table without its key: no base table")
        << QString() << "SELECT Surnames FROM Student"
        << QStringList{text("Student", "Surnames", 50)} << QString() << -1;
    // count(*) has no declared type to go by. Its kind comes from the integer it yields, and it
    // has no table, no source column and no right to be written.
    QTest::newRow("computed column takes its kind from the value")
        << QString() << "SELECT count(*) AS n FROM Student" << QStringList{"n:LargeInt:0:::."}
        << QString() << -1;
}

void TestEngine::columnDescriptions()
{
    QFETCH(QString, table);
    QFETCH(QString, statement);
    QFETCH(QStringList, descriptions);

    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());
    engine::ResultSet rs;
    VERIFY_ENGINE(rs = table.isEmpty() ? conn->runQuery(statement) : conn->readTable(table));
    QStringList got;
    for (const engine::ColumnInfo& c : rs.columns)
        got << describe(c);
    QCOMPARE(got, descriptions);
    QTEST(rs.baseTable, "baseTable");
    QTEST(rs.keyColumn, "keyColumn");
}

void TestEngine::quotedValueIsStoredExactlyAndFoundAgain_data()
{
    QTest::addColumn<QString>("value");
    // These texts go into SQL as literals, so each one tries to end the literal early, to pass as
    // SQL or to be changed on its way. What counts is that the exact characters come back and that
    // nothing in them is carried out.
    QTest::newRow("single quote") << "O'Neil";
    QTest::newRow("two single quotes") << "''";
    QTest::newRow("single quote alone") << "'";
    QTest::newRow("double quotes") << "\"Ромашка\"";
    QTest::newRow("grave accents") << "`ID` `Student`";
    QTest::newRow("colon") << "тел.: 12:30";
    QTest::newRow("backslashes") << "C:\\Users\\ученик\\";
    QTest::newRow("backslash before quote") << "\\'";
    QTest::newRow("comment dashes") << "-- not a comment";
    QTest::newRow("block comment") << "/* not a comment */";
    QTest::newRow("semicolons") << "a; b;";
    QTest::newRow("Cyrillic") << "Ёлкина-Щукина Юлия";
    QTest::newRow("emoji") << QString::fromUtf8("😀 👨‍👩‍👧 ✓");
    // If the quote were not doubled, the literal would end after "x" and the DELETE would follow
    // as a statement of its own. The counts at the end of the test would then be wrong.
    QTest::newRow("closing the literal and deleting") << "x'); DELETE FROM Student; --";
    QTest::newRow("closing the literal and dropping") << "'); DROP TABLE Parents; --";
    QTest::newRow("always-true condition") << "' OR '1'='1";
    // Inside a literal these are plain characters. Taken for parameters, they would be unbound and
    // stored as NULL.
    QTest::newRow("parameter marks") << "? ?1 :name @p $v";
    QTest::newRow("wildcards") << "%_*";
    QTest::newRow("blanks around") << "  padded  ";
    QTest::newRow("line break inside") << "first\r\nsecond";
    // Must be stored as an empty text: the look-up compares with '' and would not find a NULL.
    QTest::newRow("empty") << "";
}

void TestEngine::quotedValueIsStoredExactlyAndFoundAgain()
{
    QFETCH(QString, value);
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());

    // The same value goes into each of the ten columns, so a column that is quoted differently
    // from the rest fails as well.
    const QStringList ten(10, value);
    qint64 changed = 0;
    VERIFY_ENGINE(changed = conn->execute(statementText(statements::studentInsert(ten))));
    QCOMPARE(changed, qint64(1));

    engine::ResultSet found;
    // Looks the student up by the value in all three names. Exactly one row may come back: "' OR
    // '1'='1" taken as a condition would bring the other students too.
    VERIFY_ENGINE(
        found = conn->runQuery(statementText(statements::studentLookup(value, value, value))));
    QCOMPARE(rowTexts(found), QStringList{"4"});

    const QStringList five(5, value);
    // Links the parent to the student just added, number 4, and to representative 1, so the row
    // also holds two integers beside the quoted texts.
    VERIFY_ENGINE(changed = conn->execute(statementText(statements::parentInsert(five, "4", "1"))));
    QCOMPARE(changed, qint64(1));

    const QByteArray utf8 = value.toUtf8();
    engine::ResultSet students;
    VERIFY_ENGINE(students = conn->readTable("Student"));
    const int s = rowWithId(students, 4);
    QVERIFY(s >= 0);
    // Column 0 is the key, so the loop starts at 1. The stored bytes are compared as they are,
    // without going through a QString, which would hide faulty UTF-8 behind replacement
    // characters.
    for (int c = 1; c <= 10; ++c) {
        const std::string_view cell = students.cells[std::size_t(c)].text(std::size_t(s));
        QVERIFY2(!students.cells[std::size_t(c)].isNull(std::size_t(s)),
                 qPrintable(students.columns[std::size_t(c)].name));
        QCOMPARE(QByteArray(cell.data(), qsizetype(cell.size())), utf8);
    }
    engine::ResultSet parents;
    VERIFY_ENGINE(parents = conn->readTable("Parents"));
    const int p = rowWithId(parents, 3);
    QVERIFY(p >= 0);
    const QStringList parentRow{"3", value, value, value, value, value, "4", "1"};
    QCOMPARE(rowTexts(parents).at(p), parentRow.join(u'|'));

    // Nothing else happened: every other table and row is as it was.
    const QStringList counts{"Student 4",
                             "Parents 3",
                             "Sections 2",
                             "Section_visits 2",
                             "Event 2",
                             "Activity 3",
                             "Legal_representative 6",
                             "Statutes_of_the_event 5"};
    // Student and Parents are one above their sample counts, and the remaining tables are
    // unchanged. The last two tables are not filled by sampleRows(), so their rows come with the
    // template.
    for (const QString& expected : counts) {
        const QString table = expected.section(u' ', 0, 0);
        QCOMPARE(table + u' ' + querySql(file.path(), "SELECT count(*) FROM " + table), expected);
    }
    // Counts alone would miss an update, so the older students' surnames are read too. The query
    // goes to the file directly and not through the connection under test.
    QCOMPARE(querySql(file.path(), "SELECT group_concat(Surnames, '/') FROM Student WHERE ID < 4"),
             QStringLiteral("Орлова/Lee/ffff"));
}

void TestEngine::twoStatementsInOneTextAreRefused_data()
{
    QTest::addColumn<bool>("query");
    QTest::addColumn<QString>("text");
    // sqlite3_prepare_v2 compiles only the first statement of a text and leaves the rest. Without
    // a check on that rest, the second statement would be dropped without a word.
    QTest::newRow("insert then delete")
        << false << "INSERT INTO Student (Surnames) VALUES ('a'); DELETE FROM Student";
    QTest::newRow("student insert with a second statement on its own line")
        << false
        << statementText(statements::studentInsert(QStringList(10, "x")) +
                         QStringList{";", "DELETE FROM Student"});
    QTest::newRow("query then delete")
        << true << statementText(QStringList{"SELECT * FROM Student;", "DELETE FROM Student;"});
    QTest::newRow("query then insert")
        << true
        << statementText(statements::studentList() +
                         QStringList{"; INSERT INTO Sections (Title) VALUES ('x')"});
}

void TestEngine::twoStatementsInOneTextAreRefused()
{
    QFETCH(bool, query);
    QFETCH(QString, text);
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());
    if (query)
        EXPECT_ENGINE_ERROR(conn->runQuery(text), "Only one statement can be run at a time");
    else
        EXPECT_ENGINE_ERROR(conn->execute(text), "Only one statement can be run at a time");
    // The refusal has to come before anything runs. Had the insert been carried out first, the
    // list would be 1,2,3,4; had the delete run, it would be empty.
    QCOMPARE(querySql(file.path(), "SELECT group_concat(ID) FROM Student"),
             QStringLiteral("1,2,3"));
    QCOMPARE(querySql(file.path(), "SELECT count(*) FROM Sections"), QStringLiteral("2"));
}

// ---------------------------------------------------------------------------
// Writing rows back

void TestEngine::insertRowReturnsTheNewKey_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("values");
    // The sample keys run from 1 without gaps, so the expected key is the table's count plus one:
    // 4 for the three students, 3 for the two parents.
    QTest::addColumn<qint64>("key");
    QTest::newRow("Student, Cyrillic and an empty text")
        << "Student" << QStringList{"Surnames", "NameST", "Middle_nameS"}
        << QStringList{"t:Щукина", "t:Ёлка", "t:"} << qint64(4);
    QTest::newRow("Parents with integer links")
        << "Parents" << QStringList{"SurnameP", "ID_stud", "ID_legal"}
        << QStringList{"t:O'Neil", "i:2", "i:5"} << qint64(3);
    QTest::newRow("Event with a date-time")
        << "Event" << QStringList{"Title", "Date", "ID_statutes_of_the_event"}
        << QStringList{"t:Концерт", "d:2025-12-31 23:59:59", "i:2"} << qint64(3);
    QTest::newRow("Activity with an emoji")
        << "Activity" << QStringList{"ID_event", "ID_stud", "Personal_results"}
        << QStringList{"i:2", "i:1", QString::fromUtf8("t:😀 лучший")} << qint64(4);
    QTest::newRow("Section_visits with a null")
        << "Section_visits" << QStringList{"ID_stud", "ID_section"} << QStringList{"i:3", "n:"}
        << qint64(3);
    // With no column given there is still a row to add, and all its columns except the key are
    // expected to be null. A statement with empty brackets for columns and values is not valid in
    // SQLite, so this case needs a form of its own.
    QTest::newRow("Sections without any column")
        << "Sections" << QStringList() << QStringList() << qint64(3);
    QTest::newRow("table name in other case")
        << "sections" << QStringList{"title"} << QStringList{"t:Хор"} << qint64(3);
}

void TestEngine::insertKeptPreparedWorksAfterAFailureAndAChangeOfTheTable()
{
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());
    // Each call names the same table and columns, so the calls can share one prepared statement;
    // only the bound values differ.
    const auto insert = [&conn](const char* title, const char* description) {
        return conn->insertRow(
            QStringLiteral("Sections"), {QStringLiteral("Title"), QStringLiteral("Descpription")},
            {Value::text(std::string(title)), Value::text(std::string(description))});
    };
    VERIFY_ENGINE(QCOMPARE(insert("Хор", "поют"), qint64(3)));
    // The table changes under the statement kept prepared: a rule refuses
    // one title, and a column is added.
    VERIFY_ENGINE(conn->execute(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON Sections WHEN NEW.Title = 'Нет' BEGIN "
        "SELECT RAISE(ABORT, 'refused'); END")));
    VERIFY_ENGINE(conn->execute(QStringLiteral("ALTER TABLE Sections ADD COLUMN Room TEXT")));
    // A step that fails leaves a prepared statement to be reset before it can be used again. This
    // failure is placed between two good inserts to show that the next one still works.
    EXPECT_ENGINE_ERROR(insert("Нет", "никогда"), QStringLiteral("refused"));
    // The key is 4 and not 5, as the refused insert left no row behind. The values read back below
    // also show that nothing bound for the refused row stayed in the statement.
    VERIFY_ENGINE(QCOMPARE(insert("Шахматы", "думают"), qint64(4)));
    engine::ResultSet rs;
    VERIFY_ENGINE(rs = conn->runQuery(QStringLiteral(
                      "SELECT ID, Title, Descpription FROM Sections WHERE ID >= 3 ORDER BY ID")));
    QCOMPARE(rowTexts(rs), (QStringList{"3|Хор|поют", "4|Шахматы|думают"}));
}

void TestEngine::insertRowReturnsTheNewKey()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, values);
    QFETCH(qint64, key);

    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());
    std::vector<QString> names(columns.begin(), columns.end());
    std::vector<Value> typed;
    for (const QString& v : values)
        typed.push_back(typedValue(v));
    qint64 got = 0;
    VERIFY_ENGINE(got = conn->insertRow(table, names, typed));
    QCOMPARE(got, key);

    engine::ResultSet rs;
    VERIFY_ENGINE(rs = conn->readTable(table));
    const int row = rowWithId(rs, key);
    QVERIFY(row >= 0);
    // Starts at 1 because the key was already matched by rowWithId(). Columns that were not given
    // are checked too, and must be null.
    for (int c = 1; c < int(rs.columns.size()); ++c) {
        // Stays -1 when the column was not given. Names are compared without regard to case
        // because one data row spells "title" for the column Title.
        qsizetype given = -1;
        for (qsizetype i = 0; i < columns.size(); ++i)
            if (columns[i].compare(rs.columns[std::size_t(c)].name, Qt::CaseInsensitive) == 0)
                given = i;
        const QString expected = given >= 0 ? typedText(values[given]) : QStringLiteral("<null>");
        // The column's name is put in front of both sides so that a failure says which column
        // differs.
        QCOMPARE(rs.columns[std::size_t(c)].name + u'=' + cellText(rs, std::size_t(row), c),
                 rs.columns[std::size_t(c)].name + u'=' + expected);
    }
}

void TestEngine::updateRowChangesOnlyTheGivenColumns_data()
{
    QTest::addColumn<QStringList>("changes"); // Column=typed value
    QTest::addColumn<QString>("expectedRow"); // event 1 afterwards
    QTest::newRow("one text column")
        << QStringList{"Title=t:Финал"} << "1|Финал|2024-03-01 10:00:00|Городская|1 место|3";
    QTest::newRow("two columns, the others kept")
        << QStringList{"Data=t:Областная", "Result=t:2 место"}
        << "1|Олимпиада|2024-03-01 10:00:00|Областная|2 место|3";
    QTest::newRow("date-time column") << QStringList{"Date=d:2024-03-02 18:45:07"}
                                      << "1|Олимпиада|2024-03-02 18:45:07|Городская|1 место|3";
    QTest::newRow("integer link") << QStringList{"ID_statutes_of_the_event=i:4"}
                                  << "1|Олимпиада|2024-03-01 10:00:00|Городская|1 место|4";
    // The last two parts of this row and the next show the difference to keep: an empty text
    // leaves nothing between the bars, and a null is written as "<null>".
    QTest::newRow("text to the empty text, not null")
        << QStringList{"Result=t:"} << "1|Олимпиада|2024-03-01 10:00:00|Городская||3";
    QTest::newRow("text to null") << QStringList{"Data=n:"}
                                  << "1|Олимпиада|2024-03-01 10:00:00|<null>|1 место|3";
    QTest::newRow("every column") << QStringList{"Title=t:A", "Date=d:1999-12-31 23:59:59",
                                                 "Data=t:B", "Result=t:C",
                                                 "ID_statutes_of_the_event=i:5"}
                                  << "1|A|1999-12-31 23:59:59|B|C|5";
}

void TestEngine::updateRowChangesOnlyTheGivenColumns()
{
    QFETCH(QStringList, changes);
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());
    engine::ResultSet before;
    VERIFY_ENGINE(before = conn->readTable("Event"));
    const QStringList rowsBefore = rowTexts(before);
    const int row = rowWithId(before, 1);
    QVERIFY(row >= 0);

    std::vector<engine::ColumnChange> list;
    // The text is divided at its first "=": "Title=t:Финал" gives the column Title and the typed
    // value "t:Финал". An "=" later in the value would stay part of it.
    for (const QString& change : changes) {
        const QString column = change.section(u'=', 0, 0);
        const int c = before.indexOf(column);
        QVERIFY(c >= 0);
        // A change carries the column's name, its kind, the value as it was read and the new
        // value. The old value lets the engine compare the row with what the caller saw before it
        // writes.
        list.push_back({column, before.columns[std::size_t(c)].kind,
                        before.cells[std::size_t(c)].value(std::size_t(row)),
                        typedValue(change.section(u'=', 1))});
    }
    VERIFY_ENGINE(conn->updateRow("Event", "ID", 1, list));

    engine::ResultSet after;
    VERIFY_ENGINE(after = conn->readTable("Event"));
    QStringList expected = rowsBefore;
    QFETCH(QString, expectedRow);
    // Only the line of the changed event is replaced, and the whole table is then compared. An
    // update that reached the other event or moved a row would fail as well.
    expected[row] = expectedRow;
    QCOMPARE(rowTexts(after), expected);
}

void TestEngine::deleteRowRemovesOnlyThatRow()
{
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());
    VERIFY_ENGINE(conn->deleteRow("Activity", "ID", 2));
    engine::ResultSet rs;
    VERIFY_ENGINE(rs = conn->readTable("Activity"));
    QCOMPARE(rowTexts(rs), (QStringList{"1|1|1|победитель", "3|1|2|призёр"}));
    // Deleting the same key again finds no row. That is reported as an error and not passed over
    // as a success, so a caller learns that somebody else was first.
    EXPECT_ENGINE_ERROR(conn->deleteRow("Activity", "ID", 2),
                        "The row was already deleted by another user");
    QCOMPARE(querySql(file.path(), "SELECT count(*) FROM Activity"), QStringLiteral("2"));
}

void TestEngine::deleteRowComparesTheRowAsRead_data()
{
    QTest::addColumn<QString>("outside"); // after the row was read
    QTest::addColumn<QString>("message");

    // An empty statement means that nothing changes after the read, and an empty message means
    // that the delete must succeed.
    QTest::newRow("unchanged") << ""
                               << "";
    // A column compares as it was read, whatever another program left in it.
    QTest::newRow("unchanged, loose values") << ""
                                             << "";
    QTest::newRow("text changed") << "UPDATE Loose SET t = 'other' WHERE ID = 1"
                                  << "The row was changed by another user since it was read; it "
                                     "was not deleted";
    // This column has no declared type, so the change from 5 to 6 can be noticed only by comparing
    // the value that was actually read.
    QTest::newRow("number changed") << "UPDATE Loose SET x = 6 WHERE ID = 1"
                                    << "The row was changed by another user since it was read; "
                                       "it was not deleted";
    QTest::newRow("deleted") << "DELETE FROM Loose WHERE ID = 1"
                             << "The row was already deleted by another user";
}

void TestEngine::deleteRowComparesTheRowAsRead()
{
    QFETCH(QString, outside);
    QFETCH(QString, message);
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    // A column of numbers holding a text, a column of no type holding a
    // number, a real, a missing value.
    const bool loose = QByteArray(QTest::currentDataTag()).contains("loose");
    // Row 1 is the one to delete and row 2 must survive each case. SQLite keeps 'abc' as a text
    // even in an INTEGER column because it cannot be turned into a number, so the loose case holds
    // a value that does not fit the declared type.
    QVERIFY(execSql(file.path(),
                    QStringLiteral("CREATE TABLE Loose (ID INTEGER PRIMARY KEY, n INTEGER, "
                                   "t NVARCHAR(10), x, r REAL, d DATETIME); "
                                   "INSERT INTO Loose VALUES (1, %1, 'text', 5, 2.5, "
                                   "'2024-05-20 18:30:00'), (2, 1, 'b', 1, 1, NULL)")
                        .arg(loose ? QStringLiteral("'abc'") : QStringLiteral("7"))));
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());
    engine::ResultSet rs;
    VERIFY_ENGINE(rs = conn->readTable("Loose"));
    const int row = rowWithId(rs, 1);
    std::vector<engine::ColumnValue> asRead;
    // Collects each column except the key with the value read, under its name in the table. This
    // is the picture of the row that deleteRow() compares with the file.
    for (std::size_t c = 1; c < rs.columns.size(); ++c)
        asRead.push_back(
            {rs.columns[c].column, rs.columns[c].kind, rs.cells[c].value(std::size_t(row))});
    // Must come after the values were read and before the delete: that gap is where another user's
    // change would fall.
    if (!outside.isEmpty())
        QVERIFY(execSql(file.path(), outside));

    if (message.isEmpty())
        VERIFY_ENGINE(conn->deleteRow("Loose", "ID", 1, asRead));
    else
        EXPECT_ENGINE_ERROR(conn->deleteRow("Loose", "ID", 1, asRead), message);
    // Row 1 is gone when the delete succeeded or when the other program had already removed it,
    // which leaves "2". When the row was only changed, the delete is refused and "1,2" remains.
    QCOMPARE(querySql(file.path(), "SELECT group_concat(ID) FROM Loose"),
             message.isEmpty() || outside.startsWith(u"DELETE") ? QStringLiteral("2")
                                                                : QStringLiteral("1,2"));
}

void TestEngine::dateTimeRoundTripsToTheSecond_data()
{
    // The years before 1970 give negative seconds, and 1900 and 1899 lie near the date that a bare
    // time is placed on. Either could shift a value by a day or a second on its way to the file
    // and back.
    QTest::addColumn<QString>("text");
    QTest::newRow("midnight") << "2024-01-01 00:00:00";
    QTest::newRow("last second of the day") << "2023-12-31 23:59:59";
    QTest::newRow("29 February") << "2024-02-29 13:14:15";
    QTest::newRow("1900") << "1900-01-01 00:00:00";
    QTest::newRow("28 February 1900, last second") << "1900-02-28 23:59:59";
    QTest::newRow("1899-12-30") << "1899-12-30 08:00:01";
    QTest::newRow("2099") << "2099-12-31 23:59:59";
    QTest::newRow("before 1970") << "1969-07-20 20:17:40";
}

void TestEngine::dateTimeRoundTripsToTheSecond()
{
    QFETCH(QString, text);
    const qint64 seconds = secondsOf(text);
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());

    qint64 key = 0;
    VERIFY_ENGINE(
        key = conn->insertRow("Event", {"Title", "Date"},
                              {Value::text(QStringLiteral("Сбор")), Value::dateTime(seconds)}));
    // Stored as text another program can read, and read back as the same second.
    QCOMPARE(querySql(file.path(), QStringLiteral("SELECT Date FROM Event WHERE ID = %1").arg(key)),
             text);
    engine::ResultSet rs;
    VERIFY_ENGINE(rs = conn->readTable("Event"));
    const int row = rowWithId(rs, key);
    const int date = rs.indexOf("Date");
    QVERIFY(row >= 0 && date >= 0);
    QVERIFY(!rs.cells[std::size_t(date)].isNull(std::size_t(row)));
    QCOMPARE(rs.cells[std::size_t(date)].integer(std::size_t(row)), seconds);

    // The value as read is what the write-back compares against.
    const Value later = Value::dateTime(seconds + 86400 + 1);
    // The old value passed here is the one just read from the file. If reading had changed it by
    // even a second, it would no longer match the stored text and the update could not find its
    // row unchanged.
    VERIFY_ENGINE(conn->updateRow("Event", "ID", key,
                                  {{"Date", engine::FieldKind::DateTime,
                                    rs.cells[std::size_t(date)].value(std::size_t(row)), later}}));
    VERIFY_ENGINE(rs = conn->readTable("Event"));
    // The row is looked up again in the new result. The column's position is reused, as it is the
    // same table read in the same way.
    QCOMPARE(cellText(rs, std::size_t(rowWithId(rs, key)), date),
             QString::fromStdString(engine::formatStoredDateTime(later.toDateTime())));
}

void TestEngine::keptStatementGivesEachRunItsOwnRows_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QList<int>>("runs"); // in turn: 0 the student with many parents, else the
                                          // n-th student of the file, -1 no student

    const QString parents = QStringLiteral("SELECT * FROM Parents WHERE ID_stud = ?");
    QTest::newRow("a detail's rows, student after student")
        << parents << QList<int>{1, 2, 1, -1, 3, 2};
    QTest::newRow("many rows and long texts, then few, then none, then many")
        << parents << QList<int>{0, 1, -1, 0, 2, 0};
    // A computed column's kind comes from each run's first row.
    QTest::newRow("a computed column of another kind on each run")
        << QStringLiteral("SELECT ID, CASE WHEN ID_stud = (SELECT max(ID) FROM Student) THEN "
                          "SurnameP ELSE ID_stud END AS Mixed FROM Parents WHERE ID_stud = ? "
                          "ORDER BY ID")
        << QList<int>{0, 1, 0, 2, -1, 0};
}

// A statement kept prepared and run again and again reads what a fresh read
// of it does on every run, whatever the runs before it read.
void TestEngine::keptStatementGivesEachRunItsOwnRows()
{
    QFETCH(QString, statement);
    QFETCH(QList<int>, runs);

    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    // A student with 300 parents: some without a surname, some with surnames
    // longer than a column's first segment of text, some of one letter.
    QVERIFY(
        execSql(file.path(),
                QStringLiteral("INSERT INTO Student (Surnames) VALUES ('Many');"
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < 300) INSERT INTO Parents (SurnameP, ID_stud) SELECT CASE "
                               "WHEN i % 7 = 3 THEN NULL WHEN i % 50 = 0 THEN printf('%.5000c', "
                               "'x') WHEN i % 11 = 0 THEN 'P' ELSE 'Parent ' || i END, "
                               "(SELECT max(ID) FROM Student) FROM n")));
    // The new student has the highest key, so max(ID) finds it without relying on a fixed number.
    // The Mixed column above picks out the same student by the same expression.
    const qint64 many =
        querySql(file.path(), QStringLiteral("SELECT max(ID) FROM Student")).toLongLong();
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());

    for (int run : runs) {
        // Stays -1 for a run of -1, a key that no student has. A positive run is a position and
        // not a key: run 2 skips one student and takes the next.
        qint64 student = -1;
        if (run == 0)
            student = many;
        else if (run > 0)
            student =
                querySql(file.path(), QStringLiteral("SELECT ID FROM Student ORDER BY ID LIMIT 1 "
                                                     "OFFSET %1")
                                          .arg(run - 1))
                    .toLongLong();
        engine::ResultSet fresh;
        VERIFY_ENGINE(fresh = conn->runQuery(statement, {Value::integer(student)}));
        // runKept() returns a reference, and its address is taken so that no copy is made and the
        // kept result itself is inspected. The pointer is used within this turn of the loop only,
        // since a later run may fill the same result again.
        const engine::ResultSet* kept = nullptr;
        VERIFY_ENGINE(kept = &conn->runKept(statement, {Value::integer(student)}));
        QCOMPARE(kept->rowCount, fresh.rowCount);
        QCOMPARE(rowTexts(*kept), rowTexts(fresh));
        // Kind and storage are compared besides the text, because a number and a text of the same
        // digits look alike in rowTexts(). They are compared as integers so that a failure can
        // print them.
        for (std::size_t c = 0; c < fresh.columns.size(); ++c) {
            QCOMPARE(int(kept->columns[c].kind), int(fresh.columns[c].kind));
            QCOMPARE(int(kept->cells[c].storage()), int(fresh.cells[c].storage()));
        }
        // Makes sure that the large case really is large: if the 300 parents had not been found,
        // both results would be empty and would still agree.
        if (run == 0)
            QCOMPARE(fresh.rowCount, std::size_t(300));
    }
}

// Reads made together hold the file for reading from the first to the last:
// another program's change waits; a write through the connection ends the
// shared read, and so does the end of the reads.
void TestEngine::readsTogetherShareOneReadOfTheFile()
{
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());
    const QString change = QStringLiteral("UPDATE Sections SET Title = 'Outside' WHERE ID = 1");
    // Another program that waits a short while for the lock, then gives up.
    const auto changeOutside = [&] {
        // The DirectFile lives for this one attempt and is gone when the lambda returns. The
        // result is the error text, empty when the change went through.
        return testsupport::DirectFile(file.path(), testsupport::DirectFile::ReadWrite, 2000)
            .exec(change);
    };
    QString during, afterWrite;
    engine::ResultSet kept;
    VERIFY_ENGINE(conn->readTogether([&] {
        // The result is copied into a variable outside the lambda, so it can be checked once the
        // reads have ended.
        kept = conn->runKept(QStringLiteral("SELECT * FROM Parents WHERE ID_stud = ?"),
                             {Value::integer(1)});
        during = changeOutside();
        // The order of these steps is the point. The attempt before the insert must be refused
        // because the shared read is still held; the insert ends that read, and so the same
        // attempt after it must succeed although the group of reads has not finished.
        conn->insertRow("Sections", {"Title"}, {Value::text(QStringLiteral("Новая"))});
        afterWrite = changeOutside();
    }));
    QVERIFY(kept.rowCount > 0);
    QVERIFY2(!during.isEmpty(), "another program changed the file during the shared read");
    QCOMPARE(afterWrite, QString());
    // This second group contains no write, so nothing but its own end can release the file. The
    // change that follows would fail if the read were still held.
    VERIFY_ENGINE(conn->readTogether([&] { kept = conn->readTable("Sections"); }));
    QVERIFY(execSql(file.path(), change));
    // The row inserted in the middle of the first group must have stayed: ending the shared read
    // must not roll it back.
    QCOMPARE(querySql(file.path(),
                      QStringLiteral("SELECT count(*) FROM Sections WHERE Title = 'Новая'")),
             QStringLiteral("1"));
}

// The guiless form starts a QCoreApplication, so the tests need no display. The moc output is
// included below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
