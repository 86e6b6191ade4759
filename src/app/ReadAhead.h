#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

class QWindow;

namespace data {
class Dataset;
}

// Reads the rest of the lists read in pieces while the program has nothing
// else to do: a piece per turn of the event loop, beginning once `window` is
// first on the screen, so that the first screen never waits for it. A failed
// read is reported and that list reads no more; the others go on.
class ReadAhead : public QObject
{
public:
    using Datasets = std::function<std::vector<data::Dataset*>()>;
    using Report = std::function<void(const std::exception&)>;

    ReadAhead(QWindow* window, Datasets datasets, Report report, QObject* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readPiece();

    QWindow* m_window;
    Datasets m_datasets;
    Report m_report;
    QTimer m_timer;
};
