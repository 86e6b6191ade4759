#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TfReports;
}

// The reports window, empty.
class TfReports : public QWidget
{
    Q_OBJECT

public:
    // A window owned by `owner`: no taskbar entry of its own, kept in front
    // of it and hidden while it is minimised. Closing only hides it.
    explicit TfReports(QWidget* owner);
    ~TfReports() override;

private:
    std::unique_ptr<Ui::TfReports> ui;
};

extern TfReports* fReports;
