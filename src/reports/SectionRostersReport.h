#pragma once

#include "NameOrder.h"
#include "Narrowing.h"
#include "Report.h"
#include "RowReader.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace reports {

// "Составы секций": each section, in the order of their titles, with the
// students who attend it, in the order of their names. A student entered
// twice for one section is listed once. Narrowed, it holds one section.
class SectionRostersReport : public Report
{
public:
    explicit SectionRostersReport(const Narrowing& narrowing = {});

    QString title() const override;
    void readBlock(int index, BlockSink& sink) override;

protected:
    QStringList groupTitles() const override;
    int prepareBlocks(engine::RowReader& reader) override;

private:
    Narrowing m_narrowing;
    NameOrder m_order;
    std::vector<std::int64_t> m_sections;
    std::optional<engine::RowReader::Query> m_section;
    std::optional<engine::RowReader::Query> m_students;
};

} // namespace reports
