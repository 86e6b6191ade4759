#include "History.h"

#include "ColumnCaptions.h"
#include "Connection.h"
#include "DatabaseFormat.h"
#include "DateTimeCodec.h"
#include "EngineError.h"
#include "FieldText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <algorithm>
#include <map>
#include <utility>

namespace data {

namespace {

using engine::ResultSet;
using engine::Value;
using Action = HistoryEntry::Action;

constexpr const char* kStoredTime = "yyyy-MM-dd HH:mm:ss.zzz";
constexpr const char* kEntryColumns =
    "SELECT ID, Changed_at, Table_name, Row_ID, Student_ID, Action, Old_values, New_values "
    "FROM History";

// An entry as the file holds it.
struct Stored
{
    qint64 id = 0;
    QString changedAt;
    QString table;
    qint64 rowId = 0;
    qint64 studentId = 0;
    Action action = Action::Update;
    QJsonObject before, after;
};

QString textAt(const ResultSet& rs, int column, std::size_t row)
{
    const std::string_view text = rs.cells[std::size_t(column)].text(row);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

qint64 integerAt(const ResultSet& rs, int column, std::size_t row)
{
    const Value v = rs.cells[std::size_t(column)].value(row);
    return v.isInteger() ? v.toInteger() : 0;
}

QJsonObject objectAt(const ResultSet& rs, int column, std::size_t row)
{
    if (rs.cells[std::size_t(column)].isNull(row))
        return {};
    return QJsonDocument::fromJson(textAt(rs, column, row).toUtf8()).object();
}

std::vector<Stored> storedEntries(const ResultSet& rs)
{
    std::vector<Stored> entries;
    for (std::size_t row = 0; row < rs.rowCount; ++row) {
        Stored e;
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

// A recorded value as the engine binds it: JSON keeps a value's type, so the
// value put back is stored as it was.
Value valueOf(const QJsonValue& json)
{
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

// The kind the engine compares a column's stored value as, for a value of
// this type.
engine::FieldKind kindOf(const Value& v)
{
    if (v.isInteger())
        return engine::FieldKind::LargeInt;
    if (v.isReal())
        return engine::FieldKind::Float;
    return engine::FieldKind::WideString;
}

// What each table's row is called, and the gender its actions' words take.
enum class Gender
{
    He,
    She,
    It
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
};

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
    static const char* const kWords[3][3] = {
        {"добавлен", "добавлена", "добавлено"},
        {"изменён", "изменена", "изменено"},
        {"удалён", "удалена", "удалено"},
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
class Words
{
public:
    explicit Words(engine::Connection& conn) : m_conn(conn) {}

    HistoryEntry entry(const Stored& e)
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
        for (const QString& column : columns(e.table)) {
            if (column.compare(u"ID", Qt::CaseInsensitive) == 0)
                continue;
            const QJsonValue before = e.before.value(column);
            const QJsonValue after = e.after.value(column);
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
    QString what(const Stored& e)
    {
        const TableWords* words = wordsFor(e.table);
        const QString noun = QString::fromUtf8(words ? words->noun : "Запись");
        const QJsonObject row = rowAfter(e);
        const auto text = [&row](const char* column) {
            return row.value(QLatin1String(column)).toVariant().toString().trimmed();
        };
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
        const auto orKey = [&key](const QString& name) { return name.isEmpty() ? key : name; };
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
            return ofStudent(noun + u' ' +
                             quoted(lookupText(QStringLiteral("ID_event"),
                                               row.value(QStringLiteral("ID_event")))));
        if (table == u"Sections" || table == u"Event")
            return noun + u' ' + quoted(orKey(text("Title")));
        if (table == u"Legal_representative")
            return noun + u' ' + quoted(orKey(text("Name_statutes")));
        if (table == u"Statutes_of_the_event")
            return noun + u' ' + quoted(orKey(text("Statutes")));
        return noun + u' ' + e.table + u' ' + key;
    }

private:
    // The row's columns in the file's order.
    const QStringList& columns(const QString& table)
    {
        auto found = m_columns.find(table);
        if (found == m_columns.end()) {
            QStringList names;
            const ResultSet rs = m_conn.describe(
                QStringLiteral("SELECT * FROM %1").arg(engine::quoteIdentifier(table)));
            for (const engine::ColumnInfo& c : rs.columns)
                names << c.name;
            found = m_columns.emplace(table, names).first;
        }
        return found->second;
    }

    // The row as the file holds it now, or an empty object when it is gone.
    QJsonObject currentRow(const QString& table, qint64 id)
    {
        const auto key = std::make_pair(table, id);
        auto found = m_rows.find(key);
        if (found != m_rows.end())
            return found->second;
        QJsonObject row;
        const ResultSet rs = m_conn.runQuery(
            QStringLiteral("SELECT * FROM %1 WHERE ID = ?").arg(engine::quoteIdentifier(table)),
            {Value::integer(id)});
        if (rs.rowCount > 0) {
            for (std::size_t c = 0; c < rs.columns.size(); ++c) {
                const Value v = rs.cells[c].value(0);
                if (v.isInteger())
                    row.insert(rs.columns[c].name, qint64(v.toInteger()));
                else if (v.isReal())
                    row.insert(rs.columns[c].name, v.toReal());
                else if (v.isText())
                    row.insert(rs.columns[c].name, QString::fromStdString(v.toText()));
                else if (v.isDateTime())
                    row.insert(
                        rs.columns[c].name,
                        QString::fromStdString(engine::formatStoredDateTime(v.toDateTime())));
                else
                    row.insert(rs.columns[c].name, QJsonValue::Null);
            }
        }
        m_rows.emplace(key, row);
        return row;
    }

    // The row as it is now or, deleted, as it was when its student's
    // deletion took it (found through the entries' index by student).
    QJsonObject knownRow(const QString& table, qint64 id, qint64 studentId)
    {
        QJsonObject row = currentRow(table, id);
        if (!row.isEmpty() || studentId == 0)
            return row;
        const ResultSet rs = m_conn.runQuery(
            QStringLiteral("SELECT Old_values FROM History WHERE Student_ID = ? AND Table_name = ? "
                           "AND Row_ID = ? AND Action = 'delete' ORDER BY ID DESC LIMIT 1"),
            {Value::integer(studentId), Value::text(table), Value::integer(id)});
        if (rs.rowCount > 0)
            row = objectAt(rs, 0, 0);
        m_rows[std::make_pair(table, id)] = row;
        return row;
    }

    QJsonObject rowAfter(const Stored& e)
    {
        if (e.action == Action::Insert)
            return e.after;
        if (e.action == Action::Delete)
            return e.before;
        QJsonObject row = knownRow(e.table, e.rowId, e.studentId);
        for (auto it = e.after.begin(); it != e.after.end(); ++it)
            row.insert(it.key(), it.value());
        return row;
    }

    QString studentName(qint64 id)
    {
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
    QString lookupText(const QString& column, const QJsonValue& code)
    {
        if (code.isNull() || code.isUndefined())
            return {};
        const qint64 id = code.toInteger();
        if (column.compare(u"ID_stud", Qt::CaseInsensitive) == 0)
            return studentName(id);
        for (const LookupColumn& lookup : kLookups) {
            if (column.compare(QLatin1String(lookup.column), Qt::CaseInsensitive) != 0)
                continue;
            const QString shown = currentRow(QString::fromLatin1(lookup.table), id)
                                      .value(QLatin1String(lookup.shown))
                                      .toString();
            return shown.isEmpty() ? QStringLiteral("№%1").arg(id) : shown;
        }
        return code.toVariant().toString();
    }

    QString valueText(const QString& table, const QString& column, const QJsonValue& value)
    {
        if (value.isNull() || value.isUndefined())
            return {};
        if (column.startsWith(u"ID_", Qt::CaseInsensitive))
            return lookupText(column, value);
        if (value.isString() && table == u"Event" && column == u"Date") {
            if (const auto seconds = engine::parseStoredDateTime(value.toString().toStdString()))
                return formatValue(Value::dateTime(*seconds), engine::FieldKind::DateTime);
        }
        if (value.isDouble()) {
            const Value v = valueOf(value);
            return formatValue(v, v.isInteger() ? engine::FieldKind::LargeInt
                                                : engine::FieldKind::Float);
        }
        return value.toVariant().toString();
    }

    engine::Connection& m_conn;
    std::map<QString, QStringList> m_columns;
    std::map<std::pair<QString, qint64>, QJsonObject> m_rows;
};

} // namespace

History::History(engine::Connection& connection) : m_conn(connection)
{
}

bool History::isKept() const
{
    return m_conn.schemaVersion() >= 2;
}

namespace {

void requireKept(const engine::Connection& conn)
{
    if (conn.schemaVersion() < 2)
        throw engine::EngineError(
            QStringLiteral("The file '%1' is of version %2 and keeps no history of changes: the "
                           "history of changes is off")
                .arg(conn.fileName())
                .arg(conn.schemaVersion()));
}

std::optional<Stored> storedEntry(engine::Connection& conn, qint64 id)
{
    std::vector<Stored> found = storedEntries(
        conn.runQuery(QString::fromLatin1(kEntryColumns) + QStringLiteral(" WHERE ID = ?"),
                      {Value::integer(id)}));
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

Stored existingEntry(engine::Connection& conn, qint64 id)
{
    std::optional<Stored> e = storedEntry(conn, id);
    if (!e)
        throw engine::EngineError(
            QStringLiteral("Этой записи истории изменений больше нет: она удалена как устаревшая"));
    return std::move(*e);
}

// The entries one undo puts back: for a deletion that took a student, the
// student and everything deleted with him, the student first; else the entry
// alone.
std::vector<Stored> undoneTogether(engine::Connection& conn, const Stored& e)
{
    if (e.action != Action::Delete || e.studentId == 0)
        return {e};
    std::vector<Stored> group = storedEntries(conn.runQuery(
        QString::fromLatin1(kEntryColumns) +
            QStringLiteral(" WHERE Student_ID = ? AND Changed_at = ? AND Action = 'delete' "
                           "ORDER BY ID"),
        {Value::integer(e.studentId), Value::text(e.changedAt)}));
    const auto student = std::find_if(group.begin(), group.end(), [&e](const Stored& g) {
        return g.table == u"Student" && g.rowId == e.studentId;
    });
    if (student == group.end())
        return {e};
    std::rotate(group.begin(), student, student + 1);
    return group;
}

// The first entry after `e` that stands in the way of undoing it.
std::optional<Stored> blockerOf(engine::Connection& conn, const Stored& e)
{
    const QString head = QString::fromLatin1(kEntryColumns);
    ResultSet rs;
    if (e.action == Action::Insert && e.table == u"Student") {
        rs = conn.runQuery(head + QStringLiteral(" WHERE Student_ID = ? AND ID > ? ORDER BY ID "
                                                 "LIMIT 1"),
                           {Value::integer(e.rowId), Value::integer(e.id)});
    } else if (e.action == Action::Update) {
        rs = conn.runQuery(
            head + QStringLiteral(
                       " WHERE ID > ? AND Table_name = ? AND Row_ID = ? AND (Action <> 'update' "
                       "OR EXISTS (SELECT 1 FROM json_each(New_values) AS later "
                       "WHERE later.key IN (SELECT key FROM json_each(?)))) ORDER BY ID LIMIT 1"),
            {Value::integer(e.id), Value::text(e.table), Value::integer(e.rowId),
             Value::text(
                 QString::fromUtf8(QJsonDocument(e.after).toJson(QJsonDocument::Compact)))});
    } else {
        rs = conn.runQuery(head + QStringLiteral(" WHERE ID > ? AND Table_name = ? AND Row_ID = ? "
                                                 "ORDER BY ID LIMIT 1"),
                           {Value::integer(e.id), Value::text(e.table), Value::integer(e.rowId)});
    }
    std::vector<Stored> found = storedEntries(rs);
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

QString refusalFor(engine::Connection& conn, const std::vector<Stored>& undone)
{
    std::optional<Stored> first;
    for (const Stored& e : undone) {
        std::optional<Stored> blocker = blockerOf(conn, e);
        if (blocker && (!first || blocker->id < first->id))
            first = std::move(blocker);
    }
    if (!first)
        return {};
    Words words(conn);
    const HistoryEntry later = words.entry(*first);
    return QStringLiteral("Это изменение нельзя отменить: после него, %1, %2 — %3. Сначала "
                          "отмените то изменение")
        .arg(later.changedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), later.what,
             later.actionText);
}

// The columns and values of a recorded row.
void rowValues(const QJsonObject& row, std::vector<QString>& columns, std::vector<Value>& values)
{
    for (auto it = row.begin(); it != row.end(); ++it) {
        columns.push_back(it.key());
        values.push_back(valueOf(it.value()));
    }
}

} // namespace

std::vector<HistoryEntry> History::read(const HistoryFilter& filter, qint64 before, int limit)
{
    requireKept(m_conn);
    QStringList where;
    std::vector<Value> parameters;
    if (filter.student != 0) {
        where << QStringLiteral("Student_ID = ?");
        parameters.push_back(Value::integer(filter.student));
    }
    if (before > 0) {
        where << QStringLiteral("ID < ?");
        parameters.push_back(Value::integer(before));
    }
    if (filter.from.isValid()) {
        where << QStringLiteral("Changed_at >= ?");
        parameters.push_back(Value::text(filter.from.toString(Qt::ISODate)));
    }
    if (filter.to.isValid()) {
        where << QStringLiteral("Changed_at < ?");
        parameters.push_back(Value::text(filter.to.addDays(1).toString(Qt::ISODate)));
    }
    QString sql = QString::fromLatin1(kEntryColumns);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY ID DESC LIMIT %1").arg(std::max(limit, 1));

    std::vector<HistoryEntry> entries;
    m_conn.readTogether([&] {
        const std::vector<Stored> stored = storedEntries(m_conn.runQuery(sql, parameters));
        Words words(m_conn);
        for (const Stored& e : stored)
            entries.push_back(words.entry(e));
    });
    return entries;
}

QString History::undoRefusal(qint64 id)
{
    requireKept(m_conn);
    QString refusal;
    m_conn.readTogether([&] {
        const Stored e = existingEntry(m_conn, id);
        refusal = refusalFor(m_conn, undoneTogether(m_conn, e));
    });
    return refusal;
}

void History::undo(qint64 id)
{
    requireKept(m_conn);
    m_conn.transaction([&] {
        const Stored e = existingEntry(m_conn, id);
        const std::vector<Stored> undone = undoneTogether(m_conn, e);
        if (const QString refusal = refusalFor(m_conn, undone); !refusal.isEmpty())
            throw engine::EngineError(refusal);
        for (const Stored& u : undone) {
            switch (u.action) {
            case Action::Insert:
                m_conn.deleteRow(u.table, QStringLiteral("ID"), u.rowId);
                break;
            case Action::Delete: {
                std::vector<QString> columns;
                std::vector<Value> values;
                rowValues(u.before, columns, values);
                m_conn.insertRow(u.table, columns, values);
                break;
            }
            case Action::Update: {
                // The row must still hold what the change wrote: the check
                // compares it, as any write of a row read before.
                std::vector<engine::ColumnChange> changes;
                for (auto it = u.before.begin(); it != u.before.end(); ++it) {
                    const Value now = valueOf(u.after.value(it.key()));
                    changes.push_back({it.key(), kindOf(now), now, valueOf(it.value())});
                }
                m_conn.updateRow(u.table, QStringLiteral("ID"), u.rowId, changes);
                break;
            }
            }
        }
    });
}

QDateTime History::pruningCut(const QDate& today, int schoolYears)
{
    const int current = today.month() >= 9 ? today.year() : today.year() - 1;
    return QDateTime(QDate(current - (std::max(schoolYears, 1) - 1), 9, 1), QTime(0, 0));
}

bool History::prune(const QDateTime& cut)
{
    if (!isKept() || m_conn.isReadOnly())
        return false;
    const QString cutText = cut.toString(QString::fromLatin1(kStoredTime));
    // The oldest entry comes first by key: no scan finds it.
    const ResultSet oldest =
        m_conn.runQuery(QStringLiteral("SELECT Changed_at FROM History ORDER BY ID LIMIT 1"));
    if (oldest.rowCount == 0 || textAt(oldest, 0, 0) >= cutText)
        return false;
    const ResultSet kept = m_conn.runQuery(
        QStringLiteral("SELECT ID FROM History WHERE Changed_at >= ? ORDER BY ID LIMIT 1"),
        {Value::text(cutText)});
    m_conn.execute(
        kept.rowCount == 0
            ? QStringLiteral("DELETE FROM History")
            : QStringLiteral("DELETE FROM History WHERE ID < %1").arg(integerAt(kept, 0, 0)));
    return true;
}

namespace {

constexpr const char* kSettingsKey = "history/schoolYears";

// The user's configuration, where a desktop program keeps it.
QSettings configuration()
{
    return QSettings(QStringLiteral("velmora"), QStringLiteral("velmora"));
}

} // namespace

int History::keptSchoolYears()
{
    bool ok = false;
    const int years =
        configuration().value(QLatin1String(kSettingsKey), kDefaultSchoolYears).toInt(&ok);
    return ok && years >= 1 && years <= kMostSchoolYears ? years : kDefaultSchoolYears;
}

void History::setKeptSchoolYears(int years)
{
    QSettings settings = configuration();
    settings.setValue(QLatin1String(kSettingsKey), std::clamp(years, 1, kMostSchoolYears));
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw engine::EngineError(
            QStringLiteral("The period the history of changes is kept for could not be saved "
                           "in '%1'; it stays as it was")
                .arg(settings.fileName()));
}

} // namespace data
