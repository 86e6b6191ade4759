#pragma once

#include "NameOrder.h"
#include "Report.h"
#include "RowsByKey.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace reports {

// "Контакты родителей": each student, in the order of their names, with each
// of the student's parents: full name, status and phone. A student without
// parents is listed with a line that says so.
class ParentContactsReport : public Report
{
public:
    ParentContactsReport();

    QString title() const override;
    void readBlock(int index, BlockSink& sink) override;

protected:
    QStringList groupTitles() const override;
    int prepareBlocks(engine::RowReader& reader) override;

private:
    NameOrder m_order;
    std::vector<std::int64_t> m_students;
    std::optional<RowsByKey> m_parents;
};

} // namespace reports
