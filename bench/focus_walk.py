#!/usr/bin/python3
"""Walks the program's keyboard stops, as a learner does with Tab, until the
keyboard stands on the stop asked for, known by what it is: its accessible
name (a button's caption), its description (the address of a page's marked
link) or its role ("page tab list": the tab strip). Reads the stops over the
assistive-technology bus (AT-SPI); the program must run with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on a session bus.

  focus_walk.py PID KEY WHAT PATTERN [PRESSES]
      KEY: the key that walks (Tab, shift+Tab); WHAT: name, description or
      role; PATTERN: a regular expression the stop's WHAT must match
      (searched). Presses KEY until the stop matches, checking first where
      the keyboard stands; at most PRESSES (60) times. Prints each stop
      passed; exits 1 when none matched.
  focus_walk.py PID show
      Prints the stop the keyboard stands on.
"""
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def application(pid):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def focused_stops(node, found):
    """The objects that hold the keyboard, outermost first. A current tab
    says it is focused whatever has the keyboard: it is left out."""
    try:
        states = node.get_state_set()
        role = node.get_role()
    except Exception:  # an object that went away meanwhile
        return found
    if states.contains(Atspi.StateType.FOCUSED) and role != Atspi.Role.PAGE_TAB:
        found.append(node)
    if role not in (Atspi.Role.APPLICATION, Atspi.Role.FRAME, Atspi.Role.WINDOW) and \
            not states.contains(Atspi.StateType.SHOWING):
        return found
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            focused_stops(child, found)
    return found


def read(node, what):
    try:
        if what == "name":
            return node.get_name() or ""
        if what == "description":
            return node.get_description() or ""
        return node.get_role_name() or ""
    except Exception:
        return ""


def describe(stops):
    if not stops:
        return "(no stop)"
    return " / ".join(
        f"{read(s, 'role')} '{read(s, 'name')}' [{read(s, 'description')}]" for s in stops)


def current(pid):
    app = application(pid)
    if app is None:
        return []
    # Names and marked links change as the walk goes: nothing is read from
    # a cache.
    app.set_cache_mask(Atspi.Cache.NONE)
    return focused_stops(app, [])


def matches(stops, what, pattern):
    return any(re.search(pattern, read(s, what)) for s in stops)


def main(argv):
    pid = int(argv[1])
    if argv[2] == "show":
        print(describe(current(pid)))
        return 0
    key, what, pattern = argv[2], argv[3], argv[4]
    presses = int(argv[5]) if len(argv) > 5 else 60
    for press in range(presses + 1):
        if press > 0:
            subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)
        # The stop reaches the bus a moment after the key.
        for _ in range(4):
            time.sleep(0.25)
            stops = current(pid)
            if stops:
                break
        print(f"  {key} x{press}: {describe(stops)}")
        if matches(stops, what, pattern):
            return 0
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
