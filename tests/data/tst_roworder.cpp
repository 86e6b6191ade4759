// The row order of a snapshot: rows in ascending order of one column, rows
// without a value first, rows of equal value in the order they came in,
// however many rows it holds and however they were placed, erased and given
// other values. Each case runs a seeded series of steps on the order and,
// beside it, on a plain list that does the same in the simplest way; after
// every step both hold the same rows in the same places, and the runs of
// values and the rows sought are found where the list has them.

#include "ColumnStore.h"
#include "RowOrder.h"

#include <QTest>

#include <algorithm>
#include <random>
#include <vector>

using data::RowOrder;
using engine::ColumnStore;
using engine::Storage;
using engine::Value;

namespace {

enum class Column
{
    Integer,
    Text,
    None
};

// The contract of RowOrder, one row at a time, with linear searches.
class PlainOrder
{
public:
    PlainOrder(const ColumnStore* column, bool keyed) : m_column(column), m_keyed(keyed) {}

    std::vector<std::uint32_t> rows;

    bool less(std::uint32_t a, std::uint32_t b) const
    {
        if (!m_column)
            return false;
        const bool nullA = m_column->isNull(a), nullB = m_column->isNull(b);
        if (nullA || nullB)
            return nullA && !nullB;
        if (m_column->storage() == Storage::Text)
            return m_column->text(a) < m_column->text(b);
        return m_column->integer(a) < m_column->integer(b);
    }

    // The rows ordered as they are listed.
    void sort(std::size_t count)
    {
        rows.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            rows[i] = std::uint32_t(i);
        std::stable_sort(rows.begin(), rows.end(),
                         [this](std::uint32_t a, std::uint32_t b) { return less(a, b); });
    }

    // The positions of the rows that order neither before nor after `row`.
    std::pair<std::size_t, std::size_t> equals(std::uint32_t row) const
    {
        std::size_t first = 0;
        while (first < rows.size() && less(rows[first], row))
            ++first;
        std::size_t last = first;
        while (last < rows.size() && !less(row, rows[last]))
            ++last;
        return {first, last};
    }

    std::size_t place(std::uint32_t row, std::size_t pos)
    {
        pos = std::min(pos, rows.size());
        const auto [first, last] = equals(row);
        if (m_keyed) {
            // An integer order column puts the row at the nearest place of
            // its run.
            pos = std::clamp(pos, first, last);
        } else if (m_column) {
            const bool fitsLeft = pos == 0 || !less(row, rows[pos - 1]);
            const bool fitsRight = pos == rows.size() || !less(rows[pos], row);
            if (!fitsLeft || !fitsRight)
                pos = last;
        }
        rows.insert(rows.begin() + std::ptrdiff_t(pos), row);
        return pos;
    }

private:
    const ColumnStore* m_column;
    bool m_keyed;
};

struct Scenario
{
    Column column = Column::Integer;
    int sortedFirst = 0;       // rows ordered at once by sort() before the rest
    int batches = 0;           // then added by insertMany(), so many batches
    int batch = 0;             // of so many rows each
    int keys = 0;              // values drawn from this many
    int nullEvery = 0;         // every n-th row added has no value (0: none)
    bool oneKeyABatch = false; // a batch's rows share a value, as a detail's read of one key
    int posts = 0;             // after each batch: rows placed at a position drawn at random
    int erases = 0;            // rows erased
    int changes = 0;           // rows given another value, then erased and placed again
    bool emptiedAtEnd = false; // at last every row erased, one at a time
};

} // namespace

Q_DECLARE_METATYPE(Scenario)

class TestRowOrder : public QObject
{
    Q_OBJECT

private slots:
    void rowsStayInOrder_data();
    void rowsStayInOrder();

private:
    void checkSame(const RowOrder& order, const PlainOrder& plain, const ColumnStore* column,
                   const std::vector<Value>& keysToSeek, std::mt19937& random);
};

void TestRowOrder::rowsStayInOrder_data()
{
    QTest::addColumn<Scenario>("scenario");

    const auto add = [](const char* name, Scenario s) { QTest::newRow(name) << s; };
    add("one student's rows at a time, a thousand students",
        {.batches = 1000, .batch = 3, .keys = 100000, .oneKeyABatch = true});
    add("students read again: their rows go after their equals",
        {.batches = 600, .batch = 4, .keys = 40, .oneKeyABatch = true});
    add("one value, rows over many blocks keep the order they came in",
        {.batches = 40, .batch = 50, .keys = 1});
    add("runs of one value longer than a block, among many rows",
        {.sortedFirst = 80000, .batches = 4, .batch = 1100, .keys = 30, .oneKeyABatch = true});
    add("rows without a value among them",
        {.batches = 400, .batch = 5, .keys = 300, .nullEvery = 4});
    add("many rows at once are merged in one pass",
        {.sortedFirst = 1000, .batches = 5, .batch = 900, .keys = 500, .nullEvery = 9});
    add("rows sorted at once, then posted among them",
        {.sortedFirst = 3000, .batches = 60, .batch = 1, .keys = 200, .posts = 6});
    add("rows posted at chosen places in a long run of one value",
        {.batches = 80, .batch = 10, .keys = 2, .posts = 5});
    add("rows erased until blocks are empty", {.batches = 300,
                                               .batch = 4,
                                               .keys = 1000,
                                               .oneKeyABatch = true,
                                               .erases = 2,
                                               .emptiedAtEnd = true});
    add("rows given other values",
        {.sortedFirst = 700, .batches = 200, .batch = 3, .keys = 50, .nullEvery = 7, .changes = 3});
    add("everything interleaved", {.sortedFirst = 600,
                                   .batches = 300,
                                   .batch = 6,
                                   .keys = 400,
                                   .nullEvery = 5,
                                   .oneKeyABatch = true,
                                   .posts = 2,
                                   .erases = 3,
                                   .changes = 2,
                                   .emptiedAtEnd = true});
    add("text order column: posted, erased, given other values", {.column = Column::Text,
                                                                  .sortedFirst = 600,
                                                                  .batches = 200,
                                                                  .batch = 4,
                                                                  .keys = 90,
                                                                  .nullEvery = 6,
                                                                  .posts = 3,
                                                                  .erases = 3,
                                                                  .changes = 2});
    add("no order column: a list read piece by piece",
        {.column = Column::None, .sortedFirst = 300, .batches = 12, .batch = 1000});
    add("no order column: appended, posted, erased", {.column = Column::None,
                                                      .sortedFirst = 600,
                                                      .batches = 200,
                                                      .batch = 5,
                                                      .posts = 3,
                                                      .erases = 4});
}

void TestRowOrder::checkSame(const RowOrder& order, const PlainOrder& plain,
                             const ColumnStore* column, const std::vector<Value>& keysToSeek,
                             std::mt19937& random)
{
    QCOMPARE(order.size(), plain.rows.size());
    for (std::size_t pos = 0; pos < plain.rows.size(); ++pos)
        if (order[pos] != plain.rows[pos])
            QFAIL(qPrintable(QStringLiteral("row %1 at position %2, expected row %3")
                                 .arg(order[pos])
                                 .arg(pos)
                                 .arg(plain.rows[pos])));

    const bool keyed = column && column->storage() == Storage::Integer;
    for (const Value& key : keysToSeek) {
        std::pair<std::size_t, std::size_t> expected{0, 0};
        if (keyed && (key.isNull() || key.isInteger())) {
            std::size_t first = 0;
            const auto before = [&](std::uint32_t row) {
                if (column->isNull(row))
                    return !key.isNull();
                return !key.isNull() && column->integer(row) < key.toInteger();
            };
            while (first < plain.rows.size() && before(plain.rows[first]))
                ++first;
            std::size_t last = first;
            while (last < plain.rows.size() &&
                   (key.isNull() ? column->isNull(plain.rows[last])
                                 : !column->isNull(plain.rows[last]) &&
                                       column->integer(plain.rows[last]) == key.toInteger()))
                ++last;
            expected = {first, last};
        }
        QCOMPARE(order.run(key), expected);
    }

    if (plain.rows.empty())
        return;
    for (int i = 0; i < 4; ++i) {
        const std::size_t pos =
            std::uniform_int_distribution<std::size_t>(0, plain.rows.size() - 1)(random);
        const std::uint32_t row = plain.rows[pos];
        QCOMPARE(order.find(row, 0, order.size()), pos);
        QCOMPARE(order.find(row, pos / 2, pos + 1), pos);
        QCOMPARE(order.find(row, 0, pos), pos); // absent from the range
        QCOMPARE(order.find(row, pos + 1, order.size()), order.size());
    }
}

void TestRowOrder::rowsStayInOrder()
{
    QFETCH(Scenario, scenario);

    std::mt19937 random(20240917);
    const auto draw = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const Storage storage = scenario.column == Column::Text ? Storage::Text : Storage::Integer;
    ColumnStore cells(storage);
    const ColumnStore* column = scenario.column == Column::None ? nullptr : &cells;
    const bool keyed = scenario.column == Column::Integer;

    // Values spread over negatives and positives, not in the order drawn.
    const auto valueOf = [&](int k) {
        const qint64 v = qint64(k) * 7919 % 100003 - 50000;
        return storage == Storage::Text ? Value::text(QStringLiteral("k%1").arg(v))
                                        : Value::integer(v);
    };
    int added = 0;
    const auto drawValue = [&] {
        ++added;
        if (scenario.nullEvery && added % scenario.nullEvery == 0)
            return Value();
        return valueOf(draw(std::max(1, scenario.keys)));
    };
    const auto appendRow = [&](const Value& v) {
        cells.append(v);
        return std::uint32_t(cells.size() - 1);
    };

    RowOrder order;
    PlainOrder plain(column, keyed);
    for (int i = 0; i < scenario.sortedFirst; ++i)
        appendRow(drawValue());
    order.sort(column, cells.size());
    plain.sort(cells.size());

    std::vector<Value> keysToSeek{Value(), valueOf(0), Value::integer(-60000),
                                  Value::integer(60000), Value::real(1.5)};
    checkSame(order, plain, column, keysToSeek, random);
    std::size_t largest = plain.rows.size();

    for (int b = 0; b < scenario.batches; ++b) {
        std::vector<std::uint32_t> rows;
        const Value batchValue = drawValue();
        for (int i = 0; i < scenario.batch; ++i)
            rows.push_back(appendRow(scenario.oneKeyABatch ? batchValue : drawValue()));
        order.insertMany(rows);
        for (std::uint32_t row : rows)
            plain.place(row, plain.rows.size());
        keysToSeek.resize(5);
        keysToSeek.push_back(cells.value(rows.back()));
        keysToSeek.push_back(valueOf(draw(std::max(1, scenario.keys))));
        checkSame(order, plain, column, keysToSeek, random);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("after batch %1").arg(b)));

        for (int i = 0; i < scenario.posts; ++i) {
            const std::uint32_t row = appendRow(drawValue());
            const std::size_t pos = std::size_t(draw(int(plain.rows.size()) + 1));
            QCOMPARE(order.place(row, pos), plain.place(row, pos));
        }
        for (int i = 0; i < scenario.erases && !plain.rows.empty(); ++i) {
            const std::size_t pos = std::size_t(draw(int(plain.rows.size())));
            order.erase(pos);
            plain.rows.erase(plain.rows.begin() + std::ptrdiff_t(pos));
        }
        for (int i = 0; i < scenario.changes && !plain.rows.empty(); ++i) {
            // As a posted edit of the order value does: the row leaves its
            // place and is placed again from where it was.
            const std::size_t pos = std::size_t(draw(int(plain.rows.size())));
            const std::uint32_t row = plain.rows[pos];
            cells.set(row, drawValue());
            order.erase(pos);
            plain.rows.erase(plain.rows.begin() + std::ptrdiff_t(pos));
            QCOMPARE(order.place(row, pos), plain.place(row, pos));
        }
        checkSame(order, plain, column, keysToSeek, random);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("after the changes following batch %1").arg(b)));
        largest = std::max(largest, plain.rows.size());
    }
    // The rows went past one block.
    QVERIFY(largest > RowOrder::kMaxBlock);

    if (!scenario.emptiedAtEnd)
        return;
    for (int erased = 1; !plain.rows.empty(); ++erased) {
        const std::size_t pos = std::size_t(draw(int(plain.rows.size())));
        order.erase(pos);
        plain.rows.erase(plain.rows.begin() + std::ptrdiff_t(pos));
        if (erased % 50 == 0 || plain.rows.empty())
            checkSame(order, plain, column, keysToSeek, random);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("after %1 rows erased").arg(erased)));
    }
    // An emptied order takes rows again.
    const std::uint32_t row = appendRow(valueOf(1));
    QCOMPARE(order.place(row, 0), plain.place(row, 0));
    checkSame(order, plain, column, keysToSeek, random);
}

QTEST_GUILESS_MAIN(TestRowOrder)
#include "tst_roworder.moc"
