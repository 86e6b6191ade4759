/*
 * Turns an exception into a title and a message and shows them in a modal box, or passes them to
 * the installed sink instead. showError() is the entry point; it takes the text from
 * errorMessage(), which looks through nested exceptions for the deepest usable one. The sink is
 * shared by the whole program.
 */
#include "ErrorBox.h"

#include "ModalBox.h"
#include "SilentAbort.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace controls {

namespace {

ErrorSink& sink()
{
    static ErrorSink s;
    return s;
}

// The innermost failure that carries a message, following nested failures.
QString innermostMessage(const std::exception& e)
{
    // Does nothing when e carries no nested exception. "Open failed" wrapping "Disk full" yields
    // "Disk full"; an empty inner message, or an inner exception of another type, falls back to
    // the outer text.
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        const QString deeper = innermostMessage(inner);
        if (!deeper.isEmpty())
            return deeper;
    } catch (...) {
    }
    return QString::fromUtf8(e.what());
}

} // namespace

QString applicationTitle(const QString& executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    // The first character keeps its case: "report.exe" gives "report".
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString applicationTitle()
{
    return applicationTitle(QCoreApplication::applicationFilePath());
}

QString errorMessage(const std::exception& failure)
{
    if (dynamic_cast<const SilentAbort*>(&failure))
        return {};
    QString message = innermostMessage(failure);
    if (!message.isEmpty() && message.back().unicode() > u'.')
        message += u'.';
    return message;
}

void setErrorSink(ErrorSink s)
{
    sink() = std::move(s);
}

void showError(const std::exception& failure)
{
    // Tested by type, because an empty message alone could also come from a real failure.
    if (dynamic_cast<const SilentAbort*>(&failure))
        return;
    const QString title = applicationTitle();
    const QString message = errorMessage(failure);
    if (sink()) {
        sink()(title, message);
        return;
    }
    runModal([&](QMessageBox& box) {
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(title);
        box.setText(message);
        box.setStandardButtons(QMessageBox::Ok);
    });
}

} // namespace controls
