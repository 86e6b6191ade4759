/*
 * Keeps both ends of a link in step: a detail points at its master's dataset, whose own link lists
 * that detail, so joining, leaving and destruction here change both sides. A detail asks follow()
 * for the master's key and filterText() for its wording as a condition. Calls the other way, from
 * master to details, go through the list.
 */
#include "MasterLink.h"

#include "DataSource.h"
#include "Dataset.h"

#include <algorithm>
#include <exception>

namespace data {

MasterLink::~MasterLink()
{
    if (m_masterDataset) {
        auto& d = m_masterDataset->m_link.m_details;
        d.erase(std::remove(d.begin(), d.end(), &m_owner), d.end());
    }
    // With m_masterDataset null, follow() on such a detail returns an inactive link, whatever
    // field and column it still holds.
    for (Dataset* detail : m_details) {
        detail->m_link.m_master = nullptr;
        detail->m_link.m_masterDataset = nullptr;
    }
}

void MasterLink::setMaster(DataSource* master, const QString& field)
{
    // Leaving comes before joining, so setting the same master again does not list this detail
    // twice.
    if (m_masterDataset) {
        auto& d = m_masterDataset->m_link.m_details;
        d.erase(std::remove(d.begin(), d.end(), &m_owner), d.end());
    }
    m_master = master;
    m_masterDataset = master ? master->dataset() : nullptr;
    m_field = field;
    if (m_masterDataset)
        m_masterDataset->m_link.m_details.push_back(&m_owner);
}

MasterLink::Shown MasterLink::follow() const
{
    if (!m_masterDataset || !m_masterDataset->isActive() || m_column < 0)
        return {};
    const engine::Value key = m_masterDataset->masterKey();
    // A key that is not an integer still gives an active link, so the view is empty instead of
    // unfiltered.
    return {true, key.isInteger() ? std::optional<qint64>(key.toInteger()) : std::nullopt};
}

QString MasterLink::filterText(const Shown& shown) const
{
    if (!shown.active)
        return {};
    return QStringLiteral("(%1=%2)").arg(m_field, shown.key ? QString::number(*shown.key)
                                                            : QStringLiteral("Null"));
}

void MasterLink::finishDetails() const
{
    for (Dataset* d : m_details)
        if (d->isActive())
            d->CheckBrowseMode();
}

void MasterLink::notifyDetails() const
{
    std::exception_ptr failure;
    for (Dataset* d : m_details) {
        try {
            d->masterChanged();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace data
