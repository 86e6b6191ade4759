#pragma once

#include "NameOrder.h"
#include "Narrowing.h"
#include "Report.h"
#include "RowsByKey.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace reports {

// "Список участников мероприятия": the participants of one event (a trip), in
// the order of their names, each with every parent's full name and phone, a
// line a parent in the order they were entered; a participant without parents
// has a line that says so. One block per participant, read by its key when it
// is asked for.
class EventParticipantsReport : public Report
{
public:
    explicit EventParticipantsReport(const Narrowing& narrowing);

    QString title() const override;
    void readBlock(int index, BlockSink& sink) override;

protected:
    // Raises engine::EngineError when no event is chosen or it is not in the
    // file.
    int prepareBlocks(engine::RowReader& reader) override;

private:
    std::int64_t m_event;
    NameOrder m_order;
    std::vector<std::int64_t> m_students;
    std::optional<RowsByKey> m_rows;
};

} // namespace reports
