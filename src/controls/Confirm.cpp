/*
 * Asks modal questions and turns the pressed button into a bool or an UnsavedWork. Each question
 * first looks for an answer function kept in a function-local static; when one is set, no box is
 * made. confirmDelete() and askYesNo() share one such function, while askAboutUnsaved() has its
 * own. confirmDelete() runs a box on its own stack; the other two go through runModal() and judge
 * by button pointers captured while the box was alive.
 */
#include "Confirm.h"

#include "ErrorBox.h"
#include "ModalBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace controls {

namespace {

ConfirmAnswer& answer()
{
    static ConfirmAnswer a;
    return a;
}

UnsavedAnswer& unsavedAnswer()
{
    static UnsavedAnswer a;
    return a;
}

} // namespace

void setUnsavedAnswer(UnsavedAnswer a)
{
    unsavedAnswer() = std::move(a);
}

UnsavedWork askAboutUnsaved(const QString& text, const QString& saveCaption)
{
    const QString title = applicationTitle();
    if (unsavedAnswer())
        return unsavedAnswer()(title, text);
    const QAbstractButton* save = nullptr;
    const QAbstractButton* discard = nullptr;
    const QAbstractButton* clicked = nullptr;
    runModal([&](QMessageBox& box) {
        // The box is gone when runModal returns: its answer is taken as given.
        QObject::connect(&box, &QMessageBox::buttonClicked, &box,
                         [&clicked](QAbstractButton* button) { clicked = button; });
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(title);
        box.setText(text);
        save = box.addButton(saveCaption, QMessageBox::AcceptRole);
        discard = box.addButton(QStringLiteral("Не сохранять"), QMessageBox::DestructiveRole);
        QPushButton* back = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
        box.setDefaultButton(back);
        box.setEscapeButton(back);
    });
    // The buttons went with the box, so these pointers are compared and must not be dereferenced.
    // A null `clicked` matches neither and ends as GoBack.
    if (clicked && clicked == save)
        return UnsavedWork::Save;
    if (clicked && clicked == discard)
        return UnsavedWork::Discard;
    return UnsavedWork::GoBack;
}

void setConfirmAnswer(ConfirmAnswer a)
{
    answer() = std::move(a);
}

bool confirmDelete(QWidget* parent)
{
    const QString title = QStringLiteral("Confirm");
    const QString text = QStringLiteral("Delete record?");
    if (answer())
        return answer()(title, text);
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton,
                    parent ? parent->window() : QApplication::activeWindow());
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel);
    box.exec();
    // This box is still alive, so it can be asked directly. Esc counts as `cancel` and gives
    // false.
    return box.clickedButton() == ok;
}

bool askYesNo(const QString& text, const QString& givenTitle)
{
    const QString title = givenTitle.isEmpty() ? applicationTitle() : givenTitle;
    if (answer())
        return answer()(title, text);
    const QAbstractButton* yes = nullptr;
    const QAbstractButton* clicked = nullptr;
    runModal([&](QMessageBox& box) {
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(title);
        box.setText(text);
        yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
        box.setDefaultButton(no);
        box.setEscapeButton(no);
        // Read before the box goes: runModal returns once it is gone.
        QObject::connect(&box, &QMessageBox::buttonClicked, &box,
                         [&](QAbstractButton* b) { clicked = b; });
    });
    // Without the first test, two null pointers would compare equal and an unanswered box would
    // read as "Да".
    return yes && clicked == yes;
}

} // namespace controls
