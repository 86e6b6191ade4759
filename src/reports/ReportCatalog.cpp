/*
 * Maps each report kind to its displayed name and to a newly allocated report object. The reports
 * take their own titles from reportName(), so a name changed here changes in both places. A new
 * kind needs a case in both switches.
 */
#include "ReportCatalog.h"

#include "ClassListReport.h"
#include "EventResultsReport.h"
#include "ParentContactsReport.h"
#include "SectionRostersReport.h"
#include "StudentCardReport.h"

namespace reports {

QString reportName(ReportKind kind)
{
    switch (kind) {
    case ReportKind::ClassList:
        return QStringLiteral("Список класса");
    case ReportKind::ParentContacts:
        return QStringLiteral("Контакты родителей");
    case ReportKind::SectionRosters:
        return QStringLiteral("Составы секций");
    case ReportKind::EventResults:
        return QStringLiteral("Результаты мероприятий");
    case ReportKind::StudentCard:
        return QStringLiteral("Карточка студента");
    }
    // Reached only by a value outside the enumerators.
    return QString();
}

std::unique_ptr<Report> makeReport(ReportKind kind, std::int64_t student)
{
    switch (kind) {
    case ReportKind::ClassList:
        return std::make_unique<ClassListReport>();
    case ReportKind::ParentContacts:
        return std::make_unique<ParentContactsReport>();
    case ReportKind::SectionRosters:
        return std::make_unique<SectionRostersReport>();
    case ReportKind::EventResults:
        return std::make_unique<EventResultsReport>();
    case ReportKind::StudentCard:
        return std::make_unique<StudentCardReport>(student);
    }
    // As above; a caller that casts an integer to ReportKind has to expect null here.
    return nullptr;
}

} // namespace reports
