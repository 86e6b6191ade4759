#pragma once

#include "NameOrder.h"
#include "Report.h"
#include "RowReader.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace reports {

// "Карточка студента": everything stored about one student, in four blocks:
// the personal data, the parents, the sections the student attends and the
// events the student took part in, with the personal results.
//
// Made for kEveryStudent, it holds the card of every student, in the order of
// their names, each starting a page of its own, its first heading naming the
// student; four blocks a student, each read when it is asked for.
class StudentCardReport : public Report
{
public:
    static constexpr std::int64_t kEveryStudent = -1;

    explicit StudentCardReport(std::int64_t student);

    // "Карточка студента: " and the student's full name, once prepared;
    // "Карточки всех студентов" for every student.
    QString title() const override;
    bool startsPage(int index) const override;
    void readBlock(int index, BlockSink& sink) override;
    // Three columns, "Раздел", "Поле", "Значение": one row per field of the
    // personal data, and per column of every parent, section and event
    // ("Родитель 1", "Статус", "Мать"); each value of the kind its column has.
    // For every student, a column "Студент" with the full name in front.
    void writeTable(TableWriter& out) override;

protected:
    // Raises engine::EngineError when the student is not in the file.
    int prepareBlocks(engine::RowReader& reader) override;

private:
    void readPersonalData(std::int64_t student, BlockSink& sink);
    void readParents(std::int64_t student, BlockSink& sink);
    void readSections(std::int64_t student, BlockSink& sink);
    void readEvents(std::int64_t student, BlockSink& sink);
    // The student's full name; empty when the student is not in the file.
    QString nameOf(std::int64_t student, bool& found);

    std::int64_t m_student;
    std::vector<std::int64_t> m_students; // whose cards, in their order
    QString m_name;
    NameOrder m_order;
};

} // namespace reports
