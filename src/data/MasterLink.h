#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace data {

class Dataset;
class DataSource;

// The link between a detail dataset and its master, from both ends: the
// master's data source and the detail's link field, and the details that
// follow a master. A detail shows the rows whose link field holds its
// master's current key; follow() works out which key that is, and
// notifyDetails() has every detail follow a new master row.
class MasterLink
{
public:
    // What a detail's view shows of its master. The link is active while the
    // master is open and the link field is among the detail's columns; the
    // view then shows the rows of the master's current key, and none for a
    // master row without one.
    struct Shown
    {
        bool active = false;
        std::optional<qint64> key;

        bool operator==(const Shown&) const = default;
    };

    explicit MasterLink(Dataset& owner) : m_owner(owner) {}
    // Leaves its master's details; its own details are left without a master.
    ~MasterLink();
    MasterLink(const MasterLink&) = delete;
    MasterLink& operator=(const MasterLink&) = delete;

    // Follows `master`'s dataset (none when null) through the link field
    // `field`, leaving the master followed before.
    void setMaster(DataSource* master, const QString& field);
    DataSource* master() const { return m_master; }
    // Null without a master, and once the master's dataset is gone.
    Dataset* masterDataset() const { return m_masterDataset; }
    const QString& field() const { return m_field; }
    // The link field's column among the detail's columns as it last opened,
    // -1 without one.
    int column() const { return m_column; }
    void setColumn(int column) { m_column = column; }

    // What the view shows for the master as it is now. The master is asked
    // for its key (and reads its rows for it) only while the link is active;
    // raises what that read raises.
    Shown follow() const;
    // The condition of what is shown, "(F=v)" or "(F=Null)"; empty while the
    // link is not active.
    QString filterText(const Shown& shown) const;

    // --- the master's end ---
    const std::vector<Dataset*>& details() const { return m_details; }
    // Finishes the pending row of every open detail (see
    // Dataset::CheckBrowseMode); a refusal raises and stops there.
    void finishDetails() const;
    // Every detail follows the master's current row, also when one of them
    // cannot read its rows; the first failure is raised after.
    void notifyDetails() const;

private:
    Dataset& m_owner;
    DataSource* m_master = nullptr;
    Dataset* m_masterDataset = nullptr;
    QString m_field;
    int m_column = -1;
    std::vector<Dataset*> m_details;
};

} // namespace data
