#!/usr/bin/env python3
"""Events entered and used in the real velmora executable on a private Xvfb
display, driven as a user would with xdotool keys and clicks.

Cases:
  addevent   "Мероприятия" opened from the main window: "Добавить" on the
             shown event leaves it as it is and starts a new row; shown again,
             a title, a date in the locale's short form and a status are typed
             and chosen, and "Добавить" stores them and hides the dialog. In
             "Активность" the new event is the grid's last row and its result
             is typed in the grid and posted with the navigator bar. On the
             tab "О мероприятиях" the event is chosen from the lookup list for
             the current student and posted. The program is closed and the
             rows are checked in the file.

The program runs in the C.UTF-8 locale whatever the caller's, so that the
date is typed in that locale's short form ("20 May 2026").
"""

import contextlib
import os
import sqlite3
import subprocess
import sys
import time

from e2e import (ERROR_BOX, WAIT, Failure, app_windows, click, close_main_and_expect_exit,
                 log_in, main, press, press_keys, run, type_text, visible_windows, wait_for_any,
                 wait_gone, wait_windows, window_size)

EVENTS = "Мероприятия"
ACTIVITY = "Активность"

# Where the case clicks, from the windows' layouts. The main window's points
# are in its client area, below the menu bar.
BB_EVENT = (436, 13)         # "Мероприятия", 383, 1, 107 x 25
BB_ACTIVE = (314, 13)        # "Активность", 261, 1, 107 x 25
EVENTS_GRID_ROW = (260, 83)  # the first row of DBGrid1 on "О мероприятиях" (page at 208, 55)
EVENTS_POST = (657, 228)     # DBNavigator1 there, 319, 161, 208 x 25 on the page: the third button
# The events dialog, client coordinates.
TITLE_BOX = (164, 18)        # DBEdit1, 96, 8, 137 x 21
DATE_BOX = (164, 58)         # DBEdit2, 96, 48
BB_ADD = (52, 211)           # "Добавить", 8, 199, 89 x 25
# The activity window, client coordinates.
ACTIVITY_POST = (548, 180)   # DBNavigator1, 411, 168, 220 x 25: the third button

TITLE = "Экскурсия в музей"
DATE_TYPED = "20 May 2026"
DATE_STORED = "2026-05-20 00:00:00"
RESULT = "Отзывы собраны"


def query(database, sql, *args):
    with contextlib.closing(sqlite3.connect("file:%s?mode=ro" % database, uri=True)) as db:
        return db.execute(sql, args).fetchall()


def no_error_box(display, after):
    if visible_windows(display, ERROR_BOX):
        raise Failure("an error box is open after %s" % after)


def wait_for_rows(database, sql, args, expected, what):
    deadline = time.monotonic() + WAIT
    while True:
        rows = query(database, sql, *args)
        if rows == expected:
            return
        if time.monotonic() > deadline:
            raise Failure("%s: the file holds %s, expected %s" % (what, rows, expected))
        time.sleep(0.1)


def case_addevent(session, program):
    display, args, database = session.display, session.args, session.database
    first_event = query(database, "SELECT ID, Title, Date, Data, Result, "
                                  "ID_statutes_of_the_event FROM Event ORDER BY ID LIMIT 1")
    events_before = query(database, "SELECT count(*) FROM Event")[0][0]
    # The status list shows the statuses in the order of their table.
    statuses = query(database, "SELECT ID, Statutes FROM Statutes_of_the_event")
    students = [row[0] for row in query(database, "SELECT ID FROM Student")]
    if query(database, "SELECT count(*) FROM Event WHERE Title = ?", TITLE)[0][0]:
        raise Failure("the demo database already holds an event %s" % TITLE)

    main_window = log_in(display, program)
    _, height = window_size(display, main_window)
    menu = height - 438  # the client area lies below the menu bar

    def on_main(x, y):
        return x, menu + y

    # The first showing offers the table's first event; "Добавить" with
    # nothing typed leaves it unchanged and starts a new, empty row.
    click(display, main_window, *on_main(*BB_EVENT))
    _, dialog = wait_for_any(display, program, [EVENTS])
    click(display, dialog, *BB_ADD)
    wait_gone(display, EVENTS, dialog)
    no_error_box(display, "the first \"Добавить\"")

    click(display, main_window, *on_main(*BB_EVENT))
    _, dialog = wait_for_any(display, program, [EVENTS])
    click(display, dialog, *TITLE_BOX)
    type_text(display, TITLE)
    click(display, dialog, *DATE_BOX)
    type_text(display, DATE_TYPED)
    # Tab past "Информация" and "Результат" to the status box (a click would
    # open its list); Down on the closed box takes the first status, again
    # the second.
    press_keys(display, "Tab", "Tab", "Tab", "Down", "Down")
    status_id = statuses[1][0]
    click(display, dialog, *BB_ADD)
    wait_gone(display, EVENTS, dialog)
    no_error_box(display, "\"Добавить\" with a typed event")

    wait_for_rows(database, "SELECT Title, Date, Data, Result, ID_statutes_of_the_event "
                            "FROM Event WHERE Title = ?", (TITLE,),
                  [(TITLE, DATE_STORED, None, None, status_id)], "after \"Добавить\"")
    if query(database, "SELECT count(*) FROM Event")[0][0] != events_before + 1:
        raise Failure("\"Добавить\" stored more than the one typed event")
    if query(database, "SELECT ID, Title, Date, Data, Result, ID_statutes_of_the_event FROM Event "
                       "ORDER BY ID LIMIT 1") != first_event:
        raise Failure("the first event changed although nothing was typed into it")
    event_id = query(database, "SELECT ID FROM Event WHERE Title = ?", TITLE)[0][0]

    # "Активность" shows the events with the dialog's empty row at the end,
    # still being inserted; Up from that untouched row drops it, onto the new
    # event, whose result is typed in its last column and posted.
    click(display, main_window, *on_main(*BB_ACTIVE))
    _, activity = wait_for_any(display, program, [ACTIVITY])
    press(display, activity, "Up")
    press_keys(display, "ctrl+Right")
    type_text(display, RESULT)
    press_keys(display, "Return")
    click(display, activity, *ACTIVITY_POST)
    no_error_box(display, "posting in the activity window")
    wait_for_rows(database, "SELECT Result FROM Event WHERE ID = ?", (event_id,), [(RESULT,)],
                  "after Post in the activity window")
    # A picture of the activity window for a look at its layout, on request.
    if os.environ.get("VELMORA_E2E_SHOTS"):
        shot = os.path.join(args.out, "e2e-events-activity.png")
        subprocess.run(["import", "-window", "root", shot], env=display.env(),
                       capture_output=True, timeout=WAIT)

    # Its close box hides the activity window, which lies over the main one.
    result = run(display, args.xclose, ACTIVITY, str(WAIT))
    if result.returncode != 0:
        raise Failure("xclose %s failed: %s" % (ACTIVITY, result.stderr.strip()))
    wait_gone(display, ACTIVITY, activity)

    # On "О мероприятиях" a new participation of the current (first) student
    # takes the event from the lookup list, where it is the last entry.
    click(display, main_window, *on_main(*EVENTS_GRID_ROW))
    press_keys(display, "Insert")
    before = app_windows(display)
    press_keys(display, "alt+Down")
    wait_windows(display, program, lambda now: now - before, "no event list opened")
    press_keys(display, "End", "Return")
    wait_windows(display, program, lambda now: now <= before, "the event list did not close")
    click(display, main_window, *on_main(*EVENTS_POST))
    no_error_box(display, "posting the participation")
    wait_for_rows(database, "SELECT ID_stud FROM Activity WHERE ID_event = ?", (event_id,),
                  [(students[0],)], "after posting the participation")

    close_main_and_expect_exit(display, program, args.xclose)
    # Nothing more was stored at the end: the dialog's row was dropped untouched.
    if query(database, "SELECT count(*) FROM Event")[0][0] != events_before + 1:
        raise Failure("the program's end stored another event")
    wait_for_rows(database, "SELECT Title, Date, Result, ID_statutes_of_the_event FROM Event "
                            "WHERE ID = ?", (event_id,),
                  [(TITLE, DATE_STORED, RESULT, status_id)], "after the end")


CASES = {"addevent": case_addevent}


if __name__ == "__main__":
    os.environ["LC_ALL"] = "C.UTF-8"
    sys.exit(main(CASES))
