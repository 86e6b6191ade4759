#pragma once

namespace data {

class DataSource;
class Field;

// What a bound control hears from its data source. Every call comes on the
// user-interface thread while the dataset is consistent.
class DataLink
{
public:
    virtual ~DataLink() = default;

    // The dataset opened or closed.
    virtual void activeChanged() {}
    // The rows in view changed (opened, refiltered, posted, cancelled, deleted,
    // a row inserted).
    virtual void dataSetChanged() {}
    // The current row moved.
    virtual void dataSetScrolled() {}
    // A field of the current row changed; null when the whole row did.
    virtual void recordChanged(Field* field) { (void)field; }
    // The state moved between browse, edit and insert.
    virtual void editingChanged() {}
    // Write typed text that is not yet in the field into it. Called before a
    // post and before the pending row is finished; may raise, which stops the
    // post or the finishing.
    virtual void updateData() {}
    // Whether the control holds typed text that is not yet in its field.
    virtual bool holdsTypedText() const { return false; }
    // The data source this link was added to is being destroyed; the link is
    // no longer in its list and must forget it.
    virtual void sourceDestroyed(DataSource* source) { (void)source; }
};

} // namespace data
