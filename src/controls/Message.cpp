#include "Message.h"

#include "ErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

namespace controls {

namespace {

MessageSink& sink()
{
    static MessageSink s;
    return s;
}

} // namespace

void setMessageSink(MessageSink s)
{
    sink() = std::move(s);
}

void showMessage(const QString& text)
{
    const QString title = applicationTitle();
    if (sink()) {
        sink()(title, text);
        return;
    }
    const QPointer<QWidget> owner = QApplication::activeWindow();
    const QPointer<QWidget> focus = QApplication::focusWidget();
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, owner);
    box.setWindowModality(Qt::ApplicationModal);
    // Centred on the screen, not on its owner.
    box.adjustSize();
    if (const QScreen* screen = owner ? owner->screen() : QApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    box.exec();
    if (owner)
        owner->activateWindow();
    if (focus)
        focus->setFocus();
}

} // namespace controls
