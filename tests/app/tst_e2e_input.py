#!/usr/bin/env python3
"""What the user gives the real velmora, under Xvfb, driven with xdotool.

Cases:
  commandline  started with Qt's own options on its command line (-platform
               offscreen -reverse -style windows): the program reads no command
               line, so the login and the main window show on the display as
               always and the program ends cleanly.
"""

import sys

from e2e import close_main_and_expect_exit, log_in, main


def case_commandline(session, program):
    # The program the harness started has no options; this case wants some.
    program.kill()
    program.wait()
    again = session.launch("-platform", "offscreen", "-reverse", "-style", "windows")
    log_in(session.display, again)
    close_main_and_expect_exit(session.display, again, session.args.xclose)


CASES = {"commandline": case_commandline}


if __name__ == "__main__":
    sys.exit(main(CASES))
