#pragma once

#include "Bindable.h"
#include "FieldLink.h"

#include <QWidget>

#include <array>

class QToolButton;

namespace controls {

// A navigator bar: picture buttons for Insert, Delete, Post and Cancel, in
// that order, only those configured. The bar takes no keyboard focus; its
// width (its height when vertical) is shared equally by the buttons.
class DBNavigator : public QWidget, public Bindable
{
    Q_OBJECT
    Q_PROPERTY(QString dataSource READ dataSourceName WRITE setDataSourceName)
    Q_PROPERTY(QString visibleButtons READ visibleButtons WRITE setVisibleButtons)
    Q_PROPERTY(bool vertical READ isVertical WRITE setVertical)

public:
    enum Button
    {
        Insert,
        Delete,
        Post,
        Cancel
    };

    explicit DBNavigator(QWidget* parent = nullptr);

    QString dataSourceName() const { return m_sourceName; }
    void setDataSourceName(const QString& name) { m_sourceName = name; }
    // A comma-separated list of "Insert", "Delete", "Post", "Cancel".
    QString visibleButtons() const;
    void setVisibleButtons(const QString& names);
    bool isVertical() const { return m_vertical; }
    void setVertical(bool vertical);

    void setDataSource(data::DataSource* source) { m_link.setDataSource(source); }
    QToolButton* button(Button b) const { return m_buttons[size_t(b)]; }

    // Carries out a button's action, as a click does.
    void click(Button b);

    QStringList dataSourceNames() const override { return {m_sourceName}; }
    void bind(const DataSourceResolver& resolve) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateButtons();
    void layoutButtons();

    FieldLink m_link;
    QString m_sourceName;
    std::array<QToolButton*, 4> m_buttons{};
    std::array<bool, 4> m_shown{true, true, true, true};
    bool m_vertical = false;
};

} // namespace controls
