#include "ReadAhead.h"

#include "Dataset.h"

#include <QScopeGuard>

// The zero interval timer calls readPiece() whenever the event loop is idle; each call ends at the
// first dataset whose readAhead() returns true.
ReadAhead::ReadAhead(Datasets datasets, Report report, QObject* parent)
    : QObject(parent), m_datasets(std::move(datasets)), m_report(std::move(report))
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &ReadAhead::readPiece);
}

void ReadAhead::readPiece()
{
    m_reading = true;
    const auto over = qScopeGuard([this] { m_reading = false; });
    for (data::Dataset* ds : m_datasets()) {
        try {
            if (ds->readAhead())
                return;
        } catch (const std::exception& e) {
            m_report(e);
            // The timer keeps running, so the next turn goes through the datasets again.
            return;
        }
    }
    m_timer.stop();
}
