#pragma once

#include "NameOrder.h"
#include "Narrowing.h"
#include "Report.h"
#include "RowReader.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace reports {

// "Результаты мероприятий": each event, by date (events without a date last)
// and then title, headed by its title, date, status and result, with each
// participant, in the order of their names, and the participant's personal
// result. Narrowed, it holds one event, or the events dated in a period.
class EventResultsReport : public Report
{
public:
    explicit EventResultsReport(const Narrowing& narrowing = {});

    QString title() const override;
    void readBlock(int index, BlockSink& sink) override;

protected:
    QStringList groupTitles() const override;
    std::vector<CellKind> groupKinds() const override;
    int prepareBlocks(engine::RowReader& reader) override;

private:
    Narrowing m_narrowing;
    NameOrder m_order;
    std::vector<std::int64_t> m_events;
    std::optional<engine::RowReader::Query> m_event;
    std::optional<engine::RowReader::Query> m_participants;
};

} // namespace reports
