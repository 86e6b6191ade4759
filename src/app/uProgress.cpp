/*
 * Puts up a fixed-size, application-modal window whose two labels are rewritten and repainted from
 * inside a long piece of work on the same thread.
 */
#include "uProgress.h"

#include "ui_uProgress.h"

#include <QCoreApplication>
#include <QLocale>

TfProgress::TfProgress() : QWidget(nullptr, Qt::Dialog), ui(new Ui::TfProgress)
{
    ui->setupUi(this);
    setFixedSize(size());
    setWindowModality(Qt::ApplicationModal);
}

TfProgress::~TfProgress() = default;

void TfProgress::showReading(const QString& reading, std::size_t rows)
{
    ui->LReading->setText(QStringLiteral("Читается: %1").arg(reading));
    ui->LRows->setText(
        QStringLiteral("Прочитано строк: %1").arg(QLocale().toString(qulonglong(rows))));
    if (!isVisible())
        show();
    // Key and mouse events stay queued here until a later pass takes them.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
