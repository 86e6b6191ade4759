#!/usr/bin/env python3
"""Starts the real velmora executable on a private Xvfb display and drives it
the way a user would: answers the login dialogs and error boxes with xdotool,
waits for the main window, closes it as a window manager's close box does
(xclose), and checks that the program ends with status 0.

Cases:
  database     a demo database in the folder: one login, answered with Enter.
  nodatabase   no database file: every login cancelled with Esc and every
               error box closed with Enter; the main window opens all the same.
  addparent    a demo database: the second student of the list chosen with
               Down, a parent with a status added on the tab "О родителях" and
               posted with the navigator bar, the program closed and started
               again; the parent is in the file under that student.
  newstudent   a demo database: a student typed into the list (Insert, a
               surname, Tab, a name), a parent begun for him with the "+" of
               the tab "О родителях" and typed, then another student clicked;
               the student is stored and the parent under him.
  newstudentesc
               the same, with Esc pressed on the new student before another
               student is clicked.
  sigterm      a demo database: the first student's phone changed on "О
               студенте" and not posted, a student typed into the add-student
               dialog; SIGTERM (what a logout sends) ends velmora with status 0,
               the phone is in the file, and the next start shows the dialog
               with the student typed, and a message; "Добавить" saves him.
  sigtermnobackup
               the same up to the end, with a file where the folder of copies
               should be: the day's last copy cannot be made, and the end
               waits for nobody to read why.
  secondstart  a demo database: velmora started a second time in the same
               folder tells that the file is open already and, once told,
               ends with status 0 and brings the first one's main window
               forward, in front of its add-student dialog; a velmora on a
               database of another folder runs beside it.
"""

import contextlib
import os
import signal
import sqlite3
import subprocess
import sys
import time

from e2e import (ERROR_BOX, LOGIN, MAIN, WAIT, Failure, app_windows, click,
                 close_main_and_expect_exit, log_in, main, press, press_keys, run, type_text,
                 visible_windows, wait_for_any, wait_gone, wait_windows, window_size)

# One connect and thirteen datasets that open at start, each asking again.
CONNECT_ATTEMPTS = 14


def case_database(session, program):
    log_in(session.display, program)
    close_main_and_expect_exit(session.display, program, session.args.xclose)


def case_nodatabase(session, program):
    display, args = session.display, session.args
    seen = []
    handled = set()
    while True:
        title, wid = wait_for_any(display, program, [LOGIN, ERROR_BOX, MAIN], gone=handled)
        if title == MAIN:
            break
        seen.append(title)
        if len(seen) > 2 * CONNECT_ATTEMPTS:
            raise Failure("more than %d logins and error boxes: %s" % (2 * CONNECT_ATTEMPTS, seen))
        press(display, wid, "Escape" if title == LOGIN else "Return")
        wait_gone(display, title, wid)
        handled.add(wid)
    expected = [LOGIN, ERROR_BOX] * CONNECT_ATTEMPTS
    if seen != expected:
        raise Failure("expected %d logins, each followed by an error box; saw %s"
                      % (CONNECT_ATTEMPTS, seen))
    close_main_and_expect_exit(display, program, args.xclose)


# Where the addparent case clicks, in pixels of the main window's client area
# (below the menu bar), from the window's layout: the page control at 206, 32
# with its tab row about 23 high, so a page's area starts near 208, 55.
TAB_PARENTS = (330, 43)          # the second tab, "О родителях"
PAGE = (208, 55)
PARENTS_SECOND_ROW = (55, 41)    # in DBGrid3 (3, 3): past the indicator column and title row
NAVIGATOR4_POST = (445, 173)     # DBNavigator4 (310, 161, 216 x 25): its third button

SURNAME = "Testov"
NAME = "Ivan"


def parents_named(database, surname, name):
    """(ID_stud, ID_legal) of every parent with this surname and name."""
    with contextlib.closing(sqlite3.connect("file:%s?mode=ro" % database, uri=True)) as db:
        return db.execute("SELECT ID_stud, ID_legal FROM Parents WHERE SurnameP = ? AND NameP = ?",
                          (surname, name)).fetchall()


def case_addparent(session, program):
    display, args = session.display, session.args
    # The list's order is that of its query, SELECT * FROM Student.
    with contextlib.closing(sqlite3.connect("file:%s?mode=ro" % session.database,
                                            uri=True)) as db:
        students = [row[0] for row in db.execute("SELECT ID FROM Student")]
        # The status list shows the statuses in the order of their table.
        statuses = db.execute("SELECT ID, Name_statutes FROM Legal_representative").fetchall()
    second = students[1]
    if parents_named(session.database, SURNAME, NAME):
        raise Failure("the demo database already holds a parent %s %s" % (SURNAME, NAME))

    main = log_in(display, program)
    width, height = window_size(display, main)
    if width != 752:
        raise Failure("the main window is %d wide, not 752: positions would not hold" % width)
    menu = height - 438  # the client area lies below the menu bar

    def at(x, y, origin=(0, 0)):
        return origin[0] + x, menu + origin[1] + y

    # The student list has the focus: Down chooses the second student.
    press(display, main, "Down")
    click(display, main, *at(*TAB_PARENTS))
    click(display, main, *at(*PARENTS_SECOND_ROW, origin=PAGE))
    # A new parent at the current row of the parents grid.
    press_keys(display, "Insert")
    type_text(display, SURNAME)
    press_keys(display, "Tab")
    type_text(display, NAME)
    # Past "Отчество" and "Телефон" to "Статус". A new row has no status yet,
    # so its list opens on the first status; Down and Enter take the second.
    before = app_windows(display)
    press_keys(display, "Tab", "Tab", "Tab", "alt+Down")
    wait_windows(display, program, lambda now: now - before, "no status list opened")
    press_keys(display, "Down", "Return")
    wait_windows(display, program, lambda now: now <= before, "the status list did not close")
    click(display, main, *at(*NAVIGATOR4_POST, origin=PAGE))

    # Post wrote the row: it is in the file while the program still runs.
    status, status_name = statuses[1]
    expected = [(second, status)]
    deadline = time.monotonic() + WAIT
    while parents_named(session.database, SURNAME, NAME) != expected:
        if time.monotonic() > deadline:
            raise Failure("after Post the file holds %s for %s %s, expected %s (student %d, "
                          "status %s)" % (parents_named(session.database, SURNAME, NAME),
                                          SURNAME, NAME, expected, second,
                                          status_name))
        time.sleep(0.1)
    if visible_windows(display, ERROR_BOX):
        raise Failure("an error box is open after posting the parent")
    close_main_and_expect_exit(display, program, args.xclose)

    # Started again, the program comes up on the same file and ends cleanly;
    # the parent is stored once, under the second student, with his status.
    again = session.launch()
    log_in(display, again)
    close_main_and_expect_exit(display, again, args.xclose)
    stored = parents_named(session.database, SURNAME, NAME)
    if stored != expected:
        raise Failure("after a new start the file holds %s for %s %s, expected %s"
                      % (stored, SURNAME, NAME, expected))


NAVIGATOR4_INSERT = (337, 173)   # DBNavigator4: its first button
PARENTS_FIRST_ROW = (55, 24)
LIST_ROW_HEIGHT = 15             # rows as the screen shows them
LIST_FIRST_ROW = (60, 126 + 20)  # in TBGStud (0, 126), below its title row


def case_newstudent(session, program, escape=False):
    display, args = session.display, session.args
    main = log_in(display, program)
    width, height = window_size(display, main)
    if width != 752:
        raise Failure("the main window is %d wide, not 752: positions would not hold" % width)
    menu = height - 438

    def at(x, y, origin=(0, 0)):
        return origin[0] + x, menu + origin[1] + y

    # The list has the focus and its first student is current: the new row
    # goes in its place, the first row.
    press(display, main, "Insert")
    type_text(display, "Novikov")
    press_keys(display, "Tab")
    type_text(display, "Petr")
    click(display, main, *at(*TAB_PARENTS))
    click(display, main, *at(*NAVIGATOR4_INSERT, origin=PAGE))
    click(display, main, *at(*PARENTS_FIRST_ROW, origin=PAGE))
    type_text(display, SURNAME)
    if escape:
        click(display, main, *at(*LIST_FIRST_ROW))
        press_keys(display, "Escape", "Escape")
    click(display, main, *at(LIST_FIRST_ROW[0], LIST_FIRST_ROW[1] + 2 * LIST_ROW_HEIGHT))

    deadline = time.monotonic() + WAIT
    while True:
        with contextlib.closing(sqlite3.connect("file:%s?mode=ro" % session.database,
                                                uri=True)) as db:
            student = db.execute("SELECT ID FROM Student WHERE Surnames = 'Novikov' "
                                 "AND NameST = 'Petr'").fetchall()
            parents = db.execute("SELECT ID_stud FROM Parents WHERE SurnameP = ?",
                                 (SURNAME,)).fetchall()
            orphans = db.execute("SELECT count(*) FROM Parents WHERE ID_stud IS NULL").fetchone()
        if len(student) == 1 and parents == [student[0]] and orphans == (0,):
            break
        if time.monotonic() > deadline:
            raise Failure("the file holds the student %s, parents %s named %s and %d parents "
                          "without a student; expected the parent under the new student"
                          % (student, parents, SURNAME, orphans[0]))
        time.sleep(0.1)
    if visible_windows(display, ERROR_BOX):
        raise Failure("an error box is open after the parent was posted")
    close_main_and_expect_exit(display, program, args.xclose)


TAB_STUDENT = (245, 43)          # the first tab, "О студенте"
DBEPHONE = (140, 134)            # on "О студенте"
BBADD = (50, 13)                 # the main window's "Добавить"
DIALOG = "fAddStud"
DIALOG_SAVE = (639, 389)         # the dialog's "Добавить"
MESSAGE = "velmora"              # a message box is titled with the application title
KEPT = "velmora-unsaved-student.json"


def read(database, sql, *args):
    with contextlib.closing(sqlite3.connect("file:%s?mode=ro" % database, uri=True)) as db:
        return db.execute(sql, args).fetchall()


def case_sigterm(session, program, backups_blocked=False):
    display, args = session.display, session.args
    (first, phone) = read(session.database, "SELECT ID, ifnull(Phone, '') FROM Student")[0]
    main = log_in(display, program)
    _, height = window_size(display, main)
    menu = height - 438

    def at(x, y, origin=(0, 0)):
        return origin[0] + x, menu + origin[1] + y

    click(display, main, *at(*TAB_STUDENT))
    click(display, main, *at(*DBEPHONE, origin=PAGE))
    press_keys(display, "End")
    type_text(display, "77")
    click(display, main, *at(*BBADD))
    _, dialog = wait_for_any(display, program, [DIALOG])
    click(display, dialog, 206, 36)
    type_text(display, "Kept")
    press_keys(display, "Tab")
    type_text(display, "Karl")
    if read(session.database, "SELECT Phone FROM Student WHERE ID = ?", first) != [(phone,)]:
        raise Failure("the phone was written before the end: the edit was not pending")

    if backups_blocked:
        # No copy of the day can be made: the end must not wait for anyone
        # to read why.
        with open(os.path.join(session.folder, "velmora-backups"), "w") as blocker:
            blocker.write("in the way of the folder of copies\n")
    program.send_signal(signal.SIGTERM)
    try:
        status = program.wait(WAIT)
    except subprocess.TimeoutExpired:
        raise Failure("velmora still runs %.0f s after SIGTERM" % WAIT)
    if status != 0:
        raise Failure("velmora ended with status %d on SIGTERM" % status)
    stored = read(session.database, "SELECT Phone FROM Student WHERE ID = ?", first)
    if stored != [(phone + "77",)]:
        raise Failure("after SIGTERM the phone is %s, expected %r" % (stored, phone + "77"))
    if not os.path.exists(os.path.join(session.folder, KEPT)):
        raise Failure("the dialog's student was not kept beside the database")
    if backups_blocked:
        return

    again = session.launch()
    _, login = wait_for_any(display, again, [LOGIN])
    press(display, login, "Return")
    _, box = wait_for_any(display, again, [MESSAGE])
    dialogs = visible_windows(display, DIALOG)
    if not dialogs:
        raise Failure("the next start did not show the add-student dialog")
    press(display, box, "Return")
    wait_gone(display, MESSAGE, box)
    click(display, dialogs[0], *DIALOG_SAVE)
    deadline = time.monotonic() + WAIT
    while read(session.database, "SELECT count(*) FROM Student WHERE Surnames = 'Kept' "
                                 "AND NameST = 'Karl'") != [(1,)]:
        if time.monotonic() > deadline:
            raise Failure("the kept student was not saved from the dialog")
        time.sleep(0.1)
    if os.path.exists(os.path.join(session.folder, KEPT)):
        raise Failure("the kept file is still there after it was offered")
    close_main_and_expect_exit(display, again, args.xclose)


def stacking(display):
    """The ids of the root's children, from the bottom one to the top one."""
    result = run(display, "xwininfo", "-root", "-children")
    ids = []
    for line in result.stdout.splitlines():
        words = line.split()
        if words and words[0].startswith("0x"):
            ids.append(str(int(words[0], 16)))
    # xwininfo lists them from the top down.
    return ids[::-1]


def above(display, upper, lower):
    order = stacking(display)
    return upper in order and lower in order and order.index(upper) > order.index(lower)


def window_pid(display, wid):
    return run(display, "xdotool", "getwindowpid", wid).stdout.strip()


def case_secondstart(session, program):
    display, args = session.display, session.args
    main = log_in(display, program)
    _, height = window_size(display, main)
    # The add-student dialog opens in front of the main window.
    click(display, main, BBADD[0], height - 438 + BBADD[1])
    _, dialog = wait_for_any(display, program, [DIALOG])
    if not above(display, dialog, main):
        raise Failure("the dialog did not open in front of the main window: %s"
                      % stacking(display))

    second = session.launch()
    deadline = time.monotonic() + WAIT
    box = None
    while box is None:
        if visible_windows(display, LOGIN):
            raise Failure("the second velmora asked for a login: it opened the file")
        for wid in visible_windows(display, MESSAGE):
            if window_pid(display, wid) == str(second.pid):
                box = wid
        if second.poll() is not None:
            raise Failure("the second velmora ended (status %d) without a message"
                          % second.returncode)
        if time.monotonic() > deadline:
            raise Failure("the second velmora showed no message within %.0f s" % WAIT)
        time.sleep(0.05)
    press(display, box, "Return")
    try:
        status = second.wait(WAIT)
    except subprocess.TimeoutExpired:
        raise Failure("the second velmora still runs after its message was answered")
    if status != 0:
        raise Failure("the second velmora ended with status %d" % status)
    # The first one's main window comes to the front. (Whether it also gets
    # the keyboard focus is the window manager's to decide; a bare X server
    # keeps it where it was told last, by the second's box.)
    deadline = time.monotonic() + WAIT
    while not above(display, main, dialog):
        if time.monotonic() > deadline:
            raise Failure("the first velmora's main window did not come forward: %s (main %s, "
                          "dialog %s)" % (stacking(display), main, dialog))
        time.sleep(0.05)
    if program.poll() is not None:
        raise Failure("the first velmora ended (status %d)" % program.returncode)

    # Another folder's database opens beside it.
    other = os.path.join(session.folder, "other")
    os.mkdir(other)
    subprocess.run([args.newdb, os.path.join(other, "velmora.mdb")], check=True, timeout=120,
                   capture_output=True)
    with open(session.log, "ab") as output:
        third = subprocess.Popen([args.velmora], cwd=other, env=session.env(),
                                 stdin=subprocess.DEVNULL, stdout=output,
                                 stderr=subprocess.STDOUT)
    session.programs.append(third)
    _, login = wait_for_any(display, third, [LOGIN])
    press(display, login, "Return")
    wait_for_any(display, third, [MAIN], gone={main})
    third.send_signal(signal.SIGTERM)
    if third.wait(WAIT) != 0:
        raise Failure("the velmora on the other folder ended with status %d" % third.returncode)
    close_main_and_expect_exit(display, program, args.xclose)


CASES = {"database": case_database, "nodatabase": case_nodatabase,
         "addparent": case_addparent, "newstudent": case_newstudent,
         "newstudentesc": lambda session, program: case_newstudent(session, program, True),
         "sigterm": case_sigterm,
         "sigtermnobackup": lambda session, program: case_sigterm(session, program, True),
         "secondstart": case_secondstart}


if __name__ == "__main__":
    sys.exit(main(CASES, with_database=lambda case: case != "nodatabase"))
