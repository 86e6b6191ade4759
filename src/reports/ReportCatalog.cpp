#include "ReportCatalog.h"

#include "ClassListReport.h"
#include "EventResultsReport.h"
#include "ParentContactsReport.h"
#include "SectionRostersReport.h"
#include "StudentCardReport.h"

#include <array>

namespace reports {

namespace {

template <typename R> std::unique_ptr<Report> make(std::int64_t)
{
    return std::make_unique<R>();
}

template <typename R> std::unique_ptr<Report> makeFor(std::int64_t student)
{
    return std::make_unique<R>(student);
}

constexpr std::array kCatalog = {
    CatalogEntry{ReportKind::ClassList, "Список класса", make<ClassListReport>, false},
    CatalogEntry{ReportKind::ParentContacts, "Контакты родителей", make<ParentContactsReport>,
                 false},
    CatalogEntry{ReportKind::SectionRosters, "Составы секций", make<SectionRostersReport>, false},
    CatalogEntry{ReportKind::EventResults, "Результаты мероприятий", make<EventResultsReport>,
                 false},
    CatalogEntry{ReportKind::StudentCard, "Карточка студента", makeFor<StudentCardReport>, true},
};

// Each entry stands at the place of its kind, so that a kind finds its entry at once.
constexpr bool inKindOrder()
{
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
    return kCatalog.at(std::size_t(kind));
}

QString reportName(ReportKind kind)
{
    return QString::fromUtf8(catalogEntry(kind).name);
}

std::unique_ptr<Report> makeReport(ReportKind kind, std::int64_t student)
{
    return catalogEntry(kind).make(student);
}

} // namespace reports
