#!/usr/bin/env python3
"""The import of a class from a spreadsheet in the real velmora executable on
a private Xvfb display, driven as a user would with xdotool.

Cases:
  csv     a demo database and a class list saved by Russian Excel (Windows-1251,
          semicolons, one "ФИО" column, the mother's name and phone): "Файл"
          clicked in the main window's menu bar, "Импорт из таблицы…" taken
          with Down and Enter, "Выбрать файл…" pressed with the space bar and
          the file's path typed into the open dialog; "Импортировать"
          clicked. The file then holds the students, each with the mother,
          and the main window's student list, read through the AT-SPI
          accessibility bus as a screen reader reads it, shows the first of
          them as its current row. The program then ends cleanly and the
          students are still there.

Needs what tst_e2e_accessible.py needs: at-spi2-core, python3-pyatspi and
dbus-daemon (scripts/deps.sh).
"""

import contextlib
import os
import sqlite3
import sys
import time

import tst_e2e_accessible as accessible

from e2e import (ERROR_BOX, WAIT, Failure, click, close_main_and_expect_exit, log_in,
                 press, press_keys, type_text, visible_windows, wait_for_any, wait_gone,
                 window_size)

IMPORT = "Импорт из таблицы"
OPEN = "Выбрать таблицу"
MENU_FILE = (18, 10)  # "Файл" in the menu bar, at the top of the main window

CLASS = [
    ("Зайцева Алина Игоревна", "+7 912 100-00-01", "Зайцева Ольга Петровна", "+7 912 200-00-01"),
    ("Морозов Кирилл Андреевич", "+7 912 100-00-02", "Морозова Ирина Викторовна", ""),
    ("Соколов Тимур Ренатович", "", "Соколова Дина Маратовна", "+7 912 200-00-03"),
]


def rows(database, sql, *args):
    with contextlib.closing(sqlite3.connect("file:%s?mode=ro" % database, uri=True)) as db:
        return db.execute(sql, args).fetchall()


def imported(database):
    """(surname, name, patronymic, phone, mother's surname, her phone) of the
    class's students in the file."""
    return rows(database,
                "SELECT s.Surnames, s.NameST, s.Middle_nameS, s.Phone, p.SurnameP, p.Phohe "
                "FROM Student s JOIN Parents p ON p.ID_stud = s.ID "
                "JOIN Legal_representative l ON l.ID = p.ID_legal AND l.Name_statutes = 'Мать' "
                "WHERE s.Surnames IN ('Зайцева', 'Морозов', 'Соколов') ORDER BY s.ID")


def expected():
    return [tuple(full.split()) + (phone, mother.split()[0], mother_phone)
            for full, phone, mother, mother_phone in CLASS]


def case_csv(session, program):
    display, args = session.display, session.args
    sheet = os.path.join(session.folder, "класс 7Б.csv")
    with open(sheet, "wb") as f:
        f.write("ФИО;Телефон;ФИО матери;Телефон матери\r\n".encode("cp1251"))
        for row in CLASS:
            f.write((";".join(row) + "\r\n").encode("cp1251"))
    before = rows(session.database, "SELECT count(*) FROM Student")[0][0]

    main_window = log_in(display, program)
    click(display, main_window, *MENU_FILE)
    time.sleep(0.3)
    # The menu holds the keyboard once open: its first item is the import.
    press_keys(display, "Down", "Return")
    title, window = wait_for_any(display, program, [IMPORT, ERROR_BOX])
    if title != IMPORT:
        raise Failure("an error box came instead of the import window")

    # "Выбрать файл…" has the focus.
    press(display, window, "space")
    title, dialog = wait_for_any(display, program, [OPEN, ERROR_BOX])
    if title != OPEN:
        raise Failure("an error box came instead of the open dialog")
    press(display, dialog, "ctrl+a")
    type_text(display, sheet)
    press(display, dialog, "Return")
    wait_gone(display, OPEN, dialog)
    time.sleep(0.5)
    if visible_windows(display, ERROR_BOX):
        raise Failure("an error box came after the file was chosen")

    # "Импортировать" is in the window's bottom right corner, left of
    # "Закрыть" (90 wide), beside the window's margin of 8.
    width, height = window_size(display, window)
    click(display, window, width - 8 - 90 - 6 - 55, height - 8 - 12)
    title, box = wait_for_any(display, program, [ERROR_BOX], gone=[window, main_window])
    from_file = imported(session.database)
    if from_file != expected():
        raise Failure("the file holds %s, not the class %s" % (from_file, expected()))
    press(display, box, "Return")
    wait_gone(display, ERROR_BOX, box)
    after = rows(session.database, "SELECT count(*) FROM Student")[0][0]
    if after != before + len(CLASS):
        raise Failure("the file holds %d students, %d before the import of %d"
                      % (after, before, len(CLASS)))

    # The main window's list shows them at once, on the first of them.
    reader, at = READER, READER.at
    app = accessible.poll("velmora on the accessibility bus", reader.application)
    frame = accessible.poll("the main window on the accessibility bus",
                            lambda: reader.window(app, "fMain"))
    table = accessible.poll("the student list", lambda: reader.table_with_headers(
        frame, accessible.STUDENT_HEADERS))
    first = CLASS[0][0].split()[:2]

    def current_is_first():
        t = table.queryTable()
        for r in range(t.nRows):
            cell = t.getAccessibleAt(r, 0)
            if ([cell.name, t.getAccessibleAt(r, 1).name] == first
                    and reader.states(cell).contains(at.STATE_SELECTED)):
                return True
        return False

    accessible.poll("the student list standing on %s" % " ".join(first), current_is_first)

    close_main_and_expect_exit(display, program, args.xclose)
    if imported(session.database) != expected():
        raise Failure("the imported students are gone after the end")


CASES = {"csv": case_csv}


# Made before the program starts, as tst_e2e_accessible.py makes it.
READER = None

def keep_reader(reader):
    global READER
    READER = reader


if __name__ == "__main__":
    sys.exit(accessible.main_with_reader(CASES, keep_reader))
