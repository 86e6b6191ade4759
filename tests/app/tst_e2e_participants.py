#!/usr/bin/env python3
"""An event's participants entered in the real velmora executable on a
private Xvfb display, driven as a user would with xdotool keys and clicks,
and read back from the file.

Cases:
  addparticipants  A new event's title is typed in "Мероприятия"; two clicks
                   on "Добавить студента" post the event and add the first two
                   students of the group (the box stands on the next one after
                   each add); the box's list is opened with a click, Down
                   skips one student and Enter takes the next, who is added
                   with a third click. A personal result is typed into the
                   first participant's row of the list, and the row is left
                   with Down. The program is closed and the participants and
                   the result are checked in the file.
"""

import sys

from e2e import (Failure, app_windows, click, close_main_and_expect_exit, log_in, main,
                 no_error_box, press_keys, query, type_text, wait_for_any, wait_for_rows,
                 wait_windows, window_size)

EVENTS = "Мероприятия"

# Where the case clicks, from the windows' layouts. The main window's points
# are in its client area, below the menu bar.
BB_EVENT = (436, 13)          # "Мероприятия", 383, 1, 107 x 25
# The events dialog, client coordinates.
TITLE_BOX = (164, 18)         # DBEdit1, 96, 8, 137 x 21
PARTICIPANTS = (320, 36)      # ListBox1, 272, 8, 153 x 150: the first row, below the titles
STUDENT_BOX = (348, 174)      # ComboBox1, 272, 164, 153 x 21
BB_ADD_STUD = (348, 211)      # "Добавить студента", 272, 199, 153 x 25

TITLE = "Поход в лес"
RESULT = "Собрал гербарий"


def case_addparticipants(session, program):
    display, args, database = session.display, session.args, session.database
    # The list's order, which the box offers.
    students = [row[0] for row in query(database, "SELECT ID FROM Student ORDER BY rowid")]
    if len(students) < 5:
        raise Failure("the demo group has fewer than five students")

    main_window = log_in(display, program)
    _, height = window_size(display, main_window)
    menu = height - 438  # the client area lies below the menu bar
    click(display, main_window, BB_EVENT[0], menu + BB_EVENT[1])
    _, dialog = wait_for_any(display, program, [EVENTS])

    click(display, dialog, *TITLE_BOX)
    type_text(display, TITLE)
    click(display, dialog, *BB_ADD_STUD)
    no_error_box(display, "the first \"Добавить студента\"")
    click(display, dialog, *BB_ADD_STUD)
    no_error_box(display, "the second \"Добавить студента\"")
    wait_for_rows(database, "SELECT count(*) FROM Event WHERE Title = ?", (TITLE,), [(1,)],
                  "the event posted by the first add")
    event_id = query(database, "SELECT ID FROM Event WHERE Title = ?", TITLE)[0][0]
    participants = "SELECT ID_stud FROM Activity WHERE ID_event = ? ORDER BY ID"
    wait_for_rows(database, participants, (event_id,),
                  [(students[0],), (students[1],)], "after two clicks")

    # The box stands on the third student; its list skips him for the fourth.
    before = app_windows(display)
    click(display, dialog, *STUDENT_BOX)
    wait_windows(display, program, lambda now: now - before, "the students' list did not open")
    press_keys(display, "Down", "Return")
    wait_windows(display, program, lambda now: now <= before, "the students' list did not close")
    click(display, dialog, *BB_ADD_STUD)
    no_error_box(display, "the third \"Добавить студента\"")
    wait_for_rows(database, participants, (event_id,),
                  [(students[0],), (students[1],), (students[3],)], "after the choice")

    # The first participant's result, in the list's last column.
    click(display, dialog, *PARTICIPANTS)
    press_keys(display, "ctrl+Home", "ctrl+Right")
    type_text(display, RESULT)
    press_keys(display, "Return", "Down")
    no_error_box(display, "typing the result")
    wait_for_rows(database, "SELECT Personal_results FROM Activity WHERE ID_event = ? AND "
                            "ID_stud = ?", (event_id, students[0]), [(RESULT,)],
                  "after the result was typed")

    close_main_and_expect_exit(display, program, args.xclose)
    wait_for_rows(database, "SELECT ID_stud, Personal_results FROM Activity WHERE ID_event = ? "
                            "ORDER BY ID", (event_id,),
                  [(students[0], RESULT), (students[1], None), (students[3], None)],
                  "after the end")


if __name__ == "__main__":
    sys.exit(main({"addparticipants": case_addparticipants}))
