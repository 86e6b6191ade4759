/*
 * Turns raw History rows into entries a user can read. storedEntries() unpacks a result set into
 * StoredEntry values, and HistoryWords::entry() words one of them: a title for the row, a verb
 * that agrees with its noun, and the texts of its fields before and after. Titles and lookups need
 * other rows, which come from the file as it is now or, for a row deleted along with its student,
 * from the recorded deletion. A HistoryWords object remembers the columns and rows it has read, so
 * it suits one batch of entries and goes stale once the file changes.
 */
#include "HistoryWords.h"

#include "ColumnCaptions.h"
#include "Connection.h"
#include "DateTimeCodec.h"
#include "FieldText.h"

#include <QJsonDocument>

#include <utility>

namespace data {

using engine::ResultSet;
using engine::Value;
using Action = HistoryEntry::Action;

namespace {

QString textAt(const ResultSet& rs, int column, std::size_t row)
{
    const std::string_view text = rs.cells[std::size_t(column)].text(row);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

qint64 integerAt(const ResultSet& rs, int column, std::size_t row)
{
    const Value v = rs.cells[std::size_t(column)].value(row);
    // NULL or a value of another type reads as 0, which for the student's key means that the row
    // belongs to none.
    return v.isInteger() ? v.toInteger() : 0;
}

QJsonObject objectAt(const ResultSet& rs, int column, std::size_t row)
{
    // A missing column and text that is not a JSON object both give an empty object, so callers
    // see no recorded columns and no error.
    if (rs.cells[std::size_t(column)].isNull(row))
        return {};
    return QJsonDocument::fromJson(textAt(rs, column, row).toUtf8()).object();
}

} // namespace

// Columns are taken by position, 0 to 7, so the query must select them in the order of
// kEntryColumns. An action other than insert or delete counts as an update.
std::vector<StoredEntry> storedEntries(const ResultSet& rs)
{
    std::vector<StoredEntry> entries;
    for (std::size_t row = 0; row < rs.rowCount; ++row) {
        StoredEntry e;
        e.id = integerAt(rs, 0, row);
        e.changedAt = textAt(rs, 1, row);
        e.table = textAt(rs, 2, row);
        e.rowId = integerAt(rs, 3, row);
        e.studentId = integerAt(rs, 4, row);
        const QString action = textAt(rs, 5, row);
        e.action = action == u"insert"   ? Action::Insert
                   : action == u"delete" ? Action::Delete
                                         : Action::Update;
        e.before = objectAt(rs, 6, row);
        e.after = objectAt(rs, 7, row);
        entries.push_back(std::move(e));
    }
    return entries;
}

Value recordedValue(const QJsonValue& json)
{
    // JSON has one type for numbers; the variant tells integers from reals. Null, an undefined
    // value and anything else without a case below become a missing value.
    const QVariant v = json.toVariant();
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return Value::integer(v.toLongLong());
    case QMetaType::Double:
        return Value::real(v.toDouble());
    case QMetaType::QString:
        return Value::text(v.toString());
    default:
        return {};
    }
}

namespace {

// What each table's row is called, and the gender its actions' words take.
enum class Gender
{
    // The order matters: actionText() uses these as column indexes into its table of words.
    He,
    She,
    It,
    They // a noun that has no singular
};

struct TableWords
{
    const char* table;
    const char* noun; // UTF-8
    Gender gender;
};

constexpr TableWords kTableWords[] = {
    {"Student", "Студент", Gender::He},
    {"Parents", "Родитель", Gender::He},
    {"Sections", "Секция", Gender::She},
    {"Section_visits", "Посещение секции", Gender::It},
    {"Event", "Мероприятие", Gender::It},
    {"Activity", "Участие в мероприятии", Gender::It},
    {"Legal_representative", "Статус родителя", Gender::He},
    {"Statutes_of_the_event", "Статус мероприятия", Gender::He},
    {"Group_details", "Сведения о группе", Gender::They},
};

// Ignores case, and returns a pointer into the constant table, or null for a table that is not
// listed there.
const TableWords* wordsFor(const QString& table)
{
    for (const TableWords& w : kTableWords)
        if (table.compare(QLatin1String(w.table), Qt::CaseInsensitive) == 0)
            return &w;
    return nullptr;
}

QString actionText(const QString& table, Action action)
{
    // By action, then by gender.
    static const char* const kWords[3][4] = {
        {"добавлен", "добавлена", "добавлено", "добавлены"},
        {"изменён", "изменена", "изменено", "изменены"},
        {"удалён", "удалена", "удалено", "удалены"},
    };
    const TableWords* words = wordsFor(table);
    const int gender = int(words ? words->gender : Gender::It);
    const int verb = action == Action::Insert ? 0 : action == Action::Update ? 1 : 2;
    return QString::fromUtf8(kWords[verb][gender]);
}

// The tables a lookup column names a row of, and the column shown for it.
struct LookupColumn
{
    const char* column;
    const char* table;
    const char* shown;
};

// ID_stud is not listed because a student's name is made of two columns; lookupText() handles it
// first.
constexpr LookupColumn kLookups[] = {
    {"ID_legal", "Legal_representative", "Name_statutes"},
    {"ID_section", "Sections", "Title"},
    {"ID_event", "Event", "Title"},
    {"ID_statutes_of_the_event", "Statutes_of_the_event", "Statutes"},
};

QString quoted(const QString& text)
{
    return QStringLiteral("«%1»").arg(text);
}

// Puts entries into the user's words, reading the rows and lookups they
// need once per piece.
} // namespace

HistoryWords::HistoryWords(engine::Connection& conn) : m_conn(conn)
{
}

HistoryEntry HistoryWords::entry(const StoredEntry& e)
{
    HistoryEntry out;
    out.id = e.id;
    out.changedAt = QDateTime::fromString(e.changedAt, QString::fromLatin1(kStoredTime));
    out.table = e.table;
    out.rowId = e.rowId;
    out.studentId = e.studentId;
    out.action = e.action;
    out.what = what(e);
    out.actionText = actionText(e.table, e.action);
    // Walks the table's columns and not the recorded object, as QJsonObject keeps its keys sorted
    // by name and would lose the table's order. A recorded column that the table does not have is
    // therefore left out.
    for (const QString& column : columns(e.table)) {
        if (column.compare(u"ID", Qt::CaseInsensitive) == 0)
            continue;
        const QJsonValue before = e.before.value(column);
        const QJsonValue after = e.after.value(column);
        // Undefined on both sides means that the change did not record this column; a null is a
        // recorded missing value and still counts for an update.
        if (before.isUndefined() && after.isUndefined())
            continue;
        // An insert or a deletion names the columns that held something.
        if (e.action == Action::Insert && after.isNull())
            continue;
        if (e.action == Action::Delete && before.isNull())
            continue;
        QString caption = columnCaption(e.table, column);
        if (caption.isEmpty())
            caption = column;
        out.fields.push_back(
            {caption, valueText(e.table, column, before), valueText(e.table, column, after)});
    }
    return out;
}

// "Студент Иванова Мария", as the row reads after the change (before a
// deletion).
QString HistoryWords::what(const StoredEntry& e)
{
    const TableWords* words = wordsFor(e.table);
    const QString noun = QString::fromUtf8(words ? words->noun : "Запись");
    const QJsonObject row = rowAfter(e);
    // Goes through a variant because QJsonValue::toString() gives an empty text for a number.
    const auto text = [&row](const char* column) {
        return row.value(QLatin1String(column)).toVariant().toString().trimmed();
    };
    // Puts a blank between the parts only when both are there, so a lone surname gets no trailing
    // blank.
    const auto joined = [](const QString& a, const QString& b) {
        return a.isEmpty() || b.isEmpty() ? a + b : a + u' ' + b;
    };
    const auto ofStudent = [&](const QString& head) {
        const QJsonValue student = row.value(QStringLiteral("ID_stud"));
        if (student.isNull() || student.isUndefined())
            return head;
        return QStringLiteral("%1 (студент %2)").arg(head, studentName(student.toInteger()));
    };
    const QString key = QStringLiteral("№%1").arg(e.rowId);
    // A row without a name is shown by its key: row 12 reads "№12".
    const auto orKey = [&key](const QString& name) { return name.isEmpty() ? key : name; };
    // Takes the spelling from kTableWords, since wordsFor() ignores case while the comparisons
    // below do not.
    const QString table = words ? QString::fromLatin1(words->table) : e.table;
    if (table == u"Student")
        return noun + u' ' + orKey(joined(text("Surnames"), text("NameST")));
    if (table == u"Parents")
        return ofStudent(noun + u' ' + orKey(joined(text("SurnameP"), text("NameP"))));
    if (table == u"Section_visits")
        return ofStudent(noun + u' ' +
                         quoted(lookupText(QStringLiteral("ID_section"),
                                           row.value(QStringLiteral("ID_section")))));
    if (table == u"Activity")
        return ofStudent(
            noun + u' ' +
            quoted(lookupText(QStringLiteral("ID_event"), row.value(QStringLiteral("ID_event")))));
    if (table == u"Sections" || table == u"Event")
        return noun + u' ' + quoted(orKey(text("Title")));
    if (table == u"Legal_representative")
        return noun + u' ' + quoted(orKey(text("Name_statutes")));
    if (table == u"Statutes_of_the_event")
        return noun + u' ' + quoted(orKey(text("Statutes")));
    if (table == u"Group_details")
        return noun; // the file's one group
    return noun + u' ' + e.table + u' ' + key;
}

// The row's columns in the file's order.
const QStringList& HistoryWords::columns(const QString& table)
{
    auto found = m_columns.find(table);
    // The file is asked once for each table. entry() walks the returned list by reference while it
    // words the values; that fills m_rows but leaves m_columns alone.
    if (found == m_columns.end()) {
        QStringList names;
        const ResultSet rs =
            m_conn.describe(QStringLiteral("SELECT * FROM %1").arg(engine::quoteIdentifier(table)));
        for (const engine::ColumnInfo& c : rs.columns)
            names << c.name;
        found = m_columns.emplace(table, names).first;
    }
    return found->second;
}

// The row as the file holds it now, or an empty object when it is gone.
QJsonObject HistoryWords::currentRow(const QString& table, qint64 id)
{
    // The table's name is part of the key as it is spelled, so another spelling of the same table
    // is read and kept separately.
    const auto key = std::make_pair(table, id);
    auto found = m_rows.find(key);
    if (found != m_rows.end())
        return found->second;
    QJsonObject row;
    const ResultSet rs = m_conn.runQuery(
        QStringLiteral("SELECT * FROM %1 WHERE ID = ?").arg(engine::quoteIdentifier(table)),
        {Value::integer(id)});
    if (rs.rowCount > 0) {
        // Values take the form recorded entries have: date-times go back to their stored text,
        // which valueText() can parse. Nulls are inserted too, so an existing row never looks
        // empty, the sign of a missing one.
        for (std::size_t c = 0; c < rs.columns.size(); ++c) {
            const Value v = rs.cells[c].value(0);
            if (v.isInteger())
                row.insert(rs.columns[c].name, qint64(v.toInteger()));
            else if (v.isReal())
                row.insert(rs.columns[c].name, v.toReal());
            else if (v.isText())
                row.insert(rs.columns[c].name, QString::fromStdString(v.toText()));
            else if (v.isDateTime())
                row.insert(rs.columns[c].name,
                           QString::fromStdString(engine::formatStoredDateTime(v.toDateTime())));
            else
                row.insert(rs.columns[c].name, QJsonValue::Null);
        }
    }
    // A missing row is remembered as an empty object, which spares asking the table for it again.
    m_rows.emplace(key, row);
    return row;
}

// The row as it is now or, deleted, as it was when its student's
// deletion took it (found through the entries' index by student).
QJsonObject HistoryWords::knownRow(const QString& table, qint64 id, qint64 studentId)
{
    QJsonObject row = currentRow(table, id);
    // Recorded deletions are searched by student, so without one a missing row stays empty.
    if (!row.isEmpty() || studentId == 0)
        return row;
    // The newest deletion wins if the row was deleted, restored and deleted again.
    const ResultSet rs = m_conn.runQuery(
        QStringLiteral("SELECT Old_values FROM History WHERE Student_ID = ? AND Table_name = ? "
                       "AND Row_ID = ? AND Action = 'delete' ORDER BY ID DESC LIMIT 1"),
        {Value::integer(studentId), Value::text(table), Value::integer(id)});
    if (rs.rowCount > 0)
        row = objectAt(rs, 0, 0);
    // Assigns, because currentRow() has already stored an empty object under this key and
    // emplace() would leave that in place. From here on currentRow() returns the recorded values
    // for this row as well.
    m_rows[std::make_pair(table, id)] = row;
    return row;
}

QJsonObject HistoryWords::rowAfter(const StoredEntry& e)
{
    if (e.action == Action::Insert)
        return e.after;
    if (e.action == Action::Delete)
        return e.before;
    // An update records only some of the columns, so the rest come from the row as known now and
    // the recorded ones are laid over it. If NameP was changed and SurnameP changed later, the
    // title shows the name this entry wrote beside today's surname.
    QJsonObject row = knownRow(e.table, e.rowId, e.studentId);
    for (auto it = e.after.begin(); it != e.after.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

QString HistoryWords::studentName(qint64 id)
{
    // The id is passed twice because a student's own entries carry his key as both Row_ID and
    // Student_ID; this lets a deleted student still be found by name.
    const QJsonObject row = knownRow(QStringLiteral("Student"), id, id);
    QStringList parts;
    for (const char* column : {"Surnames", "NameST"}) {
        const QString part = row.value(QLatin1String(column)).toString().trimmed();
        if (!part.isEmpty())
            parts << part;
    }
    return parts.isEmpty() ? QStringLiteral("№%1").arg(id) : parts.join(u' ');
}

// What a lookup column's code stands for, or the code itself when its
// row is gone.
QString HistoryWords::lookupText(const QString& column, const QJsonValue& code)
{
    // Inside the class this method hides the function of the same name from FieldText.h. A missing
    // code gives the empty text, not "№0".
    if (code.isNull() || code.isUndefined())
        return {};
    const qint64 id = code.toInteger();
    if (column.compare(u"ID_stud", Qt::CaseInsensitive) == 0)
        return studentName(id);
    for (const LookupColumn& lookup : kLookups) {
        if (column.compare(QLatin1String(lookup.column), Qt::CaseInsensitive) != 0)
            continue;
        // Uses only the row as it is now, without a search of recorded deletions: a section that
        // was deleted reads as "№5" for code 5.
        const QString shown = currentRow(QString::fromLatin1(lookup.table), id)
                                  .value(QLatin1String(lookup.shown))
                                  .toString();
        return shown.isEmpty() ? QStringLiteral("№%1").arg(id) : shown;
    }
    // A column that starts with ID_ but has no lookup shows its code unchanged.
    return code.toVariant().toString();
}

QString HistoryWords::valueText(const QString& table, const QString& column,
                                const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return {};
    // Comes before the number case, because a code is a number too and would otherwise be shown as
    // one.
    if (column.startsWith(u"ID_", Qt::CaseInsensitive))
        return lookupText(column, value);
    // Dates are recorded as text, so only the table and column tell them apart. Text that does not
    // parse as a date falls through and is shown as recorded.
    if (value.isString() && table == u"Event" && column == u"Date") {
        if (const auto seconds = engine::parseStoredDateTime(value.toString().toStdString()))
            return formatValue(Value::dateTime(*seconds), engine::FieldKind::DateTime);
    }
    // isDouble() is true for integers as well; recordedValue() separates them, so that each is
    // formatted by its own kind.
    if (value.isDouble()) {
        const Value v = recordedValue(value);
        return formatValue(v,
                           v.isInteger() ? engine::FieldKind::LargeInt : engine::FieldKind::Float);
    }
    return value.toVariant().toString();
}

} // namespace data
