/*
 * Passes a message to the sink if one is set, and otherwise shows it in a modal box.
 */
#include "Message.h"

#include "ErrorBox.h"
#include "ModalBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

namespace controls {

namespace {

MessageSink& sink()
{
    // Made on first use, so a sink can be set even while other statics are being initialized.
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
    runModal([&](QMessageBox& box) {
        box.setWindowTitle(title);
        box.setText(text);
        box.setStandardButtons(QMessageBox::Ok);
        // Centred on the screen, not on its owner.
        box.adjustSize();
        // Must follow adjustSize(), as half the box's size goes into the position.
        if (const QScreen* screen = box.screen())
            box.move(screen->availableGeometry().center() - box.rect().center());
    });
}

} // namespace controls
