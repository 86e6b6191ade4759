// The import of a class from a spreadsheet: the captions matched to fields by
// the one table of a class's columns, the header found, the rows built as they
// would be stored with their problems, the choices, and the writing in one
// transaction with its copies, its progress and its cancel.

#include "ClassColumns.h"
#include "StudentColumns.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

using data::ColumnField;
using data::ParentPart;

namespace {

int studentIndex(const char* name)
{
    for (int i = 0; i < int(engine::kStudentColumns.size()); ++i)
        if (QLatin1String(engine::kStudentColumns[size_t(i)].name) == QLatin1String(name))
            return i;
    return -1;
}

ColumnField student(const char* name)
{
    return ColumnField::studentColumn(studentIndex(name));
}

enum Kind
{
    Mother,
    Father,
    Guardian,
    Trustee,
    Grandmother,
    Grandfather
};

} // namespace

Q_DECLARE_METATYPE(ColumnField)

class TestClassImport : public QObject
{
    Q_OBJECT

private slots:
    void captionsAreMatchedToTheirFields_data();
    void captionsAreMatchedToTheirFields();
    void everyWrittenCaptionReadsBackAsItsField();
    void parentKindsAreTheFilesStatuses();
};

void TestClassImport::captionsAreMatchedToTheirFields_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<ColumnField>("field");
    const auto row = [](const char* caption, const ColumnField& field) {
        QTest::newRow(caption) << QString::fromUtf8(caption) << field;
    };
    row("Фамилия", student("Surnames"));
    row("  фамилия: ", student("Surnames"));
    row("ИМЯ", student("NameST"));
    row("Отчество", student("Middle_nameS"));
    row("ФИО", ColumnField::fullName());
    row("Ф.И.О.", ColumnField::fullName());
    row("Фамилия, имя, отчество", ColumnField::fullName());
    row("Ученик", ColumnField::fullName());
    row("ФИО ученика", ColumnField::fullName());
    row("Телефон", student("Phone"));
    row("Тел.", student("Phone"));
    row("Телефон ученика", student("Phone"));
    row("Адрес", student("Where_lives"));
    row("Место жительства", student("Where_lives"));
    row("Где проживает", student("Where_lives"));
    row("Адрес проживания", student("Where_lives"));
    row("Школа", student("School"));
    row("Образовательное учреждение", student("School"));
    row("Средний балл", student("Average_score"));
    row("Ср. балл", student("Average_score"));
    row("Семья", student("Family"));
    row("Состав семьи", student("Family"));
    row("Семейное положение", student("Family_status"));
    row("Дата зачисления", student("Enrollment_date"));
    row("Зачислен", student("Enrollment_date"));
    row("Зачислён", student("Enrollment_date"));
    row("ФИО матери", ColumnField::parentPart(Mother, ParentPart::FullName));
    row("Мать", ColumnField::parentPart(Mother, ParentPart::FullName));
    row("Мама", ColumnField::parentPart(Mother, ParentPart::FullName));
    row("Фамилия матери", ColumnField::parentPart(Mother, ParentPart::Surname));
    row("Имя матери", ColumnField::parentPart(Mother, ParentPart::Name));
    row("Отчество матери", ColumnField::parentPart(Mother, ParentPart::MiddleName));
    row("Телефон матери", ColumnField::parentPart(Mother, ParentPart::Phone));
    row("Телефон мамы", ColumnField::parentPart(Mother, ParentPart::Phone));
    row("Сведения о матери", ColumnField::parentPart(Mother, ParentPart::Information));
    row("ФИО отца", ColumnField::parentPart(Father, ParentPart::FullName));
    row("Отец", ColumnField::parentPart(Father, ParentPart::FullName));
    row("Папа", ColumnField::parentPart(Father, ParentPart::FullName));
    row("Тел. отца", ColumnField::parentPart(Father, ParentPart::Phone));
    row("Сведения об отце", ColumnField::parentPart(Father, ParentPart::Information));
    row("Опекун", ColumnField::parentPart(Guardian, ParentPart::FullName));
    row("ФИО опекуна", ColumnField::parentPart(Guardian, ParentPart::FullName));
    row("ФИО опекуна 2", ColumnField::parentPart(Guardian, ParentPart::FullName, 2));
    row("Телефон опекуна 2", ColumnField::parentPart(Guardian, ParentPart::Phone, 2));
    row("Попечитель", ColumnField::parentPart(Trustee, ParentPart::FullName));
    row("Бабушка", ColumnField::parentPart(Grandmother, ParentPart::FullName));
    row("Телефон бабушки", ColumnField::parentPart(Grandmother, ParentPart::Phone));
    row("Дедушка", ColumnField::parentPart(Grandfather, ParentPart::FullName));
    row("Фамилия дедушки", ColumnField::parentPart(Grandfather, ParentPart::Surname));
    // What the table does not know is left out, numbered or not.
    row("№", ColumnField());
    row("Класс", ColumnField());
    row("", ColumnField());
    row("Фамилия 2", ColumnField());
    row("ФИО 2", ColumnField());
    row("2", ColumnField());
    row("Имя питомца", ColumnField());
    row("Телефон соседа", ColumnField());
}

void TestClassImport::captionsAreMatchedToTheirFields()
{
    QFETCH(QString, caption);
    QFETCH(ColumnField, field);
    const ColumnField got = data::fieldOfCaption(caption);
    QVERIFY2(got == field, qPrintable(QStringLiteral("%1: kind %2 student %3 parent %4 #%5 part %6")
                                          .arg(caption)
                                          .arg(got.kind)
                                          .arg(got.student)
                                          .arg(got.parent)
                                          .arg(got.number)
                                          .arg(int(got.part))));
}

void TestClassImport::everyWrittenCaptionReadsBackAsItsField()
{
    // Two of every kind: the header of a class whose students have two
    // parents of each status.
    const std::vector<data::ParentGroup> groups =
        data::groupsFor(std::vector<int>(data::kParentKinds.size(), 2));
    QCOMPARE(groups.size(), data::kParentKinds.size() * 2);
    const std::vector<ColumnField> columns = data::classColumns(groups);
    const QStringList header = data::classHeader(groups);
    QCOMPARE(header.size(), qsizetype(columns.size()));
    QCOMPARE(header.size(),
             qsizetype(engine::kStudentColumns.size() + groups.size() * data::kStoredParentParts));
    QCOMPARE(header.first(), QStringLiteral("Фамилия"));
    QVERIFY(header.contains(QStringLiteral("Телефон матери")));
    QVERIFY(header.contains(QStringLiteral("Фамилия опекуна 2")));
    for (qsizetype i = 0; i < header.size(); ++i) {
        QVERIFY2(data::fieldOfCaption(header[i]) == columns[size_t(i)], qPrintable(header[i]));
        QCOMPARE(header.count(header[i]), 1);
    }
}

void TestClassImport::parentKindsAreTheFilesStatuses()
{
    // Every kind's status is a row the database maker writes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora.mdb"));
    QVERIFY(testsupport::makeDatabase(path));
    const QStringList statuses = testsupport::queryColumn(
        path, QStringLiteral("SELECT Name_statutes FROM Legal_representative"));
    for (const data::ParentKind& kind : data::kParentKinds)
        QVERIFY2(statuses.contains(QString::fromUtf8(kind.status)), kind.status);
}

QTEST_GUILESS_MAIN(TestClassImport)
#include "tst_classimport.moc"
