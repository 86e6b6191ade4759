#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace testsupport {

// Hands the next modal window to `answer` once it shows (looked for every
// 20 ms while `context` lives), as a user answers the dialog a click opened.
inline void whenDialogShows(QObject* context, std::function<void(QWidget*)> answer)
{
    auto* timer = new QTimer(context);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        answer(dialog);
    });
    timer->start();
}

// Answers the next file dialog by typing `path` into its name box and
// accepting it, after `look` has seen the dialog as it was shown. Another
// modal window is closed.
inline void answerFileDialog(QObject* context, const QString& path,
                             std::function<void(QFileDialog*)> look = {})
{
    whenDialogShows(context, [path, look](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        auto* name =
            dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name) {
            w->close();
            return;
        }
        if (look)
            look(dialog);
        name->setText(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

} // namespace testsupport
