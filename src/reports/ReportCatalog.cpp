/*
 * Holds the fixed table of reports and answers lookups by kind from it: the entry, the display
 * name, or a new report. The small factory functions give constructors with different parameters
 * one signature, so that an entry can hold a plain function pointer. makeReport() and reportName()
 * both go through catalogEntry(), which uses the kind's number as an index, so the order of the
 * table matters and is checked at compile time.
 */
#include "ReportCatalog.h"

#include "ClassListReport.h"
#include "EmploymentReport.h"
#include "EventParticipantsReport.h"
#include "EventResultsReport.h"
#include "ParentContactsReport.h"
#include "SectionRostersReport.h"
#include "StudentCardReport.h"

#include <array>

namespace reports {

namespace {

template <typename R> std::unique_ptr<Report> make(std::int64_t, const Narrowing&)
{
    return std::make_unique<R>();
}

// Hands the whole narrowing to the report's constructor; which parts count is left to the report.
template <typename R> std::unique_ptr<Report> makeNarrowed(std::int64_t, const Narrowing& n)
{
    return std::make_unique<R>(n);
}

std::unique_ptr<Report> makeCard(std::int64_t student, const Narrowing&)
{
    return std::make_unique<StudentCardReport>(student);
}

// kEveryStudent takes the place of an id, so one class serves both card kinds and the caller's
// student is dropped.
std::unique_ptr<Report> makeCards(std::int64_t, const Narrowing&)
{
    return std::make_unique<StudentCardReport>(StudentCardReport::kEveryStudent);
}

constexpr std::array kCatalog = {
    CatalogEntry{ReportKind::ClassList, "Список класса", makeNarrowed<ClassListReport>, false,
                 ByPeriod},
    CatalogEntry{ReportKind::ParentContacts, "Контакты родителей", make<ParentContactsReport>,
                 false, ByNothing},
    CatalogEntry{ReportKind::SectionRosters, "Составы секций", makeNarrowed<SectionRostersReport>,
                 false, BySection},
    CatalogEntry{ReportKind::EventResults, "Результаты мероприятий",
                 makeNarrowed<EventResultsReport>, false, ByEvent | ByPeriod},
    CatalogEntry{ReportKind::StudentCard, "Карточка студента", makeCard, true, ByNothing},
    CatalogEntry{ReportKind::StudentCards, "Карточки всех студентов", makeCards, false, ByNothing},
    CatalogEntry{ReportKind::Employment, "Занятость во внеурочное время", make<EmploymentReport>,
                 false, ByNothing},
    CatalogEntry{ReportKind::EventParticipants, "Список участников мероприятия",
                 makeNarrowed<EventParticipantsReport>, false, ByEvent | EventNeeded},
};

// Each entry stands at the place of its kind, so that a kind finds its entry at once.
constexpr bool inKindOrder()
{
    // An entry out of place stops the build, where it would otherwise open another report under
    // this kind's name.
    for (std::size_t i = 0; i < kCatalog.size(); ++i)
        if (kCatalog[i].kind != ReportKind(i))
            return false;
    return true;
}
static_assert(inKindOrder(), "the catalogue lists the reports in the order of their kinds");

} // namespace

std::span<const CatalogEntry> reportCatalog()
{
    return kCatalog;
}

const CatalogEntry& catalogEntry(ReportKind kind)
{
    // SectionRosters is 2 and so gives the third entry; a value past the table makes at() throw
    // std::out_of_range.
    return kCatalog.at(std::size_t(kind));
}

QString reportName(ReportKind kind)
{
    return QString::fromUtf8(catalogEntry(kind).name);
}

std::unique_ptr<Report> makeReport(ReportKind kind, std::int64_t student,
                                   const Narrowing& narrowing)
{
    return catalogEntry(kind).make(student, narrowing);
}

} // namespace reports
