#pragma once

#include "GroupDetails.h"

#include <QDialog>

#include <array>
#include <memory>

class QLineEdit;

namespace engine {
class Connection;
}

namespace Ui {
class TfGroup;
}

// "Сведения о группе": the group's name, the tutor, the school and the
// school year the file keeps, as boxes to change them, each holding no more
// than its column does. "Сохранить" stores them in one write and closes the
// window; a write that fails is said in the error box and the window stays
// with what was typed. Esc and "Отмена" close it with nothing written.
class TfGroup : public QDialog
{
    Q_OBJECT

public:
    // Reads the details of the file open through `conn`, which outlives the
    // window. Raises EngineError as data::readGroupDetails() does (a file of
    // an older version keeps none), and then there is no window.
    TfGroup(engine::Connection& conn, QWidget* owner);
    ~TfGroup() override;

    // The box of each detail, in the order of engine::kGroupColumns.
    QLineEdit* box(std::size_t detail) const { return m_boxes[detail]; }

    void BBSaveClick();

private:
    std::unique_ptr<Ui::TfGroup> ui;
    engine::Connection& m_conn;
    data::GroupDetails m_read;
    std::array<QLineEdit*, engine::kGroupColumns.size()> m_boxes{};
};
