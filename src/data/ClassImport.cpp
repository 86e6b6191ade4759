/*
 * Turns a sheet into students and parents ready to be written, and writes the chosen ones in one
 * transaction. The constructor finds the header row, matchCaptions() gives each column a field,
 * and build() makes a checked row of each sheet row below the header; changing the header or a
 * field runs build() again. ImportFacts holds what the checks need from the database, read
 * beforehand, so only write() uses the connection. The user's choices are kept by sheet row and so
 * outlive a rebuild, except when the header changes. write() relies on these checks and cuts
 * overlong texts to their fields.
 */
#include "ClassImport.h"

#include "Connection.h"
#include "DatabaseConnection.h"
#include "EngineError.h"
#include "ParentColumns.h"
#include "StudentColumns.h"
#include "Value.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace data {

namespace {

// A ParentPart cast to a number indexes the values of a parent, the sizes in ImportFacts and the
// columns of the insert alike.
static_assert(engine::kParentColumns.size() == kStoredParentParts,
              "a parent's stored parts are the columns of Parents that hold him");

// Gives -1 for an unknown name. The constants below are used as array indexes without a test, so
// their names must be in kStudentColumns.
int studentColumnOf(const char* name)
{
    for (int i = 0; i < int(engine::kStudentColumns.size()); ++i)
        if (qstrcmp(engine::kStudentColumns[size_t(i)].name, name) == 0)
            return i;
    return -1;
}

const int kSurname = studentColumnOf("Surnames");
const int kName = studentColumnOf("NameST");
const int kMiddleName = studentColumnOf("Middle_nameS");
const int kEnrollment = studentColumnOf("Enrollment_date");

// The form the program shows dates in, and stores the enrollment date in.
const QString kDateForm = QStringLiteral("dd.MM.yyyy");

// The form names are compared in: " Семёнов " and "семенов" come out equal, and runs of spaces
// inside a name count as one.
QString folded(const QString& text)
{
    QString lower = text.simplified().toLower();
    lower.replace(u'ё', u'е');
    return lower;
}

// "Фамилия Имя Отчество": the first word the surname, the second the name,
// the rest the middle name ("Мамедов Эльчин Гасан оглы").
std::array<QString, 3> splitFullName(const QString& text)
{
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    std::array<QString, 3> parts;
    for (qsizetype i = 0; i < words.size(); ++i) {
        // In "Мамедов Эльчин Гасан оглы" the words from the third on are joined again as "Гасан
        // оглы". A single word gives a surname only, and the row is then marked as lacking a name.
        if (i < 2)
            parts[size_t(i)] = words[i];
        else
            parts[2] += (parts[2].isEmpty() ? QString() : QStringLiteral(" ")) + words[i];
    }
    return parts;
}

// A date as a school list writes it: a date cell, "01.09.2025", "1.9.25",
// "2025-09-01"; invalid when it reads as none of them.
QDate readDate(const SheetCell& cell, const QString& text)
{
    // A real date cell wins over its text, whose form depends on how the sheet shows it.
    if (cell.date.isValid())
        return cell.date;
    static const QRegularExpression dotted(
        QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{2}|\\d{4})$"));
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    if (const QRegularExpressionMatch m = dotted.match(text); m.hasMatch()) {
        int year = m.captured(3).toInt();
        // "1.9.25" gives 25 + 2000, that is 1 September 2025.
        if (m.capturedLength(3) == 2)
            year += 2000;
        // Text of the right shape but no real day, such as "31.02.2025", gives an invalid QDate,
        // which the caller reports like any unreadable text.
        return QDate(year, m.captured(2).toInt(), m.captured(1).toInt());
    }
    if (const QRegularExpressionMatch m = iso.match(text); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return {};
}

// These concern the student as a whole and belong to no column. They leave the decision to the
// user, and cellProblems() passes over them.
bool isRowProblem(ImportProblem problem)
{
    return problem == ImportProblem::InFile || problem == ImportProblem::TwiceInSheet;
}

// Thrown by `tell` in write() to leave the transaction's body when the user cancels, and caught in
// write() itself, so callers see it only as a result.
struct Cancelled
{
};

} // namespace

ImportFacts ImportFacts::read(engine::Connection& conn)
{
    ImportFacts facts;
    // The three queries run as one group, so that statuses, students and sizes belong together.
    conn.readTogether([&] {
        const engine::ResultSet statuses =
            conn.runQuery(QStringLiteral("SELECT ID, Name_statutes FROM Legal_representative"));
        // A row without a name could match no kind and is skipped. The names are trimmed because
        // build looks them up by the exact texts of kParentKinds.
        for (std::size_t r = 0; r < statuses.rowCount; ++r)
            if (!statuses.cells[1].isNull(r))
                facts.statuses.insert(
                    QString::fromStdString(std::string(statuses.cells[1].text(r))).trimmed(),
                    statuses.cells[0].integer(r));
        const engine::ResultSet students =
            conn.runQuery(QStringLiteral("SELECT ID, Surnames, NameST, Middle_nameS FROM Student"));
        const auto text = [&](int column, std::size_t r) {
            return QString::fromUtf8(students.cells[size_t(column)].text(r));
        };
        for (std::size_t r = 0; r < students.rowCount; ++r)
            facts.students.insert(nameKey(text(1, r), text(2, r), text(3, r)),
                                  students.cells[0].integer(r));
        QStringList columns;
        for (const engine::ParentColumn& column : engine::kParentColumns)
            columns << QString::fromLatin1(column.name);
        const engine::ResultSet parents = conn.describe(
            QStringLiteral("SELECT %1 FROM Parents").arg(columns.join(QStringLiteral(", "))));
        // The query names the columns in the order of kParentColumns, so result column `part`
        // describes the same part.
        for (int part = 0; part < kStoredParentParts; ++part)
            facts.parentSizes[size_t(part)] = parents.columns[size_t(part)].size;
    });
    return facts;
}

QString ImportFacts::nameKey(const QString& surname, const QString& name, const QString& middleName)
{
    // The separator keeps the names apart: surname "Ким Ира" without a name and surname "Ким" with
    // name "Ира" get different keys. The sheet's names must go through this same function to be
    // found among the file's.
    return folded(surname) + u'\x1f' + folded(name) + u'\x1f' + folded(middleName);
}

bool ImportRow::hasProblem(ImportProblem problem) const
{
    return std::any_of(problems.begin(), problems.end(),
                       [problem](const CellProblem& p) { return p.problem == problem; });
}

// An overlong text is no obstacle because write() cuts it, and a duplicate is the user's decision.
// Any other problem, such as a missing name, an unreadable date or an unknown status, bars the
// row. A row without problems passes too, since all_of is true of an empty list.
bool ImportRow::mayBeWritten() const
{
    return std::all_of(problems.begin(), problems.end(), [](const CellProblem& p) {
        return p.problem == ImportProblem::TooLong || isRowProblem(p.problem);
    });
}

ClassImport::ClassImport(Sheet sheet, ImportFacts facts)
    : m_sheet(std::move(sheet)), m_facts(std::move(facts))
{
    for (int r = 0; r < int(m_sheet.rows.size()); ++r) {
        int filled = 0, known = 0;
        for (const SheetCell& cell : m_sheet.rows[size_t(r)]) {
            if (cell.text.trimmed().isEmpty())
                continue;
            ++filled;
            if (fieldOfCaption(cell.text).kind != ColumnField::None)
                ++known;
        }
        // More than half of the filled cells must be known captions: of 10 filled cells 6 are
        // enough (12 > 10), 5 are not (10 > 10 fails). A title line above the table usually falls
        // short of this, and the first row that passes is taken.
        if (known > 0 && 2 * known > filled) {
            m_header = r;
            break;
        }
    }
    matchCaptions();
    build();
}

void ClassImport::setHeaderRow(int index)
{
    m_header = index;
    // The choices were made on rows read under another header, so they are dropped before the rows
    // are built anew.
    m_choices.clear();
    matchCaptions();
    build();
}

void ClassImport::matchCaptions()
{
    m_columns = 0;
    m_fields.clear();
    if (m_header < 0)
        return;
    // Measured from the header down: a data row may be wider than the header, and its extra
    // columns can still be given a field by hand. Rows above the header do not count.
    for (std::size_t r = size_t(m_header); r < m_sheet.rows.size(); ++r)
        m_columns = std::max(m_columns, int(m_sheet.rows[r].size()));
    m_fields.assign(size_t(m_columns), ColumnField());
    for (int c = 0; c < m_columns; ++c) {
        const ColumnField field = fieldOfCaption(caption(c));
        // Of two columns of one caption the first is taken.
        if (field.kind != ColumnField::None &&
            std::find(m_fields.begin(), m_fields.end(), field) == m_fields.end())
            m_fields[size_t(c)] = field;
    }
}

QString ClassImport::caption(int column) const
{
    if (m_header < 0)
        return {};
    const std::vector<SheetCell>& header = m_sheet.rows[size_t(m_header)];
    // The header row may be shorter than m_columns; a column beyond its end has an empty caption.
    return column < int(header.size()) ? header[size_t(column)].text.trimmed() : QString();
}

// Keeps the rule that a field is held by at most one column: the column that had it is left out
// instead. None is exempt, as many columns may be left out. Unlike setHeaderRow(), this keeps the
// user's choices. `column` must be below m_columns.
void ClassImport::setField(int column, const ColumnField& field)
{
    for (ColumnField& other : m_fields)
        if (field.kind != ColumnField::None && other == field)
            other = ColumnField();
    m_fields[size_t(column)] = field;
    build();
}

std::vector<ColumnField> ClassImport::fieldChoices()
{
    std::vector<ColumnField> choices{ColumnField(), ColumnField::fullName()};
    for (int i = 0; i < int(engine::kStudentColumns.size()); ++i)
        choices.push_back(ColumnField::studentColumn(i));
    // Two parents of a kind are offered for choosing by hand; a caption may carry a higher number,
    // which matchCaptions() accepts as well.
    for (int k = 0; k < int(kParentKinds.size()); ++k)
        for (int number = 1; number <= 2; ++number)
            for (ParentPart part :
                 {ParentPart::FullName, ParentPart::Surname, ParentPart::Name,
                  ParentPart::MiddleName, ParentPart::Phone, ParentPart::Information})
                choices.push_back(ColumnField::parentPart(k, part, number));
    return choices;
}

// Recomputes everything derived from the header and the fields: the stored columns, the rows and
// which of them are chosen. m_rows and m_chosen run in parallel, one entry a row, and must be
// filled together.
void ClassImport::build()
{
    std::vector<ParentGroup> groups;
    for (const ColumnField& field : m_fields) {
        const ParentGroup group{field.parent, field.number};
        if (field.kind == ColumnField::Parent &&
            std::find(groups.begin(), groups.end(), group) == groups.end())
            groups.push_back(group);
    }
    // Sorted by kind and number, the groups stand in the table in one order whatever the order of
    // the sheet's columns.
    std::sort(groups.begin(), groups.end(), [](const ParentGroup& a, const ParentGroup& b) {
        return std::pair(a.parent, a.number) < std::pair(b.parent, b.number);
    });
    m_stored = classColumns(groups);

    // Cleared before the test for a header, so that without one no rows of an earlier build
    // remain.
    m_rows.clear();
    m_chosen.clear();
    if (m_header < 0)
        return;
    QHash<QString, int> seen; // a student's names: his first row in the sheet
    for (int r = m_header + 1; r < int(m_sheet.rows.size()); ++r) {
        ImportRow row = buildRow(r);
        // Sheet rows are numbered from 1; 0 is how buildRow() says that the row is empty.
        if (row.sheetRow == 0)
            continue;
        const QString& surname = row.student[size_t(kSurname)];
        const QString& name = row.student[size_t(kName)];
        // A row lacking either name is not compared: it is marked for that already and cannot be
        // written. The middle name may be empty and is part of the key even so.
        if (!surname.isEmpty() && !name.isEmpty()) {
            const QString key =
                ImportFacts::nameKey(surname, name, row.student[size_t(kMiddleName)]);
            if (const auto it = m_facts.students.constFind(key); it != m_facts.students.cend()) {
                row.inFile = *it;
                row.problems.push_back({ImportProblem::InFile, ColumnField(), -1,
                                        QStringLiteral("Ученик уже есть в файле")});
            }
            // Only the first row of a student is remembered: if rows 5, 8 and 9 agree, both 8 and
            // 9 point to row 5.
            if (const auto it = seen.constFind(key); it != seen.cend()) {
                row.sameAs = *it;
                row.problems.push_back({ImportProblem::TwiceInSheet, ColumnField(), -1,
                                        QStringLiteral("Ученик уже есть в строке %1").arg(*it)});
            } else {
                seen.insert(key, row.sheetRow);
            }
        }
        const auto choice = m_choices.constFind(row.sheetRow);
        // Without a choice of the user only a row free of problems is chosen, so a duplicate or a
        // text to be cut needs his consent. An earlier choice to write is ignored once a change of
        // fields has made the row unfit. This must come before the row is moved into m_rows, as it
        // reads its problems.
        m_chosen.push_back(choice != m_choices.cend() && row.mayBeWritten() ? *choice
                                                                            : row.problems.empty());
        m_rows.push_back(std::move(row));
    }
}

// Reads one sheet row in two steps: it first collects the values by field, noting the column each
// came from, and then checks them. Problems are recorded against the stored field, with the sheet
// column as a second mark.
ImportRow ClassImport::buildRow(int index) const
{
    const std::vector<SheetCell>& cells = m_sheet.rows[size_t(index)];
    ImportRow row;
    // Stays -1 for a field that no cell filled; the problems carry it on as their column.
    std::array<int, 10> source; // the sheet column of each student field
    source.fill(-1);
    struct Group
    {
        std::array<QString, kStoredParentParts> values;
        std::array<int, kStoredParentParts> source{-1, -1, -1, -1, -1};
    };
    // Keyed by kind and number, and ordered by them, so the parents come out in the order of the
    // groups in m_stored.
    std::map<std::pair<int, int>, Group> groups;
    bool filled = false;

    // The three names of a whole name column go where no column of their own
    // gives them; the own columns are taken first.
    const auto fill = [](QString& value, int& from, const QString& text, int column) {
        if (value.isEmpty() && !text.isEmpty()) {
            value = text;
            from = column;
        }
    };
    // Own columns are read in pass 0, whole names in pass 1. With "ФИО" holding "Иванов Иван
    // Петрович" and "Имя" holding "Пётр", the name is "Пётр" from pass 0, and pass 1 adds only
    // "Иванов" and "Петрович".
    for (int pass = 0; pass < 2; ++pass) {
        for (int c = 0; c < int(cells.size()) && c < m_columns; ++c) {
            const ColumnField& field = m_fields[size_t(c)];
            const bool whole =
                field.kind == ColumnField::FullName ||
                (field.kind == ColumnField::Parent && field.part == ParentPart::FullName);
            if (field.kind == ColumnField::None || whole != (pass == 1))
                continue;
            const QString text = cells[size_t(c)].text.trimmed();
            // Only columns with a field get here, so a row with text in left-out columns alone
            // counts as empty.
            filled = filled || !text.isEmpty();
            if (field.kind == ColumnField::Student) {
                QString value = text;
                // A readable date is brought to the stored form: "2025-09-01" becomes
                // "01.09.2025". An unreadable one keeps its text, so that the user sees what stood
                // there, and its problem bars the row from being written.
                if (field.student == kEnrollment && !text.isEmpty()) {
                    const QDate date = readDate(cells[size_t(c)], text);
                    if (date.isValid())
                        value = date.toString(kDateForm);
                    else
                        row.problems.push_back(
                            {ImportProblem::UnreadableDate, field, c,
                             QStringLiteral("Дата не читается: «%1»").arg(text)});
                }
                fill(row.student[size_t(field.student)], source[size_t(field.student)], value, c);
            } else if (field.kind == ColumnField::FullName) {
                const std::array<QString, 3> parts = splitFullName(text);
                const int to[] = {kSurname, kName, kMiddleName};
                for (int i = 0; i < 3; ++i)
                    fill(row.student[size_t(to[i])], source[size_t(to[i])], parts[size_t(i)], c);
            } else {
                Group& group = groups[{field.parent, field.number}];
                if (field.part == ParentPart::FullName) {
                    const std::array<QString, 3> parts = splitFullName(text);
                    for (int i = 0; i < 3; ++i)
                        fill(group.values[size_t(i)], group.source[size_t(i)], parts[size_t(i)], c);
                } else {
                    fill(group.values[size_t(field.part)], group.source[size_t(field.part)], text,
                         c);
                }
            }
        }
    }
    if (!filled)
        return row; // an empty row: left out
    row.sheetRow = index + 1;

    const auto tooLong = [&row](const QString& text, int size, const ColumnField& field,
                                int column) {
        // A size of 0 or less means no known limit. The length is counted in QString's UTF-16
        // units, as left() counts when write() cuts the text.
        if (size > 0 && text.size() > size)
            row.problems.push_back(
                {ImportProblem::TooLong, field, column,
                 QStringLiteral("Длиннее поля: %1 знаков из %2").arg(text.size()).arg(size)});
    };
    // A missing name is marked on the column that should give it: its own,
    // or the whole name's.
    const auto columnFor = [this](int studentColumn) {
        // Without either column the answer is -1, and the problem still names the field.
        for (const ColumnField& field :
             {ColumnField::studentColumn(studentColumn), ColumnField::fullName()}) {
            const auto it = std::find(m_fields.begin(), m_fields.end(), field);
            if (it != m_fields.end())
                return int(it - m_fields.begin());
        }
        return -1;
    };
    if (row.student[size_t(kSurname)].isEmpty())
        row.problems.push_back({ImportProblem::NoSurname, ColumnField::studentColumn(kSurname),
                                columnFor(kSurname), QStringLiteral("Нет фамилии")});
    if (row.student[size_t(kName)].isEmpty())
        row.problems.push_back({ImportProblem::NoName, ColumnField::studentColumn(kName),
                                columnFor(kName), QStringLiteral("Нет имени")});
    for (int i = 0; i < int(engine::kStudentColumns.size()); ++i)
        tooLong(row.student[size_t(i)], engine::kStudentColumns[size_t(i)].size,
                ColumnField::studentColumn(i), source[size_t(i)]);

    for (const auto& [key, group] : groups) {
        // A group arises from the matched columns alone, so a student with nothing in the father's
        // columns would otherwise get an empty father.
        const bool any = std::any_of(group.values.begin(), group.values.end(),
                                     [](const QString& v) { return !v.isEmpty(); });
        if (!any)
            continue; // every part empty: no parent
        ImportedParent parent;
        parent.group = {key.first, key.second};
        parent.values = group.values;
        const auto fieldOf = [&key](ParentPart part) {
            return ColumnField::parentPart(key.first, part, key.second);
        };
        const bool named =
            !group.values[0].isEmpty() || !group.values[1].isEmpty() || !group.values[2].isEmpty();
        if (!named) {
            // Some part is filled but none of the names, so it is the phone or the information;
            // the phone is marked when both are there.
            const ParentPart part = group.values[size_t(ParentPart::Phone)].isEmpty()
                                        ? ParentPart::Information
                                        : ParentPart::Phone;
            row.problems.push_back(
                {ImportProblem::ParentWithoutName, fieldOf(part), group.source[size_t(part)],
                 part == ParentPart::Phone ? QStringLiteral("Телефон без имени")
                                           : QStringLiteral("Сведения без имени")});
        }
        const char* statusText = kParentKinds[size_t(key.first)].status;
        const QString status = QString::fromUtf8(statusText);
        // 0 stands for no status. It is normal for the last kind, whose status text is null, and
        // write() then stores a null; for any other kind it means that the file has no such
        // status.
        parent.status = statusText ? m_facts.statuses.value(status) : 0;
        if (statusText && parent.status == 0) {
            int first = 0;
            // Ends within the array, because a group with every part empty was skipped above. The
            // problem is thus marked on a cell that has text.
            while (group.values[size_t(first)].isEmpty())
                ++first;
            row.problems.push_back({ImportProblem::NoSuchStatus, fieldOf(ParentPart(first)),
                                    group.source[size_t(first)],
                                    QStringLiteral("В файле нет статуса «%1»").arg(status)});
        }
        for (int part = 0; part < kStoredParentParts; ++part)
            tooLong(group.values[size_t(part)], m_facts.parentSizes[size_t(part)],
                    fieldOf(ParentPart(part)), group.source[size_t(part)]);
        row.parents.push_back(std::move(parent));
    }
    return row;
}

// The text for one cell of the whole-class table, found by field and not by sheet column. A
// student without the parent of that group gives an empty text. The indexes are not checked here.
QString ClassImport::storedText(int row, int storedColumn) const
{
    const ColumnField& field = m_stored[size_t(storedColumn)];
    const ImportRow& r = m_rows[size_t(row)];
    if (field.kind == ColumnField::Student)
        return r.student[size_t(field.student)];
    for (const ImportedParent& parent : r.parents)
        if (parent.group == ParentGroup{field.parent, field.number})
            return parent.values[size_t(field.part)];
    return {};
}

std::vector<CellProblem> ClassImport::cellProblems(int row, int storedColumn) const
{
    std::vector<CellProblem> found;
    // Compared by field, so an overlong surname taken from a whole-name column is shown at the
    // table's surname column.
    for (const CellProblem& problem : m_rows[size_t(row)].problems)
        if (!isRowProblem(problem.problem) && problem.field == m_stored[size_t(storedColumn)])
            found.push_back(problem);
    return found;
}

// Taking a row out is accepted for every row; putting one in is refused, with nothing changed,
// when it may not be written. The choice goes to m_chosen for the present rows and to m_choices
// for the next build().
bool ClassImport::choose(int row, bool write)
{
    const ImportRow& r = m_rows[size_t(row)];
    if (write && !r.mayBeWritten())
        return false;
    m_chosen[size_t(row)] = write;
    m_choices.insert(r.sheetRow, write);
    return true;
}

ClassImport::Counts ClassImport::counts() const
{
    Counts counts;
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        if (m_chosen[r]) {
            ++counts.students;
            counts.parents += int(m_rows[r].parents.size());
        }
        // Counted whether the row is chosen or not, so a chosen row with an overlong text is in
        // both counts.
        if (!m_rows[r].problems.empty())
            ++counts.problemRows;
    }
    return counts;
}

ImportResult ClassImport::write(DatabaseConnection& db, const ImportProgress& progress) const
{
    // Points into m_rows, so the rows must not be rebuilt before this returns, not by the progress
    // callback either.
    std::vector<const ImportRow*> chosen;
    for (std::size_t r = 0; r < m_rows.size(); ++r)
        if (m_chosen[r])
            chosen.push_back(&m_rows[r]);
    ImportResult result;
    if (chosen.empty())
        return result;

    // In the order of kStudentColumns, the order of ImportRow::student as well: value c belongs to
    // column c.
    std::vector<QString> studentColumns;
    for (const engine::StudentColumn& column : engine::kStudentColumns)
        studentColumns.push_back(QString::fromLatin1(column.insertName));
    std::vector<QString> parentColumns;
    for (const engine::ParentColumn& column : engine::kParentColumns)
        parentColumns.push_back(QString::fromLatin1(column.name));
    // These two follow the stored parts, so their values go to positions kStoredParentParts and
    // kStoredParentParts + 1 below.
    parentColumns.push_back(QStringLiteral("ID_stud"));
    parentColumns.push_back(QStringLiteral("ID_legal"));
    const auto stored = [](const QString& text, int size) {
        return engine::Value::text(size > 0 ? text.left(size) : text);
    };

    const int total = int(chosen.size());
    // A progress function that returns false cancels; without one the import cannot be cancelled.
    const auto tell = [&](int done) {
        if (progress && !progress(done, total))
            throw Cancelled();
    };
    // Cancelled before the first row, the import writes nothing either.
    try {
        // Asked before copyBeforeImport(), so a cancellation here makes no copy of the database
        // either.
        tell(0);
    } catch (const Cancelled&) {
        return {true, {}};
    }
    db.copyBeforeImport();
    engine::Connection& conn = db.engine();
    // Reused for every row. Each position is assigned again before each insert, the null status
    // included, so nothing of one parent passes to the next.
    std::vector<engine::Value> studentValues(studentColumns.size());
    std::vector<engine::Value> parentValues(parentColumns.size());
    try {
        conn.transaction([&] {
            QElapsedTimer sinceTold;
            sinceTold.start();
            for (int i = 0; i < total; ++i) {
                const ImportRow& row = *chosen[size_t(i)];
                try {
                    for (std::size_t c = 0; c < studentColumns.size(); ++c)
                        studentValues[c] = stored(row.student[c], engine::kStudentColumns[c].size);
                    // The student goes first, because his parents refer to him by the id this
                    // insert gives.
                    const qint64 id =
                        conn.insertRow(QStringLiteral("Student"), studentColumns, studentValues);
                    for (const ImportedParent& parent : row.parents) {
                        for (int part = 0; part < kStoredParentParts; ++part)
                            parentValues[size_t(part)] = stored(parent.values[size_t(part)],
                                                                m_facts.parentSizes[size_t(part)]);
                        parentValues[kStoredParentParts] = engine::Value::integer(id);
                        parentValues[kStoredParentParts + 1] =
                            parent.status ? engine::Value::integer(parent.status) : engine::Value();
                        conn.insertRow(QStringLiteral("Parents"), parentColumns, parentValues);
                    }
                    result.students.push_back(id);
                } catch (const engine::EngineError& e) {
                    // Adds the sheet's row number, the one the user can look up, and stays an
                    // EngineError for the caller. Throwing it on also ends the transaction's body.
                    throw engine::EngineError(
                        QStringLiteral("Row %1 of the sheet could not be written: %2. Nothing was "
                                       "imported")
                            .arg(row.sheetRow)
                            .arg(e.message()));
                }
                // Progress is told no more than once in 40 ms, so that a long sheet is not slowed
                // by it. It stands outside the inner try, and a cancellation here still leaves the
                // transaction by an exception.
                if (sinceTold.elapsed() >= 40) {
                    tell(i + 1);
                    sinceTold.restart();
                }
            }
            // Told inside the transaction: a cancellation at the last row still gives up the whole
            // import.
            tell(total);
        });
    } catch (const Cancelled&) {
        // The ids gathered in `result` are not returned, as they belong to an import that was
        // given up.
        return {true, {}};
    }
    return result;
}

} // namespace data
