#pragma once

#include "NameOrder.h"
#include "Report.h"
#include "RowsByKey.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace reports {

// "Занятость во внеурочное время": every student who attends a section, in
// the order of their names, with the sections they attend (in the order of
// their titles); then, apart and counted, the students who attend none. One
// block per student, read by its key when it is asked for; a list with nobody
// in it is one block without rows that says so.
class EmploymentReport : public Report
{
public:
    EmploymentReport();

    QString title() const override;
    void readBlock(int index, BlockSink& sink) override;

protected:
    // "Раздел": which of the two lists a row is in, the second with its count.
    QStringList groupTitles() const override;
    int prepareBlocks(engine::RowReader& reader) override;

private:
    NameOrder m_order;
    std::vector<std::int64_t> m_students; // those who attend, then those who do not
    std::size_t m_attending = 0;
    int m_firstIdle = 0; // the block the students who attend nothing begin at
    std::optional<RowsByKey> m_rows;
};

} // namespace reports
