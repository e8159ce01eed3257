"""Journey: quitting from the tray when a password is set.

The user sets the protection password from the top bar, closes the main window, chooses quit in
the menu of the tray icon (found in trayer's panel), gives a wrong password (refused: the program
keeps running), then the right one, and the program ends by itself with status 0 within the bound.
"""

import time

import pyatspi

import journey
import machine_hive
import password_steps
import tray_icon

PASSWORD = "Tray-quit-42"
SETTINGS = "إعدادات"
SETTINGS_KEY = r"Software\MorveLab\Pylondex"
# The program ends within this many seconds after the right password (it runs under the sanitizers).
END_BOUND = 20


def close_main_window():
    """Esc on the main window, as a user closes it; the program stays in the tray."""
    main = journey.main_window()
    journey.wait_until(lambda: main.getState().contains(pyatspi.STATE_ACTIVE), "the main window to be active")
    journey.keys("Escape")
    journey.wait_until(lambda: not journey.is_showing_safe(main), "the main window to close")


def main():
    program = journey.Program.start()
    # The icon is docked in trayer's panel, where the journeys click it.
    journey.wait_until(tray_icon.under_tray_clicks, "the program's icon in trayer's panel under the tray clicks")
    journey.tray_click(1)
    journey.main_window()
    journey.press(SETTINGS)
    password_steps.set_first_password(PASSWORD)
    digest = machine_hive.read("password.hive").get((SETTINGS_KEY.casefold(), "pwd"))
    if digest != password_steps.stored_digest(PASSWORD):
        raise journey.JourneyFailure(f"The password hive holds the digest {digest!r}.")
    close_main_window()

    journey.tray_command(journey.QUIT)
    password_steps.give_wrong_password("tray-quit-42")
    if not program.running():
        raise journey.JourneyFailure("The program ended after a wrong password.")

    journey.give_password(PASSWORD)
    began = time.monotonic()
    program.wait_for_end(timeout=END_BOUND)
    print(f"The program ended {time.monotonic() - began:.1f} s after the right password.")


journey.run(main)
