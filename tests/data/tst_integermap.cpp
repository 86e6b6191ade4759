// The hash from integers to row numbers behind a snapshot's key look-ups and
// a detail's keys read: each case adds a series of keys, beside a standard
// hash that does the same, and after every growth of the array, and at the
// end, both hold the same number for every key added and none for keys that
// were not.

#include "IntegerMap.h"

#include <QTest>

#include <limits>
#include <unordered_map>
#include <vector>

using data::IntegerMap;

namespace {

struct Keys
{
    qint64 first = 0;
    qint64 step = 1; // each key this far from the last
    int count = 0;
    int repeatEvery = 0; // every n-th key is one added before (0: none)
};

} // namespace

Q_DECLARE_METATYPE(Keys)

class TestIntegerMap : public QObject
{
    Q_OBJECT

private slots:
    void holdsWhatWasAdded_data();
    void holdsWhatWasAdded();
    void clearForgetsEverything();
};

void TestIntegerMap::holdsWhatWasAdded_data()
{
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<int>("reserved");

    const auto add = [](const char* name, Keys k, int reserved = 0) {
        QTest::newRow(name) << k << reserved;
    };
    add("a table's IDs, one after another", {.first = 1, .step = 1, .count = 5000});
    add("negative keys and zero", {.first = -2500, .step = 1, .count = 5000});
    add("keys far apart, all alike in their low bits",
        {.first = 0, .step = 1 << 20, .count = 3000});
    add("keys near the ends of the range", {.first = std::numeric_limits<qint64>::min(),
                                            .step = std::numeric_limits<qint64>::max() / 500,
                                            .count = 1000});
    add("keys added again keep their first number",
        {.first = 7, .step = 3, .count = 4000, .repeatEvery = 3});
    add("room reserved first", {.first = 100, .step = 11, .count = 3000}, 3000);
}

void TestIntegerMap::holdsWhatWasAdded()
{
    QFETCH(Keys, keys);
    QFETCH(int, reserved);

    IntegerMap map;
    map.reserve(std::size_t(reserved));
    std::unordered_map<qint64, std::uint32_t> plain;
    std::vector<qint64> added;
    const auto checkAll = [&] {
        for (const auto& [key, row] : plain)
            if (map.find(key) != qint64(row))
                return false;
        // Keys between those added are not held.
        for (const qint64 key : added)
            if (!plain.count(key + 1) && map.contains(key + 1))
                return false;
        return map.size() == plain.size();
    };

    std::size_t memory = map.memoryUsed();
    qint64 next = keys.first;
    for (int i = 0; i < keys.count; ++i) {
        const bool repeat = keys.repeatEvery && i % keys.repeatEvery == keys.repeatEvery - 1;
        const qint64 key = repeat ? added[std::size_t(i) * 7 % added.size()] : next;
        if (!repeat)
            next += keys.step;
        const bool isNew = plain.emplace(key, std::uint32_t(i)).second;
        QCOMPARE(map.insert(key, std::uint32_t(i)), isNew);
        if (isNew)
            added.push_back(key);
        if (map.memoryUsed() != memory) {
            memory = map.memoryUsed();
            QVERIFY2(checkAll(),
                     qPrintable(QStringLiteral("after the array grew at key %1").arg(i)));
        }
    }
    QVERIFY(checkAll());
    if (reserved)
        QCOMPARE(map.memoryUsed(), memory); // never grew past what was reserved
}

void TestIntegerMap::clearForgetsEverything()
{
    IntegerMap map;
    for (std::uint32_t i = 0; i < 100; ++i)
        map.insert(qint64(i) * 5, i);
    map.clear();
    QCOMPARE(map.size(), std::size_t(0));
    QCOMPARE(map.memoryUsed(), std::size_t(0));
    QCOMPARE(map.find(0), qint64(-1));
    QVERIFY(map.insert(5, 42));
    QCOMPARE(map.find(5), qint64(42));
    QCOMPARE(map.find(10), qint64(-1));
}

QTEST_GUILESS_MAIN(TestIntegerMap)
#include "tst_integermap.moc"
