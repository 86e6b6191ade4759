#include "ReadAhead.h"

#include "Dataset.h"

#include <QEvent>
#include <QWindow>

#include <exception>

ReadAhead::ReadAhead(QWindow* window, Datasets datasets, Report report, QObject* parent)
    : QObject(parent), m_window(window), m_datasets(std::move(datasets)),
      m_report(std::move(report))
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &ReadAhead::readPiece);
    if (m_window->isExposed())
        m_timer.start();
    else
        m_window->installEventFilter(this);
}

bool ReadAhead::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
        m_window->removeEventFilter(this);
        m_timer.start();
    }
    return false;
}

void ReadAhead::readPiece()
{
    for (data::Dataset* ds : m_datasets()) {
        try {
            if (ds->readAhead())
                return;
        } catch (const std::exception& e) {
            m_report(e);
            return;
        }
    }
    m_timer.stop();
}
