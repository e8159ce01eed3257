"""Choosing a tray menu command through its accessibility action rather than the Return key.

The accessibility bridge holds each key event back while it asks the bus whether a screen reader
wants it; a program that ends on a key (Return on "quit") ends with that event still held, which
the leak checker reports. The keyboard only opens the menu here, long before the program ends.
"""

import journey


def choose(name):
    """Opens the tray icon's menu, finds the command of that name in it and presses it."""
    with journey.FocusWatch("menu item") as watch:
        def opened():
            journey.tray_click(3)
            journey.keys("Down")
            return watch.next("the tray menu's first command", timeout=5)
        first = journey.wait_until(opened, "the tray menu")
    menu = first.parent
    journey.press(name, "menu item", within=menu)
