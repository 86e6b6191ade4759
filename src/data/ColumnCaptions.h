#pragma once

#include <QString>

namespace data {

// What the windows call a column of one of the eight tables: the title of its
// row on the student card, of its column in a grid, or of its label ("Фамилия",
// "Статус", "Личные результаты"); a lookup's key column is called after what
// it shows ("ID_section": "Секция"). The one list of these words below the
// windows (the student's come from engine::kStudentColumns); the empty text
// for a column the windows never show by name, such as a key.
QString columnCaption(const QString& table, const QString& column);

} // namespace data
