#pragma once

#include "Report.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace reports {

// The reports the program offers, in the order it lists them.
enum class ReportKind
{
    ClassList,
    ParentContacts,
    SectionRosters,
    EventResults,
    StudentCard
};
inline constexpr int kReportKindCount = 5;

// The report's name as the reports window lists it ("Список класса").
QString reportName(ReportKind kind);

// A new report of `kind`, not prepared yet. `student` is the student of the
// card, and is used by no other kind.
std::unique_ptr<Report> makeReport(ReportKind kind, std::int64_t student = 0);

} // namespace reports
