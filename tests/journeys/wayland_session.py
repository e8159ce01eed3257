"""Journey on a Wayland desktop: weston's headless compositor, with no X server and no tray.

The program starts at log-in (hidden: no window), a start from the menu brings its window up as a
native Wayland client, a clean stick arrives and the pop-up says that nothing was found, the pages
answer on the accessibility tree, and quit among the window's own commands ends the program. Pictures of the screen are left in the build folder (wayland-*.png)."""

import pathlib

import journey
from journey import find, press, wait_until

POPUP_NO_THREATS = "لا توجد تهديدات بالبحث عن"
SHIELD_PAGE = "USB درع"
AUTO_DELETE = "حذف التهديدات تلقائيا"
QUARANTINE_PAGE = "حجر"


def wayland_client(pid):
    """Whether the process draws through Qt's Wayland platform (and not X11's)."""
    maps = pathlib.Path(f"/proc/{pid}/maps").read_text()
    return "libQt6WaylandClient" in maps and "libQt6XcbQpa" not in maps


def main():
    stick = journey.Stick(1)
    stick.write("notes.txt", b"a clean stick\n")

    # The log-in start stays hidden, also without a tray.
    program = journey.Program.start(args=["--hidden"])
    wait_until(lambda: wayland_client(program.process.pid), "the program on Qt's Wayland platform")
    if any(journey.clean(w.name) == journey.PRODUCT for w in journey.windows()):
        raise journey.JourneyFailure("The window came up at a log-in start.")

    journey.start_again()  # from the menu, with a startup id
    window = journey.main_window()
    journey.screenshot("wayland-window")

    # The pop-up, placed by the compositor, says that nothing was found (the examination of a clean
    # stick is over before its first words can be heard).
    with journey.Heard() as heard:
        stick.arrive()
        heard.wait_for(POPUP_NO_THREATS, "push button")
    popup = journey.find_window(journey.PRODUCT)
    if popup == window:
        popup = next(w for w in journey.windows() if journey.clean(w.name) == journey.PRODUCT and w != window)
    find(POPUP_NO_THREATS, "push button", within=popup)
    journey.screenshot("wayland-popup")

    # The accessibility tree answers: pages by their buttons, a box ticked and cleared.
    press(SHIELD_PAGE, "check box", within=window)
    box = find(AUTO_DELETE, "check box", within=window)
    wait_until(lambda: journey.is_checked(box), "automatic deletion on")
    press(QUARANTINE_PAGE, "check box", within=window)
    find(QUARANTINE_PAGE, "table", within=window)

    # The tray menu's commands are the window's own here; quit is among them.
    _, panel = journey.open_window_commands()
    find(journey.QUIT, "push button", within=panel)
    journey.screenshot("wayland-commands")
    press(journey.QUIT, within=panel)
    program.wait_for_end()


journey.run(main)
