#pragma once

#include "EditBuffer.h"
#include "Field.h"
#include "MasterLink.h"
#include "RowLoader.h"
#include "Snapshot.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace data {

class DatabaseConnection;
class DataSource;

// A table or query held as a snapshot: the rows read when they were first
// needed (see Open()) plus the changes made through it. What it shows never
// changes under the user while the view stays the same. It has a current row
// and a state; the row in edit or insert state is the pending row. Posted and
// deleted rows are written to the database at once, one row at a time.
// Dataset.cpp holds the states, moves and edits; DatasetLinks.cpp following a
// master (through its MasterLink), reading again and the lookups.
//
// Failures raise engine::EngineError (engine::DatabaseError for the
// messages that name the dataset); the dataset keeps the state it had. A read
// that finds the file damaged shows what could be read (see RowLoader) before
// it raises engine::DamagedFileError.
class Dataset
{
public:
    enum class State
    {
        Inactive,
        Browse,
        Edit,
        Insert
    };
    enum class Kind
    {
        Table,
        Query
    };

    Dataset(QString name, Kind kind, DatabaseConnection* connection);
    virtual ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    const QString& name() const { return m_name; }
    Kind kind() const { return m_kind; }

    // --- configuration, before opening ---
    void setTableName(const QString& table) { m_rows.loader.source().setTable(table); }
    const QString& tableName() const { return m_rows.loader.source().table(); }
    // Declared fields: the dataset then has exactly these, in this order, and
    // checks them against the columns when it opens.
    void setFieldDefs(std::vector<FieldDef> defs) { m_defs = std::move(defs); }
    // Rows are kept in ascending order of this field.
    void setIndexFieldName(const QString& field) { m_indexField = field; }
    // Makes this dataset a detail of `master`'s dataset: it shows the rows
    // whose `linkField` equals the master's current `ID`. The row order
    // becomes that of the link field.
    void setMaster(DataSource* master, const QString& linkField);
    DataSource* masterSource() const { return m_link.master(); }

    // --- the statement of a query, as lines ---
    const QStringList& sql() const { return m_rows.loader.source().lines(); }
    // Clearing or adding a line closes the query (cancelling a pending row).
    void clearSql();
    void addSql(const QString& line);
    // Runs the statement once; the query stays closed. Returns rows changed.
    qint64 ExecSQL() { return m_rows.loader.source().execute(); }

    // --- lifecycle ---
    // Opening prepares the statement and checks the fields against its
    // columns, raising as a read would (connecting first, with the login);
    // rows are read on the first request that needs them (a record count, a
    // move, a value, a change, a lookup through this dataset). A detail of a
    // table then reads only the rows of its master's current key, each key's
    // rows once, through the index of its link; with its master closed, every
    // row. What was read stays as read, with the changes made through the
    // dataset, until it closes.
    void Open();
    // Open() in two steps, for datasets opened together: the first makes the
    // dataset active and tells no one; the second tells the bound controls,
    // the lookups and the details, which may then read rows (and raise what
    // reading raises).
    void openQuietly();
    void announceOpen();
    void Close();
    bool isActive() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    // The changed mark of the pending row.
    bool isModified() const { return m_edit.isModified(); }
    // A table, or a query over one table, on a database that can be written.
    bool canModify() const;

    // --- rows in view ---
    int recordCount() const;
    int recNo() const // -1 without a current row
    {
        needRows();
        return m_rows.current;
    }
    bool isEmpty() const { return recordCount() == 0; }
    // The view row of the pending new row, or -1.
    int insertRow() const { return m_state == State::Insert ? m_insertPos : -1; }

    void First();
    void Prior();
    void Next();
    void Last();
    void MoveTo(int viewRow);
    void MoveBy(int distance);

    // Puts the current row into edit state. On a detail that shows no row
    // while its master's row is being typed, that row is posted first, so
    // that a detail linked by the master's own key edits the master's new
    // row; with still no row, Edit works as Insert.
    void Edit();
    // A new row before the current one, or after the last. In a detail the
    // row belongs to the master's current row: a master row being typed is
    // posted first (a refusal raises, and nothing changes here), and without
    // a master row nothing is inserted and the refusal is raised.
    void Insert();
    void Append();
    // Writes the pending row. A detail's row whose link is empty is refused.
    void Post();
    void Cancel();
    void Delete();
    // Finishes the pending row: bound controls write back, then the row is
    // posted when changed and cancelled when not.
    void CheckBrowseMode();

    // Called after every successful post, with the dataset in browse state on
    // the posted row.
    void setAfterPost(std::function<void(Dataset&)> handler) { m_afterPost = std::move(handler); }
    // Called as the current row is about to be deleted, with its key: after
    // every check that the dataset makes before, with no transaction open
    // and nothing deleted yet. When it raises, nothing is deleted and the
    // failure goes on to Delete()'s caller.
    void setBeforeDelete(std::function<void(Dataset&, qint64 key)> handler)
    {
        m_beforeDelete = std::move(handler);
    }
    // Called after every successful delete of a stored row, with the key the
    // row had and the dataset in browse state on the row that follows.
    void setAfterDelete(std::function<void(Dataset&, qint64 key)> handler)
    {
        m_afterDelete = std::move(handler);
    }

    // Copies into this dataset's snapshot the stored values of the row of
    // `source` that is current there: the row with the same key, every column
    // of the same name. Rows being edited here are left alone. Returns
    // whether a row was updated.
    bool refreshRowFrom(const Dataset& source);

    // Reads again from the database the rows whose `field` holds `value`:
    // those the snapshot lacks are added where the row order puts them (at
    // the end without one), those it holds take their stored values anew,
    // except the row being edited. The current row stays current; an empty
    // view that gains rows stands on its first. Returns how many rows were
    // added. Only for a dataset whose rows carry their table's key. Raises
    // what the read raises, changing nothing.
    int fetchRows(const QString& field, qint64 value);
    // fetchRows() of the row current in `source`, a dataset over the same
    // table that has just posted it, by its key, without reading the file:
    // the row is taken as `source` holds it, with the key its insert was
    // given, which is what the file gives for it. Where `source` lacks one
    // of this dataset's columns (by name, held alike), the row is read from
    // the file after all. Returns how many rows were added; 0 also when
    // `source` has no current row with a key.
    int takeRowFrom(const Dataset& source);

    // Drops from the snapshot, without writing the file, the rows whose
    // integer `field` holds `value`: rows another dataset over the same table
    // (or the file's own deletes that go with a row) took from the file. The
    // row being edited stays; the current row stays current when it stays,
    // else the view's first row is. Returns how many rows went; 0 also while
    // closed or when the dataset has no such column.
    int forgetRows(const QString& field, qint64 value);

    // The condition of the detail link, "(F=v)" or "(F=Null)"; empty when
    // the link is not active.
    QString filterText() const;

    // --- fields ---
    int fieldCount() const { return int(m_fields.size()); }
    Field* field(int index) const { return m_fields[size_t(index)].get(); }
    Field* findField(const QString& name) const;   // any letter case; null when absent
    Field* fieldByName(const QString& name) const; // raises "Field '%s' not found"

    // The view row whose `field` holds `key` as stored, or -1. Values compare
    // as typed: an integer matches an integer or a real of the same value,
    // text matches text, and a missing value matches nothing. The pending
    // row counts with its stored values; a new one matches nothing. Raises
    // "Field '%s' not found" for an unknown field. A search of the key
    // column goes through a hash; other columns are searched row by row.
    int locate(const QString& field, const engine::Value& key) const;
    // locate() of the row whose ID is `key`, except that a list read in
    // pieces is read only as far as that key, never to its end.
    int locateKey(qint64 key) const;
    // Whether the rows are a list read in pieces (see readAhead()), and
    // where they come from, with the name in its table of the key column
    // by whose order they are read: for finding in the rows not read yet.
    bool readsInPieces() const { return m_rows.loader.readsInPieces(); }
    const RowSource& rowSource() const { return m_rows.loader.source(); }
    const QString& keyColumnName() const { return m_rows.loader.keyColumn(); }

    // --- for data sources and controls ---
    void attachSource(DataSource* source);
    void detachSource(DataSource* source);
    const std::vector<DataSource*>& sources() const { return m_sources; }
    // Asks every bound control to write its typed text into its field.
    void updateRecord();

    // A list read in pieces (one table read front to back, of its own) reads
    // its first rows with a count of the rest when first asked, and further
    // rows as they are looked at; readAhead() reads the next piece, for a
    // caller with time to spare, and tells the controls when the list turned
    // out longer or shorter than counted. Returns whether more is left.
    bool readAhead();

    std::size_t memoryUsed() const;
    // Rows held: those read, and those added through the dataset.
    std::size_t rowsHeld() const { return m_rows.snap.result().rowCount; }

private:
    friend class Field;
    // For a master's key and a detail's following of it.
    friend class MasterLink;

    [[noreturn]] void fail(const QString& text) const; // "<name>: text"
    [[noreturn]] void failReadOnly() const;
    void checkActive() const;
    // checkActive(), and the rows of the view read.
    void checkRows() const;
    // Reads what the view needs, once after opening; the current row is then
    // its first.
    void needRows() const;
    // Reading in pieces: whether the row at `pos` of the row order is held,
    // reading up to it first; reading at least `count` rows more; reading
    // every row left.
    bool holdRow(std::size_t pos) const;
    void readPieces(std::size_t count) const;
    void readRest() const;
    // The row of the view at `pos` of the snapshot (the new row being
    // inserted counted in); -1 for a position past the rows.
    int viewRowAt(std::size_t pos) const;
    // Works out the view for the master's current row (all rows without an
    // active link) and reads what it needs.
    void applyRange() const;
    void moveCurrent(int viewRow);
    // Leaves edit or insert state, dropping the pending row, and tells no one.
    void dropPendingRow();
    // Post() once the bound controls have written back: they are asked once
    // for each finish.
    void postWritten();

    int physicalRow(int viewRow) const; // -1 for the pending new row
    engine::Value storedValue(int physRow, int column) const;
    engine::Value cellValue(int viewRow, int column) const;
    engine::Value lookupValue(const Field& field, int viewRow) const;
    // Finishes the pending rows of the lookup datasets; after a field of the
    // current row was written, tells the controls that its lookups changed.
    void touchLookups(const Field* written = nullptr);
    // A field's value written into the pending row (see Field::setValue).
    void writeField(Field& field, engine::Value v);

    // fetchRows() once its rows are at hand: `fresh`, with the snapshot's
    // columns, are those whose `field` holds `value`.
    int takeRows(const engine::ResultSet& fresh, const QString& field, qint64 value);
    // After rows of the snapshot were added or dropped: the view worked out
    // again with the row that was current (physical row `currentPhys`, or the
    // pending new row `pendingNew`) current again, else the first; the
    // controls told.
    void keepCurrent(int pendingNew, int currentPhys);

    // Insert and Append: a new row before the current one or after the last.
    void startInsert(bool atEnd);

    // After a post, a cancel, an insert begun or a delete: tells the
    // controls that the rows and the state changed, the details to follow
    // the current row, and works the lookups out again.
    void tellRowsChanged();

    // Master-detail
    // Before the master's row `masterKey` is deleted, with the file locked:
    // raises when the file's rows of that key are not those this detail
    // holds. Nothing while the link is not active.
    void checkRowsOfMaster(qint64 masterKey);
    // The detail's side of MasterLink::notifyDetails(): follows the master's
    // new current row, telling its controls and its own details when the
    // view changed.
    void masterChanged();
    engine::Value masterKey() const;
    // A master row still being typed (the master in insert state, changed)
    // is posted; nothing while the link is not active. Raises what the post
    // raises.
    void postTypedMasterRow();
    // Before a new row of a detail: postTypedMasterRow(), then raises,
    // inserting nothing, when the master has no current row with a key.
    // Only while the link is active.
    void needMasterRow();

    template <typename F> void notify(F&& f);

    // What reading on demand changes, also when a const function asks for
    // rows: the rows held and how to read more, the view over them and what
    // it shows of the master, and the current row, which the view's first
    // working out puts on its first row.
    struct Rows
    {
        Rows(RowSource::Kind kind, DatabaseConnection* connection) : loader(kind, connection) {}

        RowLoader loader;
        Snapshot snap;
        std::size_t begin = 0, end = 0; // the rows in view: positions [begin, end) of the row order
        bool viewReady = false;         // the view worked out and its rows read
        bool countChanged = false;      // a read in pieces changed the count untold
        // As the view was last worked out; the condition's text is made of
        // it only when asked for.
        MasterLink::Shown link;
        int current = -1; // the view row of the current row, -1 without one
    };

    QString m_name;
    Kind m_kind;
    DatabaseConnection* m_connection;
    std::vector<FieldDef> m_defs;
    QString m_indexField;

    MasterLink m_link;
    std::vector<DataSource*> m_sources;

    mutable Rows m_rows;
    std::vector<std::unique_ptr<Field>> m_fields;
    int m_idColumn = -1;

    State m_state = State::Inactive;
    int m_insertPos = -1;
    EditBuffer m_edit; // the pending row, by snapshot column

    std::function<void(Dataset&)> m_afterPost;
    std::function<void(Dataset&, qint64)> m_beforeDelete;
    std::function<void(Dataset&, qint64)> m_afterDelete;
};

} // namespace data
