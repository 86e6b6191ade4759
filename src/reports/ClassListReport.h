#pragma once

#include "NameOrder.h"
#include "Narrowing.h"
#include "Report.h"
#include "RowsByKey.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace reports {

// "Список класса": every student, in the order of their names, with number,
// full name, phone, school, address, family and enrolment date. One block per
// student, read by its key (with the students after it) when it is asked for.
// Narrowed to a period, it lists the students whose enrolment date (a valid
// dd.MM.yyyy) falls in it.
class ClassListReport : public Report
{
public:
    explicit ClassListReport(const Narrowing& narrowing = {});

    QString title() const override;
    bool landscape() const override { return true; }
    void readBlock(int index, BlockSink& sink) override;

protected:
    int prepareBlocks(engine::RowReader& reader) override;

private:
    Narrowing m_narrowing;
    NameOrder m_order;
    std::vector<std::int64_t> m_students;
    std::optional<RowsByKey> m_rows;
};

} // namespace reports
