#pragma once

#include "WindowOnDemand.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TfImport;
}

// The import window "Импорт из таблицы": a class brought in from a
// spreadsheet (.xlsx, .ods, .csv).
class TfImport : public QWidget
{
    Q_OBJECT

public:
    // A window owned by `owner`: no taskbar entry of its own, kept in front
    // of it and hidden while it is minimised. Closing only hides it; the
    // file read stays shown.
    explicit TfImport(QWidget* owner);
    ~TfImport() override;

    // "Закрыть": hides the window.
    void BBCloseClick();

private:
    std::unique_ptr<Ui::TfImport> ui;
};

// Made the first time it is used (see program::createWindows).
extern WindowOnDemand<TfImport> fImport;
