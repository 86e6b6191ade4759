#!/usr/bin/env python3
"""Reads the real velmora from outside its process, as a screen reader does,
through the AT-SPI accessibility bus, on a private Xvfb display and a private
D-Bus session (whose org.a11y.Bus service starts the accessibility bus).

Cases:
  grids   a demo database: the student list's cells and column headers; the
          focus following the current cell when Down chooses another
          student; the parents grid's headers and cells for that student on
          the tab "О родителях"; the parents' navigator bar, its buttons by
          name with their enabled state, before and after Insert and Cancel
          pressed through their accessible actions.
  deletestudent
          a demo database: a student with parents, section visits and
          participations chosen with Down, the tab "О родителях" and a parent
          clicked, then "Удалить": the question, read from the bus, names the
          student and counts what goes with him; Enter answers "Нет" and the
          student stays in the file; "Да" clicked deletes him, and the folder
          of the backups holds the copy made just before, with him in it, and,
          once the program is closed, the copy of the day's last state,
          without him.

Needs at-spi2-core, python3-pyatspi and dbus-daemon (scripts/deps.sh). The
program is told to serve the accessibility bus without a desktop asking for
it (QT_LINUX_ACCESSIBILITY_ALWAYS_ON).
"""

import contextlib
import datetime
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

from e2e import (ERROR_BOX, Failure, WAIT, click, close_main_and_expect_exit, log_in, main,
                 press, run, visible_windows, wait_for_any, wait_gone, window_size)

APP_NAME = "io.github.velmora.velmora"
STUDENT_HEADERS = ["Фамилия", "Имя"]
PARENT_HEADERS = ["Фамилия", "Имя", "Отчество", "Телефон", "Статус"]
LOOKUP_LENGTH = 20  # a lookup field holds this many characters


class SessionBus:
    """A private D-Bus session bus in a process group of its own, so that the
    accessibility bus and registry it starts on demand go with it."""

    def __init__(self):
        daemon = shutil.which("dbus-daemon")
        if not daemon:
            raise Failure("dbus-daemon is not installed (scripts/deps.sh installs dbus-x11)")
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            [daemon, "--session", "--nofork", "--print-address=%d" % write_end],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as pipe:
            address = pipe.readline().decode().strip()
        if not address:
            self.close()
            raise Failure("dbus-daemon gave no address")
        self.address = address

    def close(self):
        with contextlib.suppress(ProcessLookupError):
            os.killpg(self.process.pid, signal.SIGTERM)
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


def poll(what, probe, timeout=WAIT):
    """Calls probe() until it returns something true; returns that."""
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            result = probe()
            if result:
                return result
        except Exception as error:  # the bus reports a vanished object as an error
            last_error = error
        time.sleep(0.05)
    raise Failure("%s within %.0f s%s" % (what, timeout,
                                          " (last error: %s)" % last_error if last_error else ""))


class Reader:
    """What a screen reader reads of velmora through pyatspi."""

    def __init__(self):
        import pyatspi
        from gi.repository import GLib
        self.at = pyatspi
        self.loop = GLib.MainContext.default()
        # (gained, role, name) of each focus change, read when pump() hands
        # it over; an object gone by then is passed over.
        self.focus_changes = []
        self.at.Registry.registerEventListener(self.heard, "object:state-changed:focused")

    def heard(self, event):
        try:
            self.focus_changes.append((event.detail1 == 1, event.source.getRole(),
                                       event.source.name))
        except Exception:  # the object went before it could be read
            pass

    def close(self):
        self.at.Registry.deregisterEventListener(self.heard, "object:state-changed:focused")

    def pump(self):
        while self.loop.iteration(False):
            pass

    def application(self):
        desktop = self.at.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == APP_NAME:
                return app
        return None

    def window(self, app, title):
        for i in range(app.childCount):
            child = app.getChildAtIndex(i)
            if child is not None and child.name == title:
                return child
        return None

    def find_all(self, root, predicate):
        return self.at.findAllDescendants(root, predicate)

    def headers(self, table):
        """Column header names of a table: its first children."""
        columns = table.queryTable().nColumns
        return [table.getChildAtIndex(c).name for c in range(columns)]

    def table_with_headers(self, root, headers):
        tables = self.find_all(root, lambda a: a.getRole() == self.at.ROLE_TABLE)
        for table in tables:
            if self.headers(table) == headers:
                return table
        return None

    def cells(self, table):
        """The cells' names, row by row."""
        t = table.queryTable()
        return [[t.getAccessibleAt(r, c).name for c in range(t.nColumns)] for r in range(t.nRows)]

    def states(self, accessible):
        return accessible.getState()

    def enabled(self, accessible):
        return self.states(accessible).contains(self.at.STATE_ENABLED)

    def press(self, accessible):
        action = accessible.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        for wanted in ("press", "Press", "click"):
            if wanted in names:
                action.doAction(names.index(wanted))
                return
        raise Failure("%s %r has no press action, only %s" % (accessible.getRoleName(),
                                                             accessible.name, names))


def database_rows(database, sql, *args):
    with contextlib.closing(sqlite3.connect("file:%s?mode=ro" % database, uri=True)) as db:
        return db.execute(sql, args).fetchall()


def text(value):
    return "" if value is None else str(value)


# Made before the program starts: a program tells only events that some
# listener had asked for, and learns of later listeners only in time.
READER = None


def case_grids(session, program):
    display = session.display
    main_window = log_in(display, program)
    check_grids(session, program, READER, main_window)
    close_main_and_expect_exit(display, program, session.args.xclose)


def check_grids(session, program, reader, main_window):
    at = reader.at
    app = poll("velmora on the accessibility bus", reader.application)
    frame = poll("the main window on the accessibility bus", lambda: reader.window(app, "fMain"))

    # The student list: a table of the rows in view, in the list's order.
    students = database_rows(session.database, "SELECT ID, Surnames, NameST FROM Student")
    table = poll("the student list (columns %s)" % STUDENT_HEADERS,
                 lambda: reader.table_with_headers(frame, STUDENT_HEADERS))
    shown = reader.cells(table)
    if not shown or len(shown) >= len(students):
        raise Failure("the student list shows %d of %d students; a 289 pixel high list "
                      "shows some, not all" % (len(shown), len(students)))
    expected = [[text(s[1]), text(s[2])] for s in students[:len(shown)]]
    if shown != expected:
        raise Failure("the student list reads %s, the file holds %s" % (shown, expected))
    first = table.queryTable().getAccessibleAt(0, 0)
    if not reader.states(first).contains(at.STATE_SELECTED):
        raise Failure("the current cell (the first student's surname) is not selected")

    # A student with parents, chosen with Down as a user does: the focus
    # goes to the new current cell, and assistive technology hears it.
    with_parents = {row[0] for row in database_rows(session.database,
                                                    "SELECT DISTINCT ID_stud FROM Parents")}
    chosen = next((i for i, s in enumerate(students) if i > 0 and s[0] in with_parents), None)
    if chosen is None or chosen >= len(shown):
        raise Failure("no student in view after the first has parents in the demo database")
    for _ in range(chosen):
        press(session.display, main_window, "Down")
    surname = text(students[chosen][1])

    def focused_on_chosen():
        reader.pump()
        return (True, at.ROLE_TABLE_CELL, surname) in reader.focus_changes

    poll("a focus event for the chosen student's cell %r" % surname, focused_on_chosen)
    cell = table.queryTable().getAccessibleAt(chosen, 0)
    if not reader.states(cell).contains(at.STATE_FOCUSED):
        raise Failure("the chosen student's cell is not focused: %s"
                      % [at.stateToString(s) for s in reader.states(cell).getStates()])

    # The tab "О родителях", opened through its accessible action.
    tab = poll("the tab \"О родителях\"", lambda: next(iter(reader.find_all(
        frame, lambda a: a.getRole() == at.ROLE_PAGE_TAB and a.name == "О родителях")), None))
    reader.press(tab)

    parents = [[text(v) for v in row[:4]] + [text(row[4])[:LOOKUP_LENGTH]]
               for row in database_rows(
                   session.database,
                   "SELECT SurnameP, NameP, Middle_NameP, Phohe, Name_statutes FROM Parents "
                   "LEFT JOIN Legal_representative ON Legal_representative.ID = ID_legal "
                   "WHERE ID_stud = ? ORDER BY Parents.ID", students[chosen][0])]
    grid = poll("the parents grid (columns %s)" % PARENT_HEADERS,
                lambda: reader.table_with_headers(frame, PARENT_HEADERS))
    poll("the parents grid showing %s" % parents, lambda: reader.cells(grid) == parents)

    # The parents' navigator bar sits beside the grid on the same page.
    page = grid.parent

    def buttons():
        found = {}
        for b in reader.find_all(page, lambda a: a.getRole() == at.ROLE_PUSH_BUTTON):
            found[b.name] = b
        return found if all(n in found for n in ("Insert", "Delete", "Post", "Cancel")) else None

    bar = poll("the buttons Insert, Delete, Post and Cancel beside the parents grid", buttons)

    def enabled_states():
        return {name: reader.enabled(bar[name]) for name in ("Insert", "Delete", "Post", "Cancel")}

    browsing = {"Insert": True, "Delete": True, "Post": False, "Cancel": False}
    if enabled_states() != browsing:
        raise Failure("browsing, the buttons' enabled states are %s, expected %s"
                      % (enabled_states(), browsing))
    reader.press(bar["Insert"])
    inserting = {"Insert": True, "Delete": True, "Post": True, "Cancel": True}
    poll("Post and Cancel enabled after Insert", lambda: enabled_states() == inserting)
    poll("a new empty row in the parents grid",
         lambda: len(reader.cells(grid)) == len(parents) + 1)
    reader.press(bar["Cancel"])
    poll("Post and Cancel disabled after Cancel", lambda: enabled_states() == browsing)
    poll("the parents grid as before", lambda: reader.cells(grid) == parents)


# Where the deletestudent case clicks, in pixels of the main window's client
# area (below the menu bar), from the window's layout.
# BBDel at 115, 1, 85 x 25; clicked at another point each time, as xdotool's
# move waits for the pointer to move.
DELETE_BUTTON = [(157, 13), (150, 15)]
TAB_PARENTS = (330, 43)          # the second tab of the page control at 206, 32
PARENTS_SECOND_ROW = (263, 96)   # DBGrid3 at 3, 3 of the page at 208, 55
QUESTION = "Удаление студента"


def russian_count(n, one, few, many):
    """'1 родитель', '3 родителя', '11 родителей', '21 родитель'."""
    if n % 10 == 1 and n % 100 != 11:
        word = one
    elif 2 <= n % 10 <= 4 and not 12 <= n % 100 <= 14:
        word = few
    else:
        word = many
    return "%d %s" % (n, word)


def backups(session):
    folder = os.path.join(session.folder, "velmora-backups")
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def case_deletestudent(session, program):
    display, reader, at = session.display, READER, READER.at
    database = session.database
    main_window = log_in(display, program)
    width, height = window_size(display, main_window)
    if width != 752:
        raise Failure("the main window is %d wide, not 752: positions would not hold" % width)
    menu = height - 438  # the client area lies below the menu bar

    def at_client(x, y):
        return x, menu + y

    # A student in view, not the first, with rows of every kind.
    students = database_rows(database, "SELECT ID, Surnames, NameST, Middle_nameS FROM Student")
    counts = {}
    for student in students[1:12]:
        counts[student[0]] = [database_rows(database, "SELECT count(*) FROM %s WHERE ID_stud = ?"
                                            % table, student[0])[0][0]
                              for table in ("Parents", "Section_visits", "Activity")]
    chosen = next((i for i, s in enumerate(students)
                   if s[0] in counts and counts[s[0]][0] >= 2 and all(counts[s[0]])), None)
    if chosen is None:
        raise Failure("no student in view has two parents, a section and an event in the demo "
                      "database")
    student = students[chosen]
    parents, visits, participations = counts[student[0]]
    expected = ("Удалить студента «%s»?\n\nВместе с ним будут удалены: %s, %s, %s."
                % (" ".join(text(part) for part in student[1:] if text(part)),
                   russian_count(parents, "родитель", "родителя", "родителей"),
                   russian_count(visits, "посещение секций", "посещения секций",
                                 "посещений секций"),
                   russian_count(participations, "участие в мероприятиях",
                                 "участия в мероприятиях", "участий в мероприятиях")))

    app = poll("velmora on the accessibility bus", reader.application)
    for _ in range(chosen):
        press(display, main_window, "Down")
    # The parents tab, and its second parent chosen: "Удалить" still means
    # the student.
    click(display, main_window, *at_client(*TAB_PARENTS))
    click(display, main_window, *at_client(*PARENTS_SECOND_ROW))

    def ask(point):
        click(display, main_window, *at_client(*point))
        title, box = wait_for_any(display, program, [QUESTION, ERROR_BOX])
        if title != QUESTION:
            raise Failure("an error box came in place of the question")
        window = poll("the question on the accessibility bus",
                      lambda: reader.window(app, QUESTION))
        texts = poll("the question's text", lambda: [
            label.name for label in reader.find_all(
                window, lambda a: a.getRole() == at.ROLE_LABEL and a.name)])
        if expected not in texts:
            raise Failure("the question reads %r, expected %r" % (texts, expected))
        return window, box

    def still_there():
        return database_rows(database, "SELECT count(*) FROM Student WHERE ID = ?",
                             student[0])[0][0] == 1

    # Enter takes the default answer, "Нет": nothing is deleted or copied.
    _, box = ask(DELETE_BUTTON[0])
    press(display, box, "Return")
    wait_gone(display, QUESTION, box)
    time.sleep(0.5)
    if not still_there():
        raise Failure("Enter on the question deleted the student")
    if backups(session):
        raise Failure("\"Нет\" left copies in the backups: %s" % backups(session))

    # "Да", clicked as the user does.
    window, box = ask(DELETE_BUTTON[1])
    yes = poll("the button \"Да\"", lambda: next(iter(reader.find_all(
        window, lambda a: a.getRole() == at.ROLE_PUSH_BUTTON and a.name == "Да")), None))
    x, y, w, h = yes.queryComponent().getExtents(at.DESKTOP_COORDS)
    result = run(display, "xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2),
                 "click", "1")
    if result.returncode != 0:
        raise Failure("the click on \"Да\" failed: %s" % result.stderr)
    wait_gone(display, QUESTION, box)
    poll("the student gone from the file", lambda: not still_there())
    if visible_windows(display, ERROR_BOX):
        raise Failure("an error box is open after the student was deleted")

    day = datetime.date.today().isoformat()
    before = [name for name in backups(session) if re.fullmatch(
        r"velmora-\d{4}-\d\d-\d\d-\d\d\.\d\d\.\d\d-before-deleting-student-%d\.mdb"
        % student[0], name)]
    if len(before) != 1:
        raise Failure("the backups hold %s, not one copy made before deleting student %d"
                      % (backups(session), student[0]))
    copy = os.path.join(session.folder, "velmora-backups", before[0])
    held = database_rows(copy, "SELECT (SELECT count(*) FROM Student WHERE ID = ?1), "
                               "(SELECT count(*) FROM Parents WHERE ID_stud = ?1)", student[0])
    if held != [(1, parents)]:
        raise Failure("the copy before the deletion holds %s of the student and his %d parents"
                      % (held, parents))

    close_main_and_expect_exit(display, program, session.args.xclose)
    end = os.path.join(session.folder, "velmora-backups", "velmora-%s-end.mdb" % day)
    if not os.path.exists(end):
        raise Failure("no copy of the day's last state after the end: %s" % backups(session))
    if database_rows(end, "SELECT count(*) FROM Student WHERE ID = ?", student[0]) != [(0,)]:
        raise Failure("the copy of the day's last state still holds the deleted student")


CASES = {"grids": case_grids, "deletestudent": case_deletestudent}


def main_with_reader(cases, keep_reader):
    """Runs `cases` as e2e.main does, on a private D-Bus session with its
    accessibility bus, and a Reader made before the program starts, handed to
    `keep_reader` for the cases. Returns the exit status."""
    import importlib.util
    # Imported only once the private bus is in the environment.
    if importlib.util.find_spec("pyatspi") is None:
        print("FAIL: %s cannot import pyatspi (scripts/deps.sh installs python3-pyatspi)"
              % sys.executable)
        return 1
    # The accessibility bus keeps its socket in the runtime folder: a folder
    # of this run's own, so that runs side by side never share one.
    runtime = tempfile.mkdtemp(prefix="velmora-e2e-runtime-")
    os.environ["XDG_RUNTIME_DIR"] = runtime
    try:
        bus = SessionBus()
    except Failure as failure:
        print("FAIL: %s" % failure)
        return 1
    try:
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        reader = Reader()
        keep_reader(reader)
        try:
            return main(cases)
        finally:
            reader.close()
    finally:
        bus.close()
        shutil.rmtree(runtime, ignore_errors=True)


def keep_reader(reader):
    global READER
    READER = reader


if __name__ == "__main__":
    sys.exit(main_with_reader(CASES, keep_reader))
