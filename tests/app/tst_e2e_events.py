#!/usr/bin/env python3
"""Events entered and used in the real velmora executable on a private Xvfb
display, driven as a user would with xdotool keys and clicks.

Cases:
  addevent     "Мероприятия" opened from the main window: "Добавить" on the
               new empty event it offers stores nothing and starts another;
               shown again, a title, a date in the locale's short form and a
               status are typed and chosen, and "Добавить" stores them and
               hides the dialog. In "Активность" the new event is the grid's
               last row and its result is typed in the grid and posted with
               the navigator bar. On the tab "О мероприятиях" the event is
               chosen from the lookup list for the current student and
               posted. The program is closed and the rows are checked in the
               file.
  newevent     The first showing is a new empty event, not the table's first
               one: a title typed there and "Добавить" add one event that
               holds that title and nothing else, and no event changes.
  cancelevent  "Отмена" and the close box after typing ask whether to drop
               the new event: "Нет" goes back to the dialog with the text,
               which "Добавить" then stores; "Да" drops it, and nothing of it
               reaches the file, not even at the program's end.
  statuschoice In the status box of a new event, Alt+Down opens the list on
               its first status, highlighted, and Enter takes it.

The program runs in the C.UTF-8 locale whatever the caller's, so that the
date is typed in that locale's short form ("20 May 2026").
"""

import os
import subprocess
import sys
import time

from e2e import (ERROR_BOX, WAIT, Failure, app_windows, click, close_main_and_expect_exit, log_in,
                 main, no_error_box, press, press_keys, query, run, type_text, visible_windows,
                 wait_for_any, wait_for_rows, wait_gone, wait_windows, window_size)

EVENTS = "Мероприятия"
ACTIVITY = "Активность"
# The program's own questions are titled with the application title, as its
# error box is.
QUESTION = ERROR_BOX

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
BB_CANCEL = (188, 211)       # "Отмена", 144, 199, 89 x 25
# The activity window, client coordinates.
ACTIVITY_POST = (548, 180)   # DBNavigator1, 411, 168, 220 x 25: the third button

TITLE = "Экскурсия в музей"
DATE_TYPED = "20 May 2026"
DATE_STORED = "2026-05-20 00:00:00"
RESULT = "Отзывы собраны"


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

    # The first showing offers a new, empty event; "Добавить" with nothing
    # typed drops it and starts another.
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


EVENT_COLUMNS = "SELECT ID, Title, Date, Data, Result, ID_statutes_of_the_event FROM Event ORDER BY ID"


class Program:
    """The program logged in, with its main window, for the cases below."""

    def __init__(self, session, program):
        self.display, self.program = session.display, program
        self.main = log_in(self.display, program)
        _, height = window_size(self.display, self.main)
        self.menu = height - 438  # the client area lies below the menu bar

    def show_events(self):
        click(self.display, self.main, BB_EVENT[0], self.menu + BB_EVENT[1])
        _, dialog = wait_for_any(self.display, self.program, [EVENTS])
        return dialog

    def answer(self, yes, after):
        """Answers the question that `after` asks: "Да" or, by Enter on the
        default button, "Нет"."""
        deadline = time.monotonic() + WAIT
        while not visible_windows(self.display, QUESTION):
            if time.monotonic() > deadline:
                raise Failure("no question after %s" % after)
            time.sleep(0.05)
        question = visible_windows(self.display, QUESTION)[0]
        if yes:
            # From the default "Нет" to "Да", then pressed.
            press(self.display, question, "shift+Tab")
            press_keys(self.display, "space")
        else:
            press(self.display, question, "Return")
        wait_gone(self.display, QUESTION, question)


def case_newevent(session, program):
    database = session.database
    before = query(database, EVENT_COLUMNS)
    if query(database, "SELECT count(*) FROM Event WHERE Title = ?", TITLE)[0][0]:
        raise Failure("the demo database already holds an event %s" % TITLE)
    p = Program(session, program)

    dialog = p.show_events()
    click(p.display, dialog, *TITLE_BOX)
    type_text(p.display, TITLE)
    click(p.display, dialog, *BB_ADD)
    wait_gone(p.display, EVENTS, dialog)
    no_error_box(p.display, "\"Добавить\"")
    wait_for_rows(database, "SELECT Title, Date, Data, Result, ID_statutes_of_the_event FROM Event "
                            "WHERE Title = ?", (TITLE,), [(TITLE, None, None, None, None)],
                  "after \"Добавить\" on the first showing")
    after = query(database, EVENT_COLUMNS)
    if after[:-1] != before or len(after) != len(before) + 1:
        raise Failure("the first showing changed an event that was there: %s, then %s"
                      % (before, after))

    close_main_and_expect_exit(p.display, program, session.args.xclose)
    if query(database, EVENT_COLUMNS) != after:
        raise Failure("the program's end changed the events")


def case_cancelevent(session, program):
    database, xclose = session.database, session.args.xclose
    before = query(database, EVENT_COLUMNS)
    p = Program(session, program)

    def typed_into_new_event(title):
        dialog = p.show_events()
        click(p.display, dialog, *TITLE_BOX)
        type_text(p.display, title)
        return dialog

    def still_shown(dialog, after):
        time.sleep(0.3)
        if dialog not in visible_windows(p.display, EVENTS):
            raise Failure("the dialog went after \"Нет\" to %s" % after)
        if query(database, EVENT_COLUMNS) != before:
            raise Failure("%s stored something" % after)

    # "Отмена", "Нет": back in the dialog with the title, which "Добавить"
    # stores as it was typed.
    dialog = typed_into_new_event("Поход")
    click(p.display, dialog, *BB_CANCEL)
    p.answer(False, "\"Отмена\"")
    still_shown(dialog, "\"Отмена\"")
    click(p.display, dialog, *BB_ADD)
    wait_gone(p.display, EVENTS, dialog)
    no_error_box(p.display, "\"Добавить\" after \"Нет\"")
    wait_for_rows(database, "SELECT Title, Date, Data, Result FROM Event WHERE Title = ?",
                  ("Поход",), [("Поход", None, None, None)], "after \"Нет\" and \"Добавить\"")
    stored = query(database, EVENT_COLUMNS)
    before = stored

    # "Отмена", "Да": the new event is dropped.
    dialog = typed_into_new_event("Ярмарка")
    click(p.display, dialog, *BB_CANCEL)
    p.answer(True, "\"Отмена\"")
    wait_gone(p.display, EVENTS, dialog)

    # The close box likewise: "Нет" keeps the dialog, "Да" drops the event.
    dialog = typed_into_new_event("Субботник")
    result = run(p.display, xclose, EVENTS, str(WAIT))
    if result.returncode != 0:
        raise Failure("xclose %s failed: %s" % (EVENTS, result.stderr.strip()))
    p.answer(False, "the close box")
    still_shown(dialog, "the close box")
    result = run(p.display, xclose, EVENTS, str(WAIT))
    if result.returncode != 0:
        raise Failure("xclose %s failed: %s" % (EVENTS, result.stderr.strip()))
    p.answer(True, "the close box")
    wait_gone(p.display, EVENTS, dialog)
    no_error_box(p.display, "the events dropped")

    # Nothing dropped reaches the file, not even at the end.
    close_main_and_expect_exit(p.display, program, xclose)
    if query(database, EVENT_COLUMNS) != stored:
        raise Failure("a dropped event was stored: %s" % query(database, EVENT_COLUMNS))


def case_statuschoice(session, program):
    database = session.database
    statuses = query(database, "SELECT ID, Statutes FROM Statutes_of_the_event")
    p = Program(session, program)

    # "Добавить" on an untouched showing leaves a new row for the next one.
    dialog = p.show_events()
    click(p.display, dialog, *BB_ADD)
    wait_gone(p.display, EVENTS, dialog)

    dialog = p.show_events()
    click(p.display, dialog, *TITLE_BOX)
    type_text(p.display, "Диспут")
    # Tab through the date, "Информация" and "Результат" to the status box.
    press_keys(p.display, "Tab", "Tab", "Tab", "Tab")
    before = app_windows(p.display)
    press_keys(p.display, "alt+Down")
    wait_windows(p.display, program, lambda now: now - before, "no status list opened")
    press_keys(p.display, "Return")
    wait_windows(p.display, program, lambda now: now <= before, "the status list did not close")
    click(p.display, dialog, *BB_ADD)
    wait_gone(p.display, EVENTS, dialog)
    no_error_box(p.display, "\"Добавить\" with a status")
    wait_for_rows(database, "SELECT Title, ID_statutes_of_the_event FROM Event WHERE Title = ?",
                  ("Диспут",), [("Диспут", statuses[0][0])], "after Alt+Down and Enter")
    close_main_and_expect_exit(p.display, program, session.args.xclose)


CASES = {"addevent": case_addevent, "newevent": case_newevent,
         "cancelevent": case_cancelevent, "statuschoice": case_statuschoice}


if __name__ == "__main__":
    os.environ["LC_ALL"] = "C.UTF-8"
    sys.exit(main(CASES))
