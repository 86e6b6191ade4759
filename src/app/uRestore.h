#pragma once

#include "BackupCopies.h"

#include <QDialog>

#include <memory>
#include <vector>

namespace Ui {
class TfRestore;
}

// "Восстановление из копии": the copies in the backups folder of the file,
// newest first, with their date and time, kind and what they hold. The user
// chooses one and restores it ("Восстановить"): the copy is checked first (a
// copy that cannot take the file's place is refused in the error box, and
// the window stays), then the user is asked, with the copy's date, and the
// window is accepted with the copy chosen. Esc and "Отмена" close it with
// nothing chosen. It changes no file itself.
class TfRestore : public QDialog
{
    Q_OBJECT

public:
    // The copies of the database at `databasePath`.
    TfRestore(const QString& databasePath, QWidget* owner);
    ~TfRestore() override;

    // The copy accepted: its path; empty while none is.
    const QString& chosenCopy() const { return m_chosen; }

    // When the copy was made, as the list shows it ("16.12.2026 15:42:07").
    static QString whenText(const data::BackupCopy& copy);

    void BBRestoreClick();

private:
    void updateRestore();

    std::unique_ptr<Ui::TfRestore> ui;
    std::vector<data::BackupCopy> m_copies;
    QString m_chosen;
};
