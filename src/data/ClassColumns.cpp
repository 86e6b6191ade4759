/*
 * Translates between spreadsheet captions and the fields of a student or a parent, in both
 * directions. Every known caption is reduced to a key of letters and digits and put in one table;
 * fieldOfCaption() looks a caption up there, first whole and then without a trailing number.
 * captionOf() builds its captions from the same words, which is what lets an exported header be
 * read back. classColumns() and groupsFor() lay out the whole-class table from the parents a class
 * needs.
 */
#include "ClassColumns.h"

#include "StudentColumns.h"

#include <QHash>

namespace data {

// Other code refers to a kind by its position here, as ColumnField::parent and ParentGroup::parent
// do, and the order is also that of the groups in the table. The entry with the null status has to
// stay last, since parentKindOfStatus() falls back to the last index.
const std::array<ParentKind, 7> kParentKinds = {{
    {"Мать", {"Мать", "Мама"}, {"матери", "мамы"}, "о матери"},
    {"Отец", {"Отец", "Папа"}, {"отца", "папы"}, "об отце"},
    {"Опекун", {"Опекун", nullptr}, {"опекуна", nullptr}, "об опекуне"},
    {"Попечитель", {"Попечитель", nullptr}, {"попечителя", nullptr}, "о попечителе"},
    {"Бабушка", {"Бабушка", nullptr}, {"бабушки", nullptr}, "о бабушке"},
    {"Дедушка", {"Дедушка", nullptr}, {"дедушки", nullptr}, "о дедушке"},
    {nullptr,
     {"Родитель", "Законный представитель"},
     {"родителя", "законного представителя"},
     "о родителе"},
}};

int parentKindOfStatus(const QString& status)
{
    const QString trimmed = status.trimmed();
    // The loop stops before the last kind, whose status is null. The comparison is exact apart
    // from outer spaces: "Мать " is found, "мать" falls to the last kind.
    for (std::size_t k = 0; k + 1 < kParentKinds.size(); ++k)
        if (trimmed == QString::fromUtf8(kParentKinds[k].status))
            return int(k);
    return int(kParentKinds.size()) - 1;
}

namespace {

// What school lists write besides a student column's title on the card,
// which is its caption here too; in the order of engine::kStudentColumns.
const std::array<std::vector<const char*>, 10> kStudentVariants = {{
    {"Фамилия ученика"},
    {"Имя ученика"},
    {"Отчество ученика"},
    {"Тел.", "Телефон ученика"},
    {"Ср. балл"},
    {"Образовательное учреждение"},
    {"Адрес", "Место жительства", "Адрес проживания"},
    {"Состав семьи", "Семья (Полная/Неполная)"},
    {},
    {"Зачислен"},
}};
// The two arrays are matched by position alone, so a student column added to one needs its entry
// at the same place in the other.
static_assert(kStudentVariants.size() == engine::kStudentColumns.size());

const char* const kFullNameCaptions[] = {"ФИО", "Ф.И.О.", "Фамилия, имя, отчество", "Ученик",
                                         "ФИО ученика"};

// A parent part's captions begin with these words, the kind's genitive after
// them; the first is the export's.
const char* partWords(ParentPart part)
{
    switch (part) {
    case ParentPart::Surname:
        return "Фамилия";
    case ParentPart::Name:
        return "Имя";
    case ParentPart::MiddleName:
        return "Отчество";
    case ParentPart::Phone:
        return "Телефон";
    case ParentPart::Information:
        return "Сведения";
    case ParentPart::FullName:
        break;
    }
    return "ФИО";
}

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// The caption as compared: its letters and digits only, lower case, ё as е.
QString normalized(const QString& caption)
{
    // "Ф.И.О." and "ФИО:" both become "фио", and "Тел. матери" becomes "телматери".
    QString key;
    key.reserve(caption.size());
    for (const QChar c : caption) {
        if (!c.isLetterOrNumber())
            continue;
        const QChar lower = c.toLower();
        key += lower == u'ё' ? u'е' : lower;
    }
    return key;
}

const QHash<QString, ColumnField>& knownCaptions()
{
    // Built once, at the first lookup, and shared by all later ones.
    static const QHash<QString, ColumnField> known = [] {
        QHash<QString, ColumnField> table;
        const auto add = [&table](const QString& caption, const ColumnField& field) {
            // insert() replaces an entry with the same key, so two captions that differ only in
            // case or punctuation must not stand for different fields: the later one would take
            // over.
            table.insert(normalized(caption), field);
        };
        for (int i = 0; i < int(engine::kStudentColumns.size()); ++i) {
            const ColumnField field = ColumnField::studentColumn(i);
            add(utf8(engine::kStudentColumns[size_t(i)].cardTitle), field);
            for (const char* variant : kStudentVariants[size_t(i)])
                add(utf8(variant), field);
        }
        for (const char* caption : kFullNameCaptions)
            add(utf8(caption), ColumnField::fullName());
        for (int k = 0; k < int(kParentKinds.size()); ++k) {
            const ParentKind& kind = kParentKinds[size_t(k)];
            for (const char* name : kind.names)
                if (name)
                    add(utf8(name), ColumnField::parentPart(k, ParentPart::FullName));
            for (const char* of : kind.of) {
                if (!of)
                    continue;
                for (ParentPart part :
                     {ParentPart::Surname, ParentPart::Name, ParentPart::MiddleName,
                      ParentPart::Phone, ParentPart::FullName})
                    add(utf8(partWords(part)) + u' ' + utf8(of), ColumnField::parentPart(k, part));
                add(QStringLiteral("Тел. ") + utf8(of),
                    ColumnField::parentPart(k, ParentPart::Phone));
            }
            // Information is the one part that takes `about` and not the genitive, so it has a
            // single caption for each kind: "Сведения о матери".
            add(utf8(partWords(ParentPart::Information)) + u' ' + utf8(kind.about),
                ColumnField::parentPart(k, ParentPart::Information));
        }
        return table;
    }();
    return known;
}

} // namespace

ColumnField fieldOfCaption(const QString& caption)
{
    // The whole key is tried first, so a number is looked for only when the caption is not known
    // as it stands.
    QString key = normalized(caption);
    const QHash<QString, ColumnField>& known = knownCaptions();
    if (const auto it = known.constFind(key); it != known.cend())
        return *it;
    // A parent's number among those of his kind ends the caption.
    qsizetype digits = key.size();
    while (digits > 0 && key[digits - 1].isDigit())
        --digits;
    // Refused are a caption without a number at its end, one of digits alone, and a number of more
    // than two digits, such as a year. "ФИО опекуна 2" has the key "фиоопекуна2" of 11 characters;
    // `digits` stops at 10, leaving "фиоопекуна" to look up and 2 as the number.
    if (digits == key.size() || digits == 0 || key.size() - digits > 2)
        return {};
    const int number = key.mid(digits).toInt();
    const auto it = known.constFind(key.left(digits));
    // Only parents are numbered: "ФИО 2" is no field, though "ФИО" is. A number of 0 is refused
    // because counting starts at 1.
    if (number < 1 || it == known.cend() || it->kind != ColumnField::Parent)
        return {};
    ColumnField field = *it;
    field.number = number;
    return field;
}

QString captionOf(const ColumnField& field)
{
    switch (field.kind) {
    case ColumnField::None:
        break;
    case ColumnField::Student:
        return utf8(engine::kStudentColumns[size_t(field.student)].cardTitle);
    case ColumnField::FullName:
        return utf8(kFullNameCaptions[0]);
    case ColumnField::Parent: {
        const ParentKind& kind = kParentKinds[size_t(field.parent)];
        QString caption = utf8(partWords(field.part)) + u' ' +
                          utf8(field.part == ParentPart::Information ? kind.about : kind.of[0]);
        // The first of a kind goes without a number, which reads back as number 1, the default of
        // ColumnField::parentPart().
        if (field.number > 1)
            caption += u' ' + QString::number(field.number);
        return caption;
    }
    }
    return {};
}

std::vector<ColumnField> classColumns(const std::vector<ParentGroup>& groups)
{
    std::vector<ColumnField> columns;
    for (int i = 0; i < int(engine::kStudentColumns.size()); ++i)
        columns.push_back(ColumnField::studentColumn(i));
    // The cast needs the stored parts to be the first values of ParentPart, in this order;
    // FullName comes after them and so is never a column of the table.
    for (const ParentGroup& group : groups)
        for (int part = 0; part < kStoredParentParts; ++part)
            columns.push_back(
                ColumnField::parentPart(group.parent, ParentPart(part), group.number));
    return columns;
}

QStringList classHeader(const std::vector<ParentGroup>& groups)
{
    QStringList captions;
    for (const ColumnField& field : classColumns(groups))
        captions << captionOf(field);
    return captions;
}

std::vector<ParentGroup> groupsFor(const std::vector<int>& counts)
{
    std::vector<ParentGroup> groups;
    // Counts {2, 0, 1} give the groups {0, 1}, {0, 2} and {2, 1}: two mothers and a guardian.
    // Entries beyond the known kinds are ignored.
    for (int k = 0; k < int(kParentKinds.size()) && k < int(counts.size()); ++k)
        for (int number = 1; number <= counts[size_t(k)]; ++number)
            groups.push_back({k, number});
    return groups;
}

} // namespace data
