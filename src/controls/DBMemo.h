#pragma once

#include "Bindable.h"
#include "FieldLink.h"
#include "TextInputGate.h"

#include <QPlainTextEdit>

namespace controls {

// A data-bound memo: a multi-line edit box with the edit box's rules. It
// shows its field of the current row; any input that changes the text first
// needs an edit from the data source and is dropped without one
// (TextInputGate); what is typed reaches the field when the focus leaves and
// when the row is posted.
// Unbound, it shows nothing and takes no typing. Tab moves the focus on.
class DBMemo : public QPlainTextEdit, public Bindable
{
    Q_OBJECT
    Q_PROPERTY(QString dataSource READ dataSourceName WRITE setDataSourceName)
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)

public:
    explicit DBMemo(QWidget* parent = nullptr);

    QString dataSourceName() const { return m_sourceName; }
    void setDataSourceName(const QString& name) { m_sourceName = name; }
    QString dataField() const { return m_link.fieldName(); }
    void setDataField(const QString& name) { m_link.setFieldName(name); }

    void setDataSource(data::DataSource* source) { m_link.setDataSource(source); }
    FieldLink& link() { return m_link; }

    // Writes typed text not yet in the field into it. Raises the conversion
    // failure, keeping the text, the focus and a whole-text selection.
    void writeBack();
    bool hasUnwrittenText() const { return m_dirty; }

    QStringList dataSourceNames() const override { return {m_sourceName}; }
    void bind(const DataSourceResolver& resolve) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void refresh();
    // The text as the field takes it: lines ended by line feeds, every other
    // character as typed.
    QString text() const;

    FieldLink m_link;
    TextInputGate* m_gate;
    QString m_sourceName;
    QString m_shown; // the field's text as last shown or written
    bool m_dirty = false;
    bool m_loading = false;
};

} // namespace controls
