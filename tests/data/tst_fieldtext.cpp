// The one conversion point between values and the text the user reads and
// types, in the locale the test runs in: the C locale, and the tutor's Russian
// one (the test is registered for both). Rows that belong to one locale say
// so and are skipped in the other.

#include "EngineError.h"
#include "FieldText.h"

#include <QDate>
#include <QLocale>
#include <QTest>

using data::formatValue;
using data::parseText;
using engine::FieldKind;
using engine::Value;

// Checks the text conversions with tables of rows: a slot ending in _data fills a table and the
// slot of the same name runs once for each row. Three tables cover showing a value, reading typed
// text and the trip from value to text and back; the fourth covers the century given to a
// two-digit year. Kinds travel through the tables as int and are cast back to FieldKind, while
// Value needs the declaration here to be a column type. Before a conversion that depends on the
// locale, the test asks notHere whether the row applies.
Q_DECLARE_METATYPE(engine::Value)

namespace {

// Builds the moment in UTC, so the expected values don't shift with the machine's time zone. Parts
// of the time left out are zero: seconds(2025, 10, 4) is midnight, and adding 9, 5, 7 gives 32707
// seconds more.
qint64 seconds(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::UTC).toSecsSinceEpoch();
}

// "C" or "ru": the locale the test runs in; other locales are not tested.
QString localeName()
{
    const QLocale locale;
    // Only the language counts, so ru_RU and ru_BY both give "ru".
    if (locale.language() == QLocale::Russian)
        return QStringLiteral("ru");
    if (locale.language() == QLocale::C)
        return QStringLiteral("C");
    // A name such as "de_DE" equals neither known one, which makes notHere turn away every row.
    return locale.name();
}

// Why a case does not run here, or nothing when it does.
const char* notHere(const QString& locale)
{
    const QString here = localeName();
    // Has to come before the test of the row's own locale: a row with an empty locale would
    // otherwise run under a third locale, whose formats no row describes.
    if (here != u"C" && here != u"ru")
        return "These cases know the C and the Russian locales only";
    if (!locale.isEmpty() && locale != here)
        return "A case of another locale";
    return nullptr;
}

} // namespace

// Qt Test pairs the slots by name, so a test and its _data slot must be renamed together; without
// its table, QFETCH finds no data.
class TestFieldText : public QObject
{
    Q_OBJECT

private slots:
    void valuesAreShown_data();
    void valuesAreShown();
    void typedTextIsRead_data();
    void typedTextIsRead();
    void shownTextReadsBack_data();
    void shownTextReadsBack();
    void twoDigitYearsAreTheNearest_data();
    void twoDigitYearsAreTheNearest();
};

void TestFieldText::valuesAreShown_data()
{
    QTest::addColumn<QString>("locale"); // empty: every locale
    QTest::addColumn<int>("kind");
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("text");

    const int real = int(FieldKind::Float);
    const int dateTime = int(FieldKind::DateTime);
    QTest::newRow("C, fraction") << "C" << real << Value::real(1234.5) << "1234.5";
    QTest::newRow("ru, fraction, decimal comma") << "ru" << real << Value::real(1234.5) << "1234,5";
    QTest::newRow("C, small fraction") << "C" << real << Value::real(-0.25) << "-0.25";
    QTest::newRow("ru, small fraction") << "ru" << real << Value::real(-0.25) << "-0,25";
    // Ten significant digits, more than the six a default number format keeps, so rounding to
    // 1.23457e+06 would fail here.
    QTest::newRow("C, large fraction") << "C" << real << Value::real(1234567.125) << "1234567.125";
    QTest::newRow("ru, large fraction, no grouping")
        << "ru" << real << Value::real(1234567.125) << "1234567,125";
    QTest::newRow("integer") << "" << int(FieldKind::Integer) << Value::integer(1234567)
                             << "1234567";
    QTest::newRow("C, date and time")
        << "C" << dateTime << Value::dateTime(seconds(2025, 10, 4, 9, 5, 7))
        << "4 Oct 2025 09:05:07";
    QTest::newRow("ru, short date and long time")
        << "ru" << dateTime << Value::dateTime(seconds(2025, 10, 4, 9, 5, 7))
        << "04.10.2025 09:05:07";
    // A time of 00:00:00 is left out, so a value at midnight looks the same as a plain date.
    QTest::newRow("ru, midnight shows the date only")
        << "ru" << dateTime << Value::dateTime(seconds(2025, 10, 4)) << "04.10.2025";
    QTest::newRow("C, midnight shows the date only")
        << "C" << dateTime << Value::dateTime(seconds(2025, 10, 4)) << "4 Oct 2025";
    QTest::newRow("no value") << "" << dateTime << Value() << "";
}

void TestFieldText::valuesAreShown()
{
    QFETCH(QString, locale);
    QFETCH(int, kind);
    QFETCH(Value, value);
    QFETCH(QString, text);
    // QSKIP leaves the function for this row only; the rows after it still run.
    if (const char* why = notHere(locale))
        QSKIP(why);

    QCOMPARE(formatValue(value, FieldKind(kind)), text);
}

// A row expects either a value, with an empty message, or an error, with Value() and the exact
// message.
void TestFieldText::typedTextIsRead_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("message"); // empty: read

    const int real = int(FieldKind::Float);
    const int integer = int(FieldKind::Integer);
    const int dateTime = int(FieldKind::DateTime);
    QTest::newRow("ru, decimal comma") << "ru" << real << "2,75" << Value::real(2.75) << "";
    QTest::newRow("C, decimal point") << "C" << real << "2.75" << Value::real(2.75) << "";
    QTest::newRow("ru, a point as well") << "ru" << real << "2.75" << Value::real(2.75) << "";
    // 1,5E3 is 1.5 times 1000, so the decimal comma has to work together with an exponent.
    QTest::newRow("ru, exponent") << "ru" << real << "1,5E3" << Value::real(1500) << "";
    QTest::newRow("not a number") << "" << real << "два" << Value()
                                  << "'два' is not a valid floating point value";
    QTest::newRow("integer") << "" << integer << "-42" << Value::integer(-42) << "";
    // A fraction is refused, not cut down to 4.
    QTest::newRow("integer, a fraction")
        << "" << integer << "4.5" << Value() << "'4.5' is not a valid integer value";
    QTest::newRow("ru, short date and long time")
        << "ru" << dateTime << "04.10.2025 09:05:07"
        << Value::dateTime(seconds(2025, 10, 4, 9, 5, 7)) << "";
    QTest::newRow("ru, short date and short time")
        << "ru" << dateTime << "04.10.2025 09:05" << Value::dateTime(seconds(2025, 10, 4, 9, 5))
        << "";
    QTest::newRow("ru, date only")
        << "ru" << dateTime << "04.10.2025" << Value::dateTime(seconds(2025, 10, 4)) << "";
    // 25 means 2025 only while the current year is 1976 to 2075, by the window that
    // twoDigitYearsAreTheNearest expects.
    QTest::newRow("ru, two-digit year")
        << "ru" << dateTime << "04.10.25" << Value::dateTime(seconds(2025, 10, 4)) << "";
    QTest::newRow("ru, two-digit year with a time")
        << "ru" << dateTime << "04.10.25 09:05:07" << Value::dateTime(seconds(2025, 10, 4, 9, 5, 7))
        << "";
    QTest::newRow("C, its own form") << "C" << dateTime << "4 Oct 2025 09:05:07"
                                     << Value::dateTime(seconds(2025, 10, 4, 9, 5, 7)) << "";
    QTest::newRow("C, two-digit year")
        << "C" << dateTime << "4 Oct 25" << Value::dateTime(seconds(2025, 10, 4)) << "";
    QTest::newRow("dotted date in any locale")
        << "" << dateTime << "04.10.2025" << Value::dateTime(seconds(2025, 10, 4)) << "";
    QTest::newRow("dotted two-digit year in any locale")
        << "" << dateTime << "04.10.25" << Value::dateTime(seconds(2025, 10, 4)) << "";
    QTest::newRow("stored form in any locale") << "" << dateTime << "2025-10-04 09:05"
                                               << Value::dateTime(seconds(2025, 10, 4, 9, 5)) << "";
    // The date must be refused, not rolled over into March, and the message quotes the text as
    // typed, short year included.
    QTest::newRow("no such day") << "" << dateTime << "31.02.25" << Value()
                                 << "'31.02.25' is not a valid date and time";
    // Blanks alone are no error: they give the empty Value, which valuesAreShown expects to be
    // shown as empty text.
    QTest::newRow("empty clears") << "" << dateTime << "  " << Value() << "";
}

void TestFieldText::typedTextIsRead()
{
    QFETCH(QString, locale);
    QFETCH(int, kind);
    QFETCH(QString, typed);
    QFETCH(Value, value);
    QFETCH(QString, message);
    if (const char* why = notHere(locale))
        QSKIP(why);

    try {
        const Value read = parseText(typed, FieldKind(kind));
        // Fails a row that expected an error but got a value. The comparison below would not
        // notice if that value were the empty one.
        QVERIFY2(message.isEmpty(), "the text was read");
        QCOMPARE(read, value);
    } catch (const engine::EngineError& e) {
        // Also catches an unexpected error: the row's message is then empty, and the failure
        // prints the one thrown.
        QCOMPARE(e.message(), message);
    }
}

void TestFieldText::shownTextReadsBack_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<Value>("value");

    QTest::newRow("fraction") << int(FieldKind::Float) << Value::real(1234567.125);
    // 0.001 has no exact binary form, so the text must carry enough digits to read back as an
    // equal Value.
    QTest::newRow("negative fraction") << int(FieldKind::Float) << Value::real(-0.001);
    QTest::newRow("large fraction") << int(FieldKind::Float) << Value::real(6.02e23);
    QTest::newRow("integer") << int(FieldKind::Integer) << Value::integer(-987654321);
    QTest::newRow("date and time")
        << int(FieldKind::DateTime) << Value::dateTime(seconds(1999, 12, 31, 23, 59, 59));
    // Shown without a time, so reading has to put midnight back; the day exists only in leap
    // years.
    QTest::newRow("midnight") << int(FieldKind::DateTime) << Value::dateTime(seconds(2024, 2, 29));
    // Before 1970 the seconds are negative, and here they no longer fit in 32 bits. The year must
    // be shown in full, as 01 would be read as 2001.
    QTest::newRow("long ago") << int(FieldKind::DateTime)
                              << Value::dateTime(seconds(1901, 6, 1, 12));
}

// What a field shows, typed back unchanged, is the value it showed.
void TestFieldText::shownTextReadsBack()
{
    QFETCH(int, kind);
    QFETCH(Value, value);
    if (const char* why = notHere({}))
        QSKIP(why);

    // Kept outside the try so that the failure message can quote the text that was not read.
    const QString shown = formatValue(value, FieldKind(kind));
    try {
        QCOMPARE(parseText(shown, FieldKind(kind)), value);
    } catch (const engine::EngineError& e) {
        QFAIL(qPrintable(shown + QStringLiteral(": ") + e.message()));
    }
}

// The window runs from 50 years back to 49 ahead, exactly 100 years, so each pair of digits fits
// one year. For 2026 it is 1976 to 2075: 76 gives 1976 and 75 gives 2075.
void TestFieldText::twoDigitYearsAreTheNearest_data()
{
    QTest::addColumn<int>("twoDigits");
    QTest::addColumn<int>("currentYear");
    QTest::addColumn<int>("year");

    QTest::newRow("fifty years back") << 76 << 2026 << 1976;
    QTest::newRow("forty-nine years ahead") << 75 << 2026 << 2075;
    QTest::newRow("this year") << 26 << 2026 << 2026;
    QTest::newRow("the turn of the century") << 0 << 2026 << 2000;
    QTest::newRow("last of the century before") << 99 << 2026 << 1999;
    QTest::newRow("in 2050, fifty years back") << 0 << 2050 << 2000;
    QTest::newRow("in 2050, forty-nine years ahead") << 99 << 2050 << 2099;
    // The window for 2001 is 1951 to 2050, so 1950 falls just outside it and 50 moves on to 2050.
    QTest::newRow("in 2001, fifty-one years back is ahead") << 50 << 2001 << 2050;
    QTest::newRow("in 2001, fifty years back") << 51 << 2001 << 1951;

    // The same boundary through typed text, about the year the test runs in.
    const int now = QDate::currentDate().year();
    // A current year of 0 marks a row that goes through parseText, which is given no year. In 2026
    // these two rows type 76 and 75.
    QTest::addRow("typed today, fifty years back") << (now - 50) % 100 << 0 << now - 50;
    QTest::addRow("typed today, forty-nine years ahead") << (now + 49) % 100 << 0 << now + 49;
}

void TestFieldText::twoDigitYearsAreTheNearest()
{
    QFETCH(int, twoDigits);
    QFETCH(int, currentYear);
    QFETCH(int, year);

    if (currentYear > 0) {
        QCOMPARE(data::centuryWindowYear(twoDigits, currentYear), year);
        return;
    }
    if (const char* why = notHere({}))
        QSKIP(why);
    // Pads to two digits, so 5 becomes "15.06.05". The dotted form is used because it is read in
    // both locales.
    const QString typed = QStringLiteral("15.06.%1").arg(twoDigits, 2, 10, QChar(u'0'));
    try {
        QCOMPARE(parseText(typed, FieldKind::DateTime), Value::dateTime(seconds(year, 6, 15)));
    } catch (const engine::EngineError& e) {
        QFAIL(qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestFieldText)
#include "tst_fieldtext.moc"
