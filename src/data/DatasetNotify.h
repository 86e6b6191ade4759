#pragma once

// Telling a dataset's bound controls, for the dataset's own units only.

#include "DataLink.h"
#include "DataSource.h"
#include "Dataset.h"

namespace data {

// Calls `f` with every link of every data source of the dataset; a link or
// source that goes away meanwhile is still called, as the lists are copied.
template <typename F> void Dataset::notify(F&& f)
{
    const std::vector<DataSource*> sources = m_sources;
    for (DataSource* s : sources) {
        const std::vector<DataLink*> links = s->links();
        for (DataLink* l : links)
            f(l);
    }
}

} // namespace data
