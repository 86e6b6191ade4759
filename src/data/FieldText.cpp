/*
 * Turns stored values into the text shown and typed text back into values, by field kind and
 * locale. formatValue and parseText are the two directions and build on the same date and time
 * formats, so a date-time shown with its seconds can be typed back. coerceValue fits a value to a
 * field's storage and falls back on those two where it has no direct conversion. Date-times are
 * whole seconds, split into day and time of day for display. Only besideText keeps anything
 * between calls, a cache of written-out days for each thread.
 */
#include "FieldText.h"

#include "DateTimeCodec.h"
#include "EngineError.h"

#include <QDateTime>
#include <QHash>
#include <QTextBoundaryFinder>

namespace data {

using engine::FieldKind;
using engine::Value;

namespace {

// A stored date-time is a day and a time of that day, in no time zone: read
// as such, with no zone's rules (looking them up costs more than the rest of
// the formatting, and a time a zone skips would be moved).
QDate dateOf(const engine::CivilTime& t)
{
    return QDate(t.year, int(t.month), int(t.day));
}

QTime timeOf(const engine::CivilTime& t)
{
    // Counted from midnight: a secondOfDay of 3661 gives 01:01:01.
    return QTime(0, 0).addSecs(int(t.secondOfDay));
}

// Undoes dateOf and timeOf: the day and clock time are taken as they read, with no zone
// conversion, and milliseconds are dropped.
std::int64_t fromQDateTime(const QDateTime& dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    return engine::secondsFromCivil({d.year(), unsigned(d.month()), unsigned(d.day()),
                                     unsigned(t.hour() * 3600 + t.minute() * 60 + t.second())});
}

// The short date with a two-digit year, as the user may type it.
QString twoDigitYearFormat(const QString& shortDate)
{
    QString f = shortDate;
    f.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
    return f;
}

} // namespace

// Expects 0 to 99 and returns the one year with those last digits in the hundred years that start
// fifty back. With 2024 as the current year the window starts at 1974: 80 gives 1980, while 30
// gives 1930, which is too early and becomes 2030.
int centuryWindowYear(int twoDigitYear, int currentYear)
{
    const int first = currentYear - 50;
    int year = first / 100 * 100 + twoDigitYear;
    if (year < first)
        year += 100;
    return year;
}

QString shortDateFormat(const QLocale& locale)
{
    QString f = locale.dateFormat(QLocale::ShortFormat);
    // Tested first, because replacing "yy" inside an existing "yyyy" would double it to eight
    // letters.
    if (!f.contains(QStringLiteral("yyyy")))
        f.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return f;
}

QString longTimeFormat(const QLocale& locale)
{
    QString f = locale.timeFormat(QLocale::LongFormat);
    // In Qt's time formats "t" is the time zone, which stored times do not have; trimming removes
    // the space left behind, so "H:mm:ss t" becomes "H:mm:ss".
    f.remove(u't');
    return f.trimmed();
}

QString formatValue(const Value& v, FieldKind kind, const QLocale& locale)
{
    if (v.isNull())
        return {};
    if (v.isInteger()) {
        // An integer in a date-time field is taken as seconds. The nested call gets a date-time
        // value, so it goes no deeper.
        if (engine::isDateTimeKind(kind))
            return formatValue(Value::dateTime(v.toInteger()), kind, locale);
        return QString::number(v.toInteger());
    }
    if (v.isReal()) {
        // Digits are not grouped: the text reads back as typed.
        QLocale plain = locale;
        plain.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3, with the
        // locale's decimal sign.
        return plain.toString(v.toReal(), 'g', 15);
    }
    if (v.isDateTime()) {
        const engine::CivilTime civil = engine::civilFromSeconds(v.toDateTime());
        const QTime time = timeOf(civil);
        if (kind == FieldKind::Time)
            return locale.toString(time, longTimeFormat(locale));
        QString text = locale.toString(dateOf(civil), shortDateFormat(locale));
        // Midnight is left out, so such a date-time shows as its date alone; parseText reads a
        // bare date back as midnight.
        if (kind != FieldKind::Date && time != QTime(0, 0))
            text += u' ' + locale.toString(time, longTimeFormat(locale));
        return text;
    }
    return QString::fromStdString(v.toText());
}

QString besideText(const Value& beside, FieldKind besideKind, const QLocale& locale)
{
    if (!engine::isDateTimeKind(besideKind) || !(beside.isDateTime() || beside.isInteger()))
        return formatValue(beside, besideKind, locale);
    // The same few dates come beside every lookup of a student's events, on
    // every switch: each day is written out once in a locale.
    thread_local QLocale cachedLocale;
    thread_local QHash<qint64, QString> days;
    // The cache is keyed by day only, so texts written in another locale have to go.
    if (!(locale == cachedLocale)) {
        days.clear();
        cachedLocale = locale;
    }
    const std::int64_t seconds = beside.isDateTime() ? beside.toDateTime() : beside.toInteger();
    // Rounds down, where plain division rounds toward zero: second -1 gives (-1 - 86399) / 86400 =
    // -1, the day before. Otherwise the days on both sides of second zero would share key 0 and
    // one text.
    const qint64 day = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    if (const auto it = days.constFind(day); it != days.cend())
        return *it;
    if (days.size() >= 4096)
        days.clear();
    return *days.insert(day, formatValue(Value::dateTime(seconds), FieldKind::Date, locale));
}

QString lookupText(const QString& shown, const Value& beside, FieldKind besideKind,
                   const QLocale& locale)
{
    const QString text = besideText(beside, besideKind, locale);
    // The join appears only between two non-empty parts; a null beside value leaves `shown` as it
    // is.
    if (text.isEmpty())
        return shown;
    if (shown.isEmpty())
        return text;
    return shown + QString::fromUtf8(kLookupJoin) + text;
}

Value parseText(const QString& text, FieldKind kind, const QLocale& locale)
{
    // Text is kept as typed, outer spaces included, and empty text stays text. The kinds below
    // trim first, and blank input becomes null.
    if (engine::isTextKind(kind) || kind == FieldKind::Unknown || kind == FieldKind::Blob)
        return Value::text(text);
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    if (engine::isIntegerKind(kind)) {
        bool ok = false;
        const qlonglong n = locale.toLongLong(t, &ok);
        if (ok)
            return Value::integer(n);
        const qlonglong c = t.toLongLong(&ok);
        if (ok)
            return Value::integer(c);
        throw engine::EngineError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
    if (kind == FieldKind::Float || kind == FieldKind::Currency) {
        bool ok = false;
        // The locale's reading wins and the C form is the fallback. In a German locale "1234,56"
        // is read here, "1234.56" by the second try, and "1.234" here as 1234.
        double d = locale.toDouble(t, &ok);
        if (!ok)
            d = t.toDouble(&ok);
        if (ok)
            return Value::real(d);
        throw engine::EngineError(
            QStringLiteral("'%1' is not a valid floating point value").arg(text));
    }
    // Date-times: the locale's own forms first, then a few unambiguous ones.
    const QString date = shortDateFormat(locale);
    const QString shortYear = twoDigitYearFormat(date);
    const QString longTime = longTimeFormat(locale);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    // Order matters: the first form that fits the whole text decides.
    const QString formats[] = {
        date + u' ' + longTime,
        date + u' ' + shortTime,
        date,
        shortYear + u' ' + longTime,
        shortYear + u' ' + shortTime,
        shortYear,
        QStringLiteral("dd.MM.yyyy HH:mm:ss"),
        QStringLiteral("dd.MM.yyyy HH:mm"),
        QStringLiteral("dd.MM.yyyy"),
        QStringLiteral("dd.MM.yy HH:mm:ss"),
        QStringLiteral("dd.MM.yy HH:mm"),
        QStringLiteral("dd.MM.yy"),
        QStringLiteral("yyyy-MM-dd HH:mm:ss"),
        QStringLiteral("yyyy-MM-dd HH:mm"),
        QStringLiteral("yyyy-MM-dd"),
    };
    for (const QString& f : formats) {
        QDateTime dt = locale.toDateTime(t, f);
        if (!dt.isValid())
            continue;
        if (!f.contains(QStringLiteral("yyyy"))) {
            // A two-digit year is the one nearest to this year: from fifty
            // years back to forty-nine ahead.
            const QDate d = dt.date();
            const QDate full(centuryWindowYear(d.year() % 100, QDate::currentDate().year()),
                             d.month(), d.day());
            // Checked again because the century may have changed, and 29 February exists only in
            // leap years.
            if (!full.isValid())
                continue;
            dt = QDateTime(full, dt.time());
        }
        return Value::dateTime(fromQDateTime(dt));
    }
    // A time typed without a day fits none of the forms above. It is put on one fixed day, which
    // formatValue does not show for a Time field.
    if (kind == FieldKind::Time) {
        for (const QString& f : {longTime, shortTime}) {
            const QTime tm = locale.toTime(t, f);
            if (tm.isValid())
                return Value::dateTime(fromQDateTime(QDateTime(QDate(1899, 12, 30), tm)));
        }
    }
    throw engine::EngineError(QStringLiteral("'%1' is not a valid date and time").arg(text));
}

Value coerceValue(const Value& v, FieldKind kind)
{
    if (v.isNull())
        return v;
    switch (engine::storageOf(kind)) {
    case engine::Storage::Integer:
        if (v.isInteger())
            return v;
        // The fraction is cut toward zero, 2.9 to 2 and -2.9 to -2. The real must already fit 64
        // bits, which Field::setValue checks.
        if (v.isReal())
            return Value::integer(qint64(v.toReal()));
        break;
    case engine::Storage::Float:
        if (v.isReal())
            return v;
        if (v.isInteger())
            return Value::real(double(v.toInteger()));
        break;
    case engine::Storage::DateTime:
        if (v.isDateTime())
            return v;
        break;
    case engine::Storage::Text:
        if (v.isText())
            return v;
        return Value::text(formatValue(v, kind));
    }
    if (v.isText())
        return parseText(QString::fromStdString(v.toText()), kind);
    return Value::text(formatValue(v, kind));
}

int visibleLength(QStringView text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    int count = 0;
    // Counts the characters a reader sees: a letter with a combining accent is one. The end of the
    // text is a boundary too, so "ab" stops at 1 and 2, then -1 ends the loop with 2.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace data
