/*
 * Fills one labelled box per group detail from the values read while the dialog is constructed,
 * and on saving hands the trimmed texts to the data layer together with those first values. Boxes,
 * labels, columns and values are matched by index alone, so their orders must agree.
 */
#include "uGroup.h"

#include "Anchors.h"
#include "Guard.h"
#include "WindowPlacement.h"
#include "ui_uGroup.h"

#include <QLabel>

TfGroup::TfGroup(engine::Connection& conn, QWidget* owner)
    : QDialog(owner), ui(new Ui::TfGroup), m_conn(conn), m_read(data::readGroupDetails(conn))
{
    ui->setupUi(this);
    m_boxes = {ui->EGroupName, ui->ETutor, ui->ESchool, ui->ESchoolYear};
    const std::array<QLabel*, engine::kGroupColumns.size()> labels{ui->LGroupName, ui->LTutor,
                                                                   ui->LSchool, ui->LSchoolYear};
    for (std::size_t i = 0; i < m_boxes.size(); ++i) {
        const engine::GroupColumn& column = engine::kGroupColumns[i];
        labels[i]->setText(QString::fromUtf8(column.caption) + u':');
        m_boxes[i]->setAccessibleName(QString::fromUtf8(column.caption));
        // The limit precedes the text because QLineEdit cuts what it holds to its maximum length.
        m_boxes[i]->setMaxLength(column.size);
        m_boxes[i]->setText(m_read.texts[i]);
    }

    // Wider, the window gives the boxes the room for longer names.
    using namespace controls;
    new Anchors(this, {{"EGroupName", AnchorLeft | AnchorTop | AnchorRight},
                       {"ETutor", AnchorLeft | AnchorTop | AnchorRight},
                       {"ESchool", AnchorLeft | AnchorTop | AnchorRight},
                       {"ESchoolYear", AnchorLeft | AnchorTop | AnchorRight},
                       {"BBSave", AnchorRight | AnchorBottom},
                       {"BBCancel", AnchorRight | AnchorBottom}});
    new WindowPlacement(this);

    onSignal(ui->BBSave, &QPushButton::clicked, this, [this] { BBSaveClick(); });
    onSignal(ui->BBCancel, &QPushButton::clicked, this, [this] { reject(); });
    ui->EGroupName->setFocus();
}

// Defined here, where Ui::TfGroup is a complete type, as deleting it through unique_ptr requires.
TfGroup::~TfGroup() = default;

void TfGroup::BBSaveClick()
{
    std::array<QString, engine::kGroupColumns.size()> texts;
    // Outer spaces are dropped, so a box holding only spaces is saved as an empty text.
    for (std::size_t i = 0; i < m_boxes.size(); ++i)
        texts[i] = m_boxes[i]->text().trimmed();
    // If this raises, accept() is not reached and the dialog stays open.
    data::saveGroupDetails(m_conn, m_read, texts);
    accept();
}
