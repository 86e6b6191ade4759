#pragma once

#include "NameOrder.h"
#include "Report.h"
#include "RowsByKey.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace reports {

// "Список класса": every student, in the order of their names, with number,
// full name, phone, school, address, family and enrolment date. One block per
// student, read by its key (with the students after it) when it is asked for.
class ClassListReport : public Report
{
public:
    ClassListReport();

    QString title() const override;
    bool landscape() const override { return true; }
    void readBlock(int index, BlockSink& sink) override;

protected:
    int prepareBlocks(engine::RowReader& reader) override;

private:
    NameOrder m_order;
    std::vector<std::int64_t> m_students;
    std::optional<RowsByKey> m_rows;
};

} // namespace reports
