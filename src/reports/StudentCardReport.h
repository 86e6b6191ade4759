#pragma once

#include "NameOrder.h"
#include "Report.h"
#include "RowReader.h"

#include <cstdint>
#include <optional>

namespace reports {

// "Карточка студента": everything stored about one student, in four blocks:
// the personal data, the parents, the sections the student attends and the
// events the student took part in, with the personal results.
class StudentCardReport : public Report
{
public:
    explicit StudentCardReport(std::int64_t student);

    // "Карточка студента: " and the student's full name, once prepared.
    QString title() const override;
    void readBlock(int index, BlockSink& sink) override;
    // Three columns, "Раздел", "Поле", "Значение": one row per field of the
    // personal data, and per column of every parent, section and event
    // ("Родитель 1", "Статус", "Мать"); each value of the kind its column has.
    void writeTable(TableWriter& out) override;

protected:
    // Raises engine::EngineError when the student is not in the file.
    int prepareBlocks(engine::RowReader& reader) override;

private:
    void readPersonalData(BlockSink& sink);
    void readParents(BlockSink& sink);
    void readSections(BlockSink& sink);
    void readEvents(BlockSink& sink);

    std::int64_t m_student;
    QString m_name;
    NameOrder m_order;
};

} // namespace reports
