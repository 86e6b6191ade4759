#pragma once

#include <QFrame>

class QListView;

namespace data {
struct LookupDef;
} // namespace data

namespace controls {

class LookupListModel;

// The drop-down list of a lookup column: a popup listing the rows of a
// lookup dataset as the lookup shows them, whole, 7 rows high and scrolling
// for more. Only the rows in view are ever formatted.
//
// A click on a row, Enter, Alt+Down or Alt+Up takes the selected row (the
// list closes and `taken` is emitted); Esc or a click outside closes it
// without `taken`.
class LookupList : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kVisibleRows = 7;

    explicit LookupList(QWidget* parent = nullptr);
    ~LookupList() override;

    // Shows the rows of `lookup`'s dataset as the lookup shows them
    // (data::LookupDef::rowText) with row `selected` selected (none when
    // -1), `width` pixels wide, below `anchor` (global coordinates), or above
    // it when the screen has no room below. The dataset must stay valid while
    // the list is shown.
    void popup(const data::LookupDef& lookup, int selected, const QRect& anchor, int width);

    // The row selected in the list; -1 when none.
    int selectedRow() const;
    QListView* view() const { return m_view; }
    // The height of one row of the list.
    int rowHeight() const;

signals:
    void taken(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void take();

    QListView* m_view;
    LookupListModel* m_model;
};

} // namespace controls
