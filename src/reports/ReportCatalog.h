#pragma once

#include "Narrowing.h"
#include "Report.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <span>

namespace reports {

// The reports the program offers, in the order it lists them.
enum class ReportKind
{
    ClassList,
    ParentContacts,
    SectionRosters,
    EventResults,
    StudentCard,
    StudentCards,
    Employment,
    EventParticipants
};

// One report of the catalogue.
struct CatalogEntry
{
    ReportKind kind;
    const char* name; // as the reports window lists it ("Список класса"), UTF-8
    // A new report of the kind, not prepared yet, for `student` when
    // `forStudent` is set (other kinds ignore it), narrowed by the parts of
    // `narrowing` that `narrowBy` names.
    std::unique_ptr<Report> (*make)(std::int64_t student, const Narrowing& narrowing);
    bool forStudent;   // made for the student chosen in the main window's list
    unsigned narrowBy; // NarrowBy flags: what the reports window lets the user narrow
};

// Every report, in the order of ReportKind, which is the order the reports
// window lists them in.
std::span<const CatalogEntry> reportCatalog();

// The catalogue's entry of `kind`.
const CatalogEntry& catalogEntry(ReportKind kind);

// The report's name as the reports window lists it ("Список класса").
QString reportName(ReportKind kind);

// A new report of `kind`, not prepared yet. `student` is the student of the
// card, and is used by no other kind; of `narrowing`, the kind takes what its
// entry's narrowBy names.
std::unique_ptr<Report> makeReport(ReportKind kind, std::int64_t student = 0,
                                   const Narrowing& narrowing = {});

} // namespace reports
