#pragma once

#include "History.h"
#include "WindowOnDemand.h"

#include <QWidget>

#include <map>
#include <memory>
#include <vector>

namespace Ui {
class TfHistory;
}

// The window "История изменений": the file's recorded changes, or one
// student's (his row and every row of his), newest first in `TWEntries`
// (time, what, action, and a line per field with its old and new value),
// read a piece at a time as the list is scrolled to its end; the days shown
// chosen in `DEFrom` and `DETo` (their first value, "—", bounds nothing);
// "Отменить изменение" (`BUndo`) for the selected change; and how many
// school years the history is kept (`SEYears`, the user's configuration).
class TfHistory : public QWidget
{
    Q_OBJECT

public:
    // A window owned by `owner`: no taskbar entry of its own, kept in front
    // of it. Closing only hides it.
    explicit TfHistory(QWidget* owner);
    ~TfHistory() override;

    // Shows the whole file's history from its newest entry; the student's
    // `name` titles the window for one student (`student` not 0). Raises
    // EngineError when the file keeps no history (the history is off) or
    // reading fails; the list is then left as it was.
    void showHistory(qint64 student = 0, const QString& name = {});

    // "Отменить изменение": the pending rows are finished first (a later
    // change of their own may then stand in the way), a refusal is raised
    // naming the later change (EngineError), else the user confirms and the
    // change is undone (data::History::undo), the data module shows it and
    // the list is read again.
    void BUndoClick();

    // The key of the entry of the selected line; 0 for none.
    qint64 selectedEntry() const;

private:
    // Reads the list again from its newest entry.
    void reload();
    // Reads the next piece and adds its lines.
    void readMore();
    void updateUndo();
    data::HistoryFilter filter() const;

    std::unique_ptr<Ui::TfHistory> ui;
    qint64 m_student = 0;
    std::map<qint64, data::HistoryEntry> m_entries; // of the lines shown
    qint64 m_oldest = 0;                            // the last entry read; 0 before the first piece
    bool m_atEnd = false;
};

// Made the first time it is used (see program::createWindows).
extern WindowOnDemand<TfHistory> fHistory;
