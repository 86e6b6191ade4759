#!/usr/bin/env python3
"""A copy restored in the real velmora executable on a private Xvfb display,
driven as a user would with xdotool and read through the AT-SPI
accessibility bus as a screen reader reads it.

Cases:
  dayscopy  a demo database: the first student deleted with "Удалить" and
            "Да" (the day's copy is made before that first change); "Файл"
            clicked in the main window's menu bar, "Восстановить из копии…"
            taken with the keys; the list of copies, read from the bus, shows
            the day's copy ("начало дня") with the students it holds; it is
            chosen with Down, "Восстановить" clicked and the question, which
            names the copy's date, answered "Да". The program asks the login
            again, says where the file it replaced was kept, and shows the
            student again; the file holds him, and the folder of the copies
            holds the copy made before restoring, without him. The program
            then ends cleanly.

Needs what tst_e2e_accessible.py needs: at-spi2-core, python3-pyatspi and
dbus-daemon (scripts/deps.sh).
"""

import datetime
import os
import re
import sys
import time

import tst_e2e_accessible as accessible

from e2e import (ERROR_BOX, LOGIN, MAIN, Failure, close_main_and_expect_exit, click, log_in,
                 press, press_keys, run, visible_windows, wait_for_any, wait_gone)

RESTORE = "Восстановление из копии"
QUESTION = "Восстановление файла"
DELETE_QUESTION = "Удаление студента"
MENU_FILE = (18, 10)  # "Файл" in the menu bar, at the top of the main window
RESTORE_ITEM = 5      # "Восстановить из копии…", the fifth item of "Файл"
COPY_HEADERS = ["Дата и время", "Копия", "Студентов", "Родителей", "Мероприятий"]


def rows(database, sql, *args):
    return accessible.database_rows(database, sql, *args)


def click_on(display, reader, accessible_object):
    """A click at the middle of what the bus says the object covers."""
    x, y, w, h = accessible_object.queryComponent().getExtents(reader.at.DESKTOP_COORDS)
    result = run(display, "xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2),
                 "click", "1")
    if result.returncode != 0:
        raise Failure("the click on %r failed: %s" % (accessible_object.name, result.stderr))
    time.sleep(0.2)


def button(reader, window, name):
    return accessible.poll("the button \"%s\"" % name, lambda: next(iter(reader.find_all(
        window, lambda a: a.getRole() == reader.at.ROLE_PUSH_BUTTON and a.name == name)), None))


def labels(reader, window):
    return [label.name for label in reader.find_all(
        window, lambda a: a.getRole() == reader.at.ROLE_LABEL and a.name)]


def answer_yes(display, program, reader, app, title):
    """Waits for the question `title`, clicks "Да"; returns its text."""
    found, box = wait_for_any(display, program, [title, ERROR_BOX])
    if found != title:
        raise Failure("an error box came in place of the question \"%s\"" % title)
    window = accessible.poll("the question on the bus", lambda: reader.window(app, title))
    text = accessible.poll("the question's text", lambda: labels(reader, window))
    click_on(display, reader, button(reader, window, "Да"))
    wait_gone(display, title, box)
    return text


def copies(session):
    return accessible.backups(session)


def case_dayscopy(session, program):
    display, reader, at = session.display, READER, READER.at
    database = session.database
    main_window = log_in(display, program)
    app = accessible.poll("velmora on the accessibility bus", reader.application)
    frame = accessible.poll("the main window on the bus", lambda: reader.window(app, MAIN))

    # The change: the list's current student, its first, deleted.
    table = accessible.poll("the student list", lambda: reader.table_with_headers(
        frame, accessible.STUDENT_HEADERS))
    surname, name = accessible.poll("the list's first row", lambda: reader.cells(table)[0][:2])
    first = rows(database, "SELECT ID, Surnames FROM Student WHERE Surnames = ? AND NameST = ?",
                 surname, name)[0]
    count = rows(database, "SELECT count(*) FROM Student")[0][0]
    click_on(display, reader, button(reader, frame, "Удалить"))
    answer_yes(display, program, reader, app, DELETE_QUESTION)
    accessible.poll("the student gone from the file", lambda: rows(
        database, "SELECT count(*) FROM Student WHERE ID = ?", first[0]) == [(0,)])
    day = datetime.date.today()
    day_copy = "velmora-%s.mdb" % day.isoformat()
    if day_copy not in copies(session):
        raise Failure("no copy of the day before the first change: %s" % copies(session))

    # "Файл" → "Восстановить из копии…".
    click(display, main_window, *MENU_FILE)
    time.sleep(0.3)
    press_keys(display, *["Down"] * RESTORE_ITEM, "Return")
    title, window_id = wait_for_any(display, program, [RESTORE, ERROR_BOX])
    if title != RESTORE:
        raise Failure("an error box came instead of the window of the copies")
    window = accessible.poll("the window of the copies on the bus",
                             lambda: reader.window(app, RESTORE))
    listing = accessible.poll("the list of copies", lambda: next(iter(reader.find_all(
        window, lambda a: a.getRole() in (at.ROLE_TREE_TABLE, at.ROLE_TABLE, at.ROLE_TREE)
        and a.name == "Копии")), None))
    cells = accessible.poll("the copies' rows", lambda: [
        row for row in reader.cells(listing) if any(row)])
    headers = reader.headers(listing)
    if headers != COPY_HEADERS:
        raise Failure("the list's columns are %s, not %s" % (headers, COPY_HEADERS))
    day_rows = [i for i, row in enumerate(cells) if row[1] == "начало дня"]
    if len(day_rows) != 1:
        raise Failure("the list shows %s, not one copy of the start of the day" % cells)
    chosen = cells[day_rows[0]]
    if not chosen[0].startswith(day.strftime("%d.%m.%Y")) or chosen[2] != str(count):
        raise Failure("the day's copy reads %s: not today's with %d students" % (chosen, count))

    press(display, window_id, "Home")
    for _ in range(day_rows[0]):
        press(display, window_id, "Down")
    click_on(display, reader, button(reader, window, "Восстановить"))
    asked = answer_yes(display, program, reader, app, QUESTION)
    if not any(chosen[0] in text for text in asked):
        raise Failure("the question %s does not name the copy's date %s" % (asked, chosen[0]))

    # The program lets go of the file, swaps it and opens it again: the
    # login as at every connect, then where the replaced file went.
    title, login = wait_for_any(display, program, [LOGIN, ERROR_BOX])
    if title != LOGIN:
        raise Failure("an error box came in place of the login after the restore")
    press(display, login, "Return")
    wait_gone(display, LOGIN, login)
    title, box = wait_for_any(display, program, [ERROR_BOX])
    message = accessible.poll("the message on the bus", lambda: labels(
        reader, reader.window(app, ERROR_BOX) or frame))
    if not any(text.startswith("Файл восстановлен из копии") for text in message):
        raise Failure("after the restore the program says %s" % message)
    press(display, box, "Return")
    wait_gone(display, ERROR_BOX, box)

    if rows(database, "SELECT count(*) FROM Student WHERE ID = ?", first[0]) != [(1,)]:
        raise Failure("the deleted student is not back in the file")
    kept = [name for name in copies(session) if re.fullmatch(
        r"velmora-%s-\d\d\.\d\d\.\d\d-before-restoring\.mdb" % day.isoformat(), name)]
    if len(kept) != 1:
        raise Failure("the copies are %s: no one copy before restoring" % copies(session))
    before = os.path.join(session.folder, "velmora-backups", kept[0])
    if rows(before, "SELECT count(*) FROM Student WHERE ID = ?", first[0]) != [(0,)]:
        raise Failure("the copy before restoring holds the deleted student")

    # The windows made again show him.
    frame = accessible.poll("the main window on the bus again",
                            lambda: reader.window(app, MAIN))
    table = accessible.poll("the student list", lambda: reader.table_with_headers(
        frame, accessible.STUDENT_HEADERS))
    accessible.poll("the student %s in the list" % first[1], lambda: any(
        row and row[0] == first[1] for row in reader.cells(table)))
    if visible_windows(display, ERROR_BOX):
        raise Failure("an error box is open after the restore")
    close_main_and_expect_exit(display, program, session.args.xclose)


CASES = {"dayscopy": case_dayscopy}

# Made before the program starts, as tst_e2e_accessible.py makes it.
READER = None


def keep_reader(reader):
    global READER
    READER = reader


if __name__ == "__main__":
    sys.exit(accessible.main_with_reader(CASES, keep_reader))
