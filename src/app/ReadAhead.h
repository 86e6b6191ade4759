#pragma once

#include <QObject>
#include <QTimer>

#include <exception>
#include <functional>
#include <vector>

namespace data {
class Dataset;
}

// Reads the rest of the lists read in pieces while the program has nothing
// else to do: a piece per turn of the event loop, from start() until every
// list is read. A failed read is reported and that list reads no more; the
// others go on. Damage found in a list is reported too, and the list reads
// on past it (see data::RowLoader).
class ReadAhead : public QObject
{
public:
    using Datasets = std::function<std::vector<data::Dataset*>()>;
    using Report = std::function<void(const std::exception&)>;

    ReadAhead(Datasets datasets, Report report, QObject* parent);
    void start() { m_timer.start(); }
    // Whether a piece is being read now.
    bool isReading() const { return m_reading; }

private:
    void readPiece();

    Datasets m_datasets;
    Report m_report;
    QTimer m_timer;
    bool m_reading = false;
};
