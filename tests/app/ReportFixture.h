#pragma once

#include "TestSupport.h"

// A small group for the report tests, made to catch the faults of ordering
// and writing: namesakes (two students alike in every name, a third differing
// in the patronymic, a fourth only in the case of the surname), ё and е in
// surnames and titles, Latin after Cyrillic, empty and missing fields, a
// student without parents, a parent without a status, a section entered twice
// for one student, a section nobody attends, an event without date or
// participants, two events on one day; and cells holding commas, double
// quotes, a line break and text a spreadsheet would take for a formula.
inline QString reportGroup();

// The group's rows after the head of the students' insert.
inline const char* const kReportGroupRows = R"sql(
  (1, 'Ёлкин', 'Антон', 'Петрович', '+7 912 000-00-01', '4,5', 'Школа № 5',
      'ул. Ленина, д. 1, кв. 2', 'Полная', 'холост', '01.09.2020'),
  (2, 'Елкин', 'Борис', 'Ильич', '', '', 'Гимназия "Эрудит"',
      'пер. Тихий, 3' || char(13, 10) || 'подъезд 2', 'Неполная', '', ''),
  (3, 'иванов', 'Антон', 'Сергеевич', '+7 900 000-00-03', NULL, 'Школа № 5', NULL, NULL, NULL,
      NULL),
  (4, 'Иванов', 'Антон', 'Андреевич', '=1+2', NULL, NULL, '=HYPERLINK("http://x")', NULL,
      NULL, NULL),
  (5, 'Иванов', 'Антон', 'Андреевич', '-', NULL, NULL, NULL, NULL, NULL, NULL),
  (6, 'Абрамова', 'Яна', '', '', '', '', '', '', '', ''),
  (7, 'Яковлев', 'Ян', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (8, 'Smith', 'John', '', '', '', '', '', '', '', '');
INSERT INTO Parents (ID, SurnameP, NameP, Middle_NameP, Phohe, Data, ID_stud, ID_legal) VALUES
  (1, 'Ёлкина', 'Мария', 'Ивановна', '+7 900 111-22-33', '', 1, 1),
  (2, 'Ёлкин', 'Пётр', '', '8 (900) 444-55-66', 'работает, "в командировке"', 1, 2),
  (3, 'Елкина', 'Ольга', NULL, '', NULL, 2, 3),
  (4, 'Иванова', 'Нина', 'Львовна', '+7 900 000-00-04', '', 4, NULL);
INSERT INTO Sections (ID, Title, Descpription) VALUES
  (1, 'Шахматы', 'Для начинающих, по средам'), (2, 'Ёлочка', NULL),
  (3, 'английский клуб', ''), (4, 'Танцы', 'Бальные');
INSERT INTO Section_visits (ID_stud, ID_section) VALUES
  (2, 1), (1, 1), (5, 1), (4, 1), (4, 1), (3, 2), (6, 3), (1, 2);
INSERT INTO Event (ID, Title, Date, Data, Result, ID_statutes_of_the_event) VALUES
  (1, 'Олимпиада по математике', '2024-03-12 00:00:00', '', '2 место в районе', 3),
  (2, 'Поход', '2024-05-20 09:30:15', '', '', 1),
  (3, 'Субботник', NULL, NULL, NULL, NULL),
  (4, 'Выставка', '2024-03-12 00:00:00', '', NULL, 2);
INSERT INTO Activity (ID, ID_event, ID_stud, Personal_results) VALUES
  (1, 1, 2, '1 место'), (2, 1, 1, 'участник, грамота'), (3, 1, 7, ''),
  (4, 2, 6, 'дошла до конца'), (5, 4, 8, 'Winner');
)sql";

inline QString reportGroup()
{
    return testsupport::studentRowsInsert() + QString::fromUtf8(kReportGroupRows);
}
