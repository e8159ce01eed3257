"""The program's tray icon as trayer shows it, and its menu's commands chosen through their
accessibility action.

The icon's place is read from the window tree (xwininfo): the program's window that trayer's panel
holds. A command is pressed through its action rather than with Return: the accessibility bridge
holds each key event back while it asks the bus whether a screen reader wants it, and a program that
ends on a key (Return on quit) ends with that event still held, which the leak checker reports. The
keyboard only opens the menu here, long before the program ends.
"""

import re
import subprocess

import journey

# A line of `xwininfo -root -tree`: id, name, (instance class), size and place, absolute place.
_WINDOW = re.compile(r'^(\s*)0x[0-9a-f]+ .*\("([^"]*)" "([^"]*)"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)')


def place():
    """The centre of the program's icon in trayer's panel, on the screen; None while there is none."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True)
    if tree.returncode != 0:
        return None  # a window went while the tree was read: read it again
    panel_indent = None
    for line in tree.stdout.splitlines():
        window = _WINDOW.match(line)
        if not window:
            continue
        indent, instance, klass, width, height, x, y = window.groups()
        if panel_indent is not None and len(indent) <= panel_indent:
            panel_indent = None  # past the panel's windows
        if klass == "trayer" and instance == "panel":
            panel_indent = len(indent)
        elif panel_indent is not None and klass == "Pylondex":
            return int(x) + int(width) // 2, int(y) + int(height) // 2
    return None


def click(button):
    """Clicks the icon where trayer shows it (1: left, 3: right)."""
    x, y = journey.wait_until(place, "the program's icon in the tray")
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)], check=True)


def choose(name):
    """Opens the icon's menu, finds the command of that name in it and presses it."""
    with journey.FocusWatch("menu item") as watch:
        def opened():
            click(3)
            journey.keys("Down")
            return watch.next("the tray menu's first command", timeout=5)
        first = journey.wait_until(opened, "the tray menu")
    journey.press(name, "menu item", within=first.parent)
