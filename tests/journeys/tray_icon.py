"""The program's tray icon where trayer shows it, read from the window tree (xwininfo): the
program's window that trayer's panel holds."""

import os
import re
import subprocess

# A line of `xwininfo -root -tree`: id, name, (instance class), size and place, absolute place.
_WINDOW = re.compile(r'^(\s*)0x[0-9a-f]+ .*\("([^"]*)" "([^"]*)"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)')


def rectangle():
    """(x, y, width, height) of the program's icon in trayer's panel, on the screen; None while there
    is none."""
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
            return int(x), int(y), int(width), int(height)
    return None


def under_tray_clicks():
    """Whether the place the journeys click for the tray icon (TRAY_ICON_X, TRAY_ICON_Y) lies on it."""
    found = rectangle()
    if found is None:
        return False
    x, y, width, height = found
    click_x, click_y = int(os.environ["TRAY_ICON_X"]), int(os.environ["TRAY_ICON_Y"])
    return x <= click_x < x + width and y <= click_y < y + height
