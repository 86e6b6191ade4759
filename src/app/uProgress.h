#pragma once

#include <QWidget>

#include <cstddef>
#include <memory>

namespace Ui {
class TfProgress;
}

// "Открытие базы данных": shown while a long opening reads the database,
// naming what it reads and how many rows so far. It takes no input and has
// no button: the reading cannot be stopped half-way.
class TfProgress : public QWidget
{
    Q_OBJECT

public:
    TfProgress();
    ~TfProgress() override;

    // Shows `reading` and `rows`, and has the window drawn at once: the
    // reading goes on on this thread. Input waits until the reading is over.
    void showReading(const QString& reading, std::size_t rows);

private:
    std::unique_ptr<Ui::TfProgress> ui;
};
