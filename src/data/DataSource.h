#pragma once

#include <QString>

#include <vector>

namespace data {

class DataLink;
class Dataset;

// Binds one dataset to controls and, for a master, to detail datasets.
class DataSource
{
public:
    DataSource(QString name, Dataset* dataset, bool autoEdit);
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    const QString& name() const { return m_name; }
    Dataset* dataset() const { return m_dataset; }
    bool autoEdit() const { return m_autoEdit; }

    // A control that wants to change its field asks here first. With auto-edit
    // on, a dataset in browse state is put into edit state (on an empty
    // dataset that starts an insert). Returns whether the dataset is now in
    // edit or insert state. May raise what Edit raises.
    bool requestEdit();

    void addLink(DataLink* link);
    void removeLink(DataLink* link);
    const std::vector<DataLink*>& links() const { return m_links; }

private:
    QString m_name;
    Dataset* m_dataset;
    bool m_autoEdit;
    std::vector<DataLink*> m_links;
};

} // namespace data
