#include "DataSource.h"

#include "DataLink.h"
#include "Dataset.h"

#include <algorithm>

namespace data {

DataSource::DataSource(QString name, Dataset* dataset, bool autoEdit)
    : m_name(std::move(name)), m_dataset(dataset), m_autoEdit(autoEdit)
{
    if (m_dataset)
        m_dataset->attachSource(this);
}

DataSource::~DataSource()
{
    if (m_dataset)
        m_dataset->detachSource(this);
    // Controls may outlive their data source (windows made before the data
    // module and destroyed after it): they are told to forget it.
    const std::vector<DataLink*> links = std::move(m_links);
    m_links.clear();
    for (DataLink* link : links)
        link->sourceDestroyed(this);
}

bool DataSource::requestEdit()
{
    if (!m_dataset)
        return false;
    if (m_autoEdit && m_dataset->state() == Dataset::State::Browse)
        m_dataset->Edit();
    return m_dataset->isEditing();
}

void DataSource::addLink(DataLink* link)
{
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end())
        m_links.push_back(link);
}

void DataSource::removeLink(DataLink* link)
{
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

} // namespace data
