#include "ModalBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace controls {

int runModal(const std::function<void(QMessageBox&)>& setUp)
{
    // Either may go away while the box runs its own event loop.
    const QPointer<QWidget> owner = QApplication::activeWindow();
    const QPointer<QWidget> focus = QApplication::focusWidget();
    QMessageBox box(owner);
    box.setWindowModality(Qt::ApplicationModal);
    setUp(box);
    const int result = box.exec();
    if (owner)
        owner->activateWindow();
    if (focus)
        focus->setFocus();
    return result;
}

} // namespace controls
