#pragma once

#include "Bindable.h"
#include "FieldLink.h"

#include <QWidget>

#include <functional>

class QListView;
class QStyleOptionComboBox;

namespace controls {

class LookupListModel;

// A lookup combo box: its data field holds a key, and it shows, instead of the
// key, the list field of the list dataset's row whose key field equals it.
// The user picks another row from a drop-down list of the list dataset, with
// Up and Down, or by typing the start of the row's text; the box then asks its
// data source for an edit and stores that row's key in the data field.
//
// Every change goes through the edit rule of the bound controls: when the
// data source cannot put its dataset into edit or insert state, or the data
// field cannot be modified, the keystroke or choice is dropped.
//
// The drop-down list is a view over the list dataset: it holds no copy of
// the rows, and reads the texts of those it shows.
class DBLookupComboBox : public QWidget, public Bindable
{
    Q_OBJECT
    Q_PROPERTY(QString dataSource READ dataSourceName WRITE setDataSourceName)
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(QString listSource READ listSourceName WRITE setListSourceName)
    Q_PROPERTY(QString keyField READ keyField WRITE setKeyField)
    Q_PROPERTY(QString listField READ listField WRITE setListField)

public:
    // The most rows the drop-down list shows at once; more scroll.
    static constexpr int kDropDownRows = 7;
    // The search text holds at most this many characters.
    static constexpr int kMaxSearchLength = 32;
    // A character typed after a longer pause starts a new search.
    static constexpr qint64 kSearchPauseMs = 2000;

    explicit DBLookupComboBox(QWidget* parent = nullptr);
    ~DBLookupComboBox() override;

    QString dataSourceName() const { return m_sourceName; }
    void setDataSourceName(const QString& name) { m_sourceName = name; }
    QString dataField() const { return m_dataLink.fieldName(); }
    void setDataField(const QString& name) { m_dataLink.setFieldName(name); }
    QString listSourceName() const { return m_listSourceName; }
    void setListSourceName(const QString& name) { m_listSourceName = name; }
    QString keyField() const { return m_keyFieldName; }
    void setKeyField(const QString& name);
    QString listField() const { return m_listLink.fieldName(); }
    void setListField(const QString& name) { m_listLink.setFieldName(name); }

    void setDataSource(data::DataSource* source) { m_dataLink.setDataSource(source); }
    void setListSource(data::DataSource* source) { m_listLink.setDataSource(source); }

    // What the closed box shows: the list field of the matching list row, or
    // the empty text when no row matches or either dataset is closed.
    const QString& text() const { return m_text; }

    // The drop-down list. It lives as long as the box; hidden while closed,
    // when it lists no rows.
    QListView* dropDownList() const;
    bool isDroppedDown() const;
    // Opens the list with the current key's row selected (without one, the
    // first row highlighted, which Enter takes); closes it without a change.
    void dropDown();
    void closeUp();

    // The current search text of the incremental search.
    const QString& searchText() const { return m_search; }

    // The rows of the list, as the drop-down list shows them: how many, the
    // list field's text of one (row in 0..listRowCount() - 1), and the row
    // whose key equals the data field's value (-1 when none does).
    int listRowCount() const { return rowCount(); }
    QString listRowText(int row) const;
    int currentListRow() const { return matchingRow(); }

    // The clock that times the pauses between typed characters, in
    // milliseconds on any monotonic scale. Null restores the system's
    // monotonic clock.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);

    QStringList dataSourceNames() const override { return {m_sourceName, m_listSourceName}; }
    void bind(const DataSourceResolver& resolve) override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    data::Field* listKeyField() const;
    int rowCount() const;
    // The list row whose key equals the data field's value, or -1.
    int matchingRow() const;
    void refresh();
    // Whether the box can change its data field now or after an edit.
    bool canChange() const;
    // Stores the key of list row `row` in the data field, after the edit
    // rule; returns whether it did. Raises what the edit or the write raises.
    bool takeRow(int row);
    void takeFromList();
    void step(int delta);
    void search(const QString& typed);
    // Lists the list dataset's rows as they are now in the open list, its
    // current row the one of the data field's key.
    void relist();
    // In the open list, selects the row of the data field's key and makes it
    // current; without one, makes the first row current, unselected. Returns
    // the key's row, or -1.
    int markCurrentRow();
    int listRowHeight() const;
    void placeList();
    void initStyleOption(QStyleOptionComboBox* option) const;

    FieldLink m_dataLink;
    FieldLink m_listLink;
    QString m_sourceName;
    QString m_listSourceName;
    QString m_keyFieldName;
    QString m_text;
    class DropDownList;
    DropDownList* m_list = nullptr;
    LookupListModel* m_model = nullptr;
    bool m_refreshing = false;

    QString m_search;
    qint64 m_lastTyped = 0;
    bool m_typedBefore = false;
    Clock m_clock;
};

} // namespace controls
