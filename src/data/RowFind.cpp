/*
 * Finds the next row with a field that begins with the text, going round the end once if needed
 * and telling the caller so. findRow() picks one of two ways: findInView() compares the field
 * texts of the rows row by row, while findByKey() has the row source search for a key and then
 * locates that key in the dataset.
 */
#include "RowFind.h"

#include "Dataset.h"
#include "FindText.h"

#include <limits>
#include <optional>
#include <vector>

namespace data {

namespace {

FoundRow findInView(const Dataset& dataset, const std::vector<const Field*>& fields,
                    const QString& text, FindStep step)
{
    const int count = dataset.recordCount();
    if (count == 0)
        return {};
    const int current = dataset.recNo();
    const bool backwards = step == FindStep::Previous;
    // First starts before the first row; Next and Previous beside the
    // current one, the current row itself being tried last.
    int start = step == FindStep::First ? -1 : current;
    // Previous without a current row starts just past the end, so the last row is tried first and
    // nothing counts as wrapped.
    if (start < 0 && backwards)
        start = count;
    for (int i = 1; i <= count; ++i) {
        // With 5 rows and row 3 current, Next gives raw 4, 5, 6, 7, 8, that is rows 4, 0, 1, 2, 3;
        // raw 5 and above count as wrapped. Adding count before the second remainder keeps a
        // negative raw in range.
        const int raw = backwards ? start - i : start + i;
        const int row = ((raw % count) + count) % count;
        for (const Field* f : fields)
            if (engine::beginsForFind(f->textAt(row), text))
                return {row, raw < 0 || raw >= count};
    }
    return {};
}

FoundRow findByKey(const Dataset& dataset, const QStringList& columns, const QString& text,
                   FindStep step)
{
    const RowSource& source = dataset.rowSource();
    const QString& keyColumn = dataset.keyColumnName();
    const bool backwards = step == FindStep::Previous;
    const qint64 outside =
        backwards ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    qint64 from = outside;
    if (step != FindStep::First && dataset.recNo() >= 0) {
        const engine::Value key = dataset.fieldByName(QStringLiteral("ID"))->value();
        if (key.isInteger())
            from = key.toInteger();
    }
    bool wrapped = false;
    // A key the file holds and the list does not (a row another program
    // added after the list was read past it) is passed over.
    for (;;) {
        std::optional<qint64> key = source.findKey(keyColumn, columns, text, from, backwards);
        if (!key) {
            // A search that began at the outside end has covered all keys already, so only one
            // begun at a current key gets a second pass.
            if (wrapped || from == outside)
                return {};
            wrapped = true;
            from = outside;
            continue;
        }
        const int row = dataset.locateKey(*key);
        if (row >= 0)
            return {row, wrapped};
        // The loop moves on only because findKey() is to look strictly beyond from.
        from = *key;
    }
}

} // namespace

FoundRow findRow(const Dataset& dataset, const QStringList& fields, const QString& text,
                 FindStep step)
{
    std::vector<const Field*> found;
    bool stored = true;
    for (const QString& name : fields) {
        const Field* f = dataset.fieldByName(name);
        stored = stored && !f->isLookup();
        found.push_back(f);
    }
    if (!dataset.isActive() || text.isEmpty())
        return {};
    // A single lookup field sends the whole search through the view. ID must be present because
    // findByKey() reads the current key from it.
    if (stored && dataset.readsInPieces() && !dataset.keyColumnName().isEmpty() &&
        dataset.findField(QStringLiteral("ID")))
        return findByKey(dataset, fields, text, step);
    return findInView(dataset, found, text, step);
}

} // namespace data
