#include "DataModuleDeclarations.h"

#include "DataModuleObjects.h"
#include "StatementTexts.h"

using data::Dataset;
using data::FieldDef;
using data::LookupDef;
using engine::FieldKind;

namespace {

// The size matters for text only; the other kinds used here leave it at 0.
FieldDef def(const char* name, FieldKind kind, int size = 0, bool readOnly = false)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.kind = kind;
    f.size = size;
    f.readOnly = readOnly;
    return f;
}

// Read-only because an auto-increment number is given by the database, not typed in.
FieldDef key(const char* name)
{
    return def(name, FieldKind::AutoInc, 0, true);
}

FieldDef text(const char* name, int size)
{
    return def(name, FieldKind::WideString, size);
}

FieldDef integer(const char* name)
{
    return def(name, FieldKind::Integer);
}

FieldDef lookup(const char* name, const char* sourceField, Dataset& dataset, const char* shown,
                const char* beside = "")
{
    return FieldDef::lookupField(QString::fromLatin1(name),
                                 LookupDef{QString::fromLatin1(sourceField), &dataset,
                                           QStringLiteral("ID"), QString::fromLatin1(shown),
                                           QString::fromLatin1(beside)});
}

void addLines(Dataset& query, const QStringList& lines)
{
    for (const QString& line : lines)
        query.addSql(line);
}

// `a` and `b` read one table: what either posts or deletes the other shows.
void keepAlike(Dataset& a, Dataset& b)
{
    const auto mirror = [](Dataset& other) {
        return [&other](Dataset& posted) {
            if (other.isActive())
                other.takeRowFrom(posted);
        };
    };
    const auto forget = [](Dataset& other) {
        return [&other](Dataset&, qint64 key) { other.forgetRows(QStringLiteral("ID"), key); };
    };
    a.setAfterPost(mirror(b));
    b.setAfterPost(mirror(a));
    a.setAfterDelete(forget(b));
    b.setAfterDelete(forget(a));
}

} // namespace

void declareDataModule(DataModuleObjects& m)
{
    m.tStud.setTableName(QStringLiteral("Student"));
    m.tStud.setMaster(&m.DSADOQ1, QStringLiteral("ID"));
    // A student's data posted on the student tab shows at once in the list.
    m.tStud.setAfterPost([&m](Dataset& posted) { m.ADOQ1.refreshRowFrom(posted); });
    // A student added in the list itself is shown and edited on the student
    // tab at once, as posted: the row is not read back from the file.
    m.ADOQ1.setAfterPost([&m](Dataset& posted) {
        if (m.tStud.isActive())
            m.tStud.takeRowFrom(posted);
    });

    m.tParents.setTableName(QStringLiteral("Parents"));
    m.tParents.setFieldDefs({
        lookup("look_leg", "ID_legal", m.tLegal, "Name_statutes"),
        key("ID"),
        text("SurnameP", 50),
        text("NameP", 50),
        text("Middle_NameP", 50),
        text("Phohe", 255),
        text("Data", 50),
        integer("ID_stud"),
        integer("ID_legal"),
    });
    m.tParents.setMaster(&m.DSADOQ1, QStringLiteral("ID_stud"));

    m.tSection.setTableName(QStringLiteral("Sections"));

    m.tEvent.setTableName(QStringLiteral("Event"));
    m.tEvent.setFieldDefs({
        lookup("look_status", "ID_statutes_of_the_event", m.tStEvent, "Statutes"),
        key("ID"),
        text("Title", 50),
        def("Date", FieldKind::DateTime),
        text("Data", 50),
        text("Result", 50),
        integer("ID_statutes_of_the_event"),
    });

    m.tActivity.setTableName(QStringLiteral("Activity"));
    m.tActivity.setFieldDefs({
        // Two events of one name are told apart by their dates.
        lookup("look_statusE", "ID_event", m.tEvent, "Title", "Date"),
        key("ID"),
        integer("ID_event"),
        integer("ID_stud"),
        text("Personal_results", 50),
    });
    m.tActivity.setMaster(&m.DSADOQ1, QStringLiteral("ID_stud"));

    m.tLegal.setTableName(QStringLiteral("Legal_representative"));

    addLines(m.ADOQ1, statements::studentList());
    // A student goes with his parents, visits and participations: the file
    // as it was just before is kept, and without that copy he stays.
    m.ADOQ1.setBeforeDelete([&m](Dataset&, qint64 id) {
        m.adoc.copyBeforeDeletion(QStringLiteral("student-%1").arg(id));
    });

    addLines(m.ADOQ2, statements::parentsJoin());
    addLines(m.ADOQ3, statements::sectionsJoin());
    addLines(m.ADOQ4, statements::eventsJoin());
    addLines(m.ADOQ6, statements::startupLookup());

    m.tSectVisits.setTableName(QStringLiteral("Section_visits"));
    m.tSectVisits.setFieldDefs({
        lookup("Look_section", "ID_section", m.tSection, "Title"),
        key("ID"),
        integer("ID_stud"),
        integer("ID_section"),
    });
    m.tSectVisits.setMaster(&m.DSADOQ1, QStringLiteral("ID_stud"));

    m.tStEvent.setTableName(QStringLiteral("Statutes_of_the_event"));

    // The same rows from the event's and the section's side: a row posted or
    // deleted through one dataset is taken into, or dropped from, the other's
    // snapshot at once, so that the student tab and the events dialog (the
    // sections window) never show different participants.
    const auto student = [&m] {
        return lookup("look_stud", "ID_stud", m.ADOQ1, "Surnames", "NameST");
    };
    m.tEventStud.setTableName(QStringLiteral("Activity"));
    m.tEventStud.setFieldDefs({
        student(),
        key("ID"),
        integer("ID_event"),
        integer("ID_stud"),
        text("Personal_results", 50),
    });
    m.tEventStud.setMaster(&m.DSEvent, QStringLiteral("ID_event"));
    keepAlike(m.tActivity, m.tEventStud);

    m.tSectStud.setTableName(QStringLiteral("Section_visits"));
    m.tSectStud.setFieldDefs({
        student(),
        key("ID"),
        integer("ID_stud"),
        integer("ID_section"),
    });
    m.tSectStud.setMaster(&m.DSSection, QStringLiteral("ID_section"));
    keepAlike(m.tSectVisits, m.tSectStud);

    // The file deletes a student's participation and visits with him.
    m.ADOQ1.setAfterDelete([&m](Dataset&, qint64 id) {
        m.tEventStud.forgetRows(QStringLiteral("ID_stud"), id);
        m.tSectStud.forgetRows(QStringLiteral("ID_stud"), id);
    });
}
