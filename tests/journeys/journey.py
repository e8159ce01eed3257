"""Journeys: the real program driven through its accessibility tree, as a screen reader would.

How to write a journey
----------------------
A journey is a file ``tests/journeys/<name>.py`` that ends with ``journey.run(main)``; ``main`` gets
nothing and drives the program with the functions below. Add it to ``tests/journeys/CMakeLists.txt``
with ``pylondex_journey(<name>)``: CTest then runs it (label ``journey``) through run_journey.sh, which
starts the virtual screen with its tray host, the D-Bus session with the accessibility bus and a
temporary system for the program (home, XDG folders, machine hive, mount table and sysfs, udev
rules folder, a stand-in udevadm), and tears them down afterwards. Run one by hand with
``bash tests/journeys/run_journey.sh tests/journeys/<name>.py``.

    import journey

    def main():
        stick = journey.Stick(1)
        stick.write("autorun.inf", b"[autorun]\\r\\nopen=setup.exe\\r\\n")
        program = journey.Program.start()
        stick.arrive()
        window = journey.main_window()
        journey.press("حذف الكل", within=window)
        ...
        program.quit()

    journey.run(main)

- Find controls by their accessible name (what a screen reader says) and role (``"push button"``,
  ``"check box"``, ``"table"``, ``"text"``, ``"password text"``, ``"menu item"``, ``"label"``...).
  Names match after trimming spaces and the invisible direction marks the program wraps paths in.
  Every wait polls with a bound (``TIMEOUT`` seconds unless told): never sleep for a fixed time where
  something can be polled. A control that does not come fails the journey with the names that were
  there.
- Windows: ``main_window()`` (the pop-up bears the same name), ``find_window(name)`` for dialogs
  and tool windows, ``message_box(contains=...)`` for a message box (its ``text``; ``press()``
  answers it), ``close_window`` closes a dialog with Esc.
- Press buttons, tick boxes (the navigation buttons are check boxes) and menu items with ``press``
  (their accessibility action). Type with ``type_into`` (the editable-text interface);
  ``give_password`` answers the password question. Read and select table rows with
  ``table_rows``, ``wait_for_rows`` and ``select_row``.
- What shows only for a moment (the pop-up) is caught with ``Heard``, which listens as a screen
  reader does while the journey acts.
- The tray icon is no accessible object: ``tray_click`` clicks it, ``tray_command`` chooses an
  item of its menu, ``open_tray_menu`` answers the open menu. Without a tray the same commands are
  buttons of the main window, behind its "القائمة" button: ``window_command`` presses one.
- ``SESSION`` is ``"x11"`` (Xvfb, openbox, trayer) or ``"wayland"``: weston's headless Wayland
  desktop, with no X server and no tray, where xdotool (``keys``, ``close_window``, the tray) can't
  reach and fails the journey. ``pylondex_journey(<name> x11 wayland)`` runs a journey on both (the
  Wayland one as ``journey_<name>_wayland``), ``pylondex_journey(<name> wayland)`` on Wayland alone.
  Where the two differ, ask the session: ``open_main_window`` clicks the tray icon or, under
  Wayland, starts the program again from the menu; ``dismiss`` closes a dialog with Esc where keys
  can be sent; ``program.quit()`` finds quit where the session has it. With
  ``JOURNEY_COMPOSITOR=sway`` the Wayland desktop is sway's headless one instead, which grants
  xdg-activation (``swaymsg`` tells which window has the focus).
- Every message box a journey meets (``message_box``, ``MessageBox``) is name-checked on the way:
  a control in it without a name fails the journey.
- A new dialog belongs in the name check: a step in ``name_check.py`` that opens it.
- Check the files on disk as well as the window: ``Stick.folder``, ``quarantine_folder()``,
  ``JOURNEY_WORK`` for the rest of the temporary system.
- A journey on the real road of the protected changes (the program run as an ordinary user, the
  privileged helper started by a system bus of the journey's own, Debian's polkitd deciding by the
  journey's ``<name>.rules``, its text agent answered with the administrator's password through
  ``polkit_agent.AdminAgent``) is added as ``protected_changes_as_user`` is, with
  ``JOURNEY_SYSTEM_BUS=1`` and ``PYLONDEX_HELPER`` in its environment; it needs root and is skipped
  without.
- End with ``program.quit()`` (the tray menu's quit command; ``quit(password=...)`` once a
  password is set; the program must end by itself with status 0, so the sanitizers' checks at exit
  count; without a tray, the window's own quit command). ``Program.start(env={...})`` adds variables, such as ``PYLONDEX_WINVER``. A failure leaves the program running: the
  launcher saves a picture of the screen and prints the program's standard error.
"""

import os
import pathlib
import subprocess
import sys
import time
import traceback

import pyatspi
from gi.repository import GLib

# Bounds of every wait, in seconds: the test build runs under the sanitizers and starts slowly.
TIMEOUT = float(os.environ.get("JOURNEY_TIMEOUT", "45"))
POLL = 0.1

PRODUCT = "Keldrum Guardian"  # the main window's name
QUIT = "خروج"  # the tray menu's quit command
COMMANDS = "القائمة"  # the main window's button with the tray menu's commands, without a tray
HOME_PAGE = "وضع الحماية"  # the first navigation button
VERIFY_PASSWORD = "التحقق من كلمة المرور"  # the password question's window
PASSWORD = "الرقم السري"  # its field
OK = "موافق"

WORK = pathlib.Path(os.environ.get("JOURNEY_WORK", "/nonexistent"))
SESSION = os.environ.get("JOURNEY_SESSION", "x11")
ROOT = pathlib.Path(os.environ.get("JOURNEY_ROOT", pathlib.Path(__file__).resolve().parents[2]))
FIXTURE_STICK = ROOT / "scripts" / "lib" / "fixture_stick.sh"

# Characters that change how text is shown but not what it says.
_INVISIBLE = dict.fromkeys(map(ord, "\u200e\u200f\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069"))

# Roles a user reaches with the keyboard or a pointer; the name check needs a name on each.
CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button", "combo box", "text",
    "password text", "entry", "spin button", "slider", "table", "tree table", "list", "tree",
    "menu item", "check menu item", "radio menu item", "page tab", "link",
}


class JourneyFailure(Exception):
    """What the user would have seen go wrong; the journey ends with it."""


def clean(text):
    """The text as a listener hears it: no direction marks, spaces trimmed and single."""
    return " ".join((text or "").translate(_INVISIBLE).split())


def wait_until(condition, what, timeout=None):
    """Polls condition() until it answers something true, and answers that; fails after the bound."""
    deadline = time.monotonic() + (TIMEOUT if timeout is None else timeout)
    while True:
        try:
            answer = condition()
        except JourneyFailure:
            answer = None
        except GLib.Error:  # an object that went away while it was read: poll again
            answer = None
        if answer:
            return answer
        if time.monotonic() >= deadline:
            raise JourneyFailure(f"Gave up waiting for {what}.")
        time.sleep(POLL)


# ---- The program ------------------------------------------------------------------------------


class Program:
    """The program under test, started from the build with the journey's environment."""

    current = None

    def __init__(self, process):
        self.process = process

    @classmethod
    def start(cls, env=None, wait_for_window=None, args=(), executable=None):
        """Starts the program; answers once it is on the accessibility bus (and, when given, once a
        window of that name shows). env adds variables to the journey's environment; args are the
        program's arguments; executable a copy of the program in a folder of its own."""
        executable = executable or os.environ.get("PYLONDEX_EXECUTABLE")
        if not executable:
            raise JourneyFailure("PYLONDEX_EXECUTABLE is not set: run the journey through run_journey.sh.")
        log = open(WORK / "program.log", "ab")
        process = subprocess.Popen([executable, *args], stdout=log, stderr=log, stdin=subprocess.DEVNULL,
                                   env={**os.environ, **(env or {})})
        log.close()
        with open(WORK / "program.pids", "a") as pids:
            pids.write(f"{process.pid}\n")
        program = cls(process)
        Program.current = program
        wait_until(program.application, "the program on the accessibility bus")
        if wait_for_window:
            find_window(wait_for_window)
        return program

    def application(self):
        """The program's accessible application, or None while it is not on the bus."""
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            except Exception:
                continue
        return None

    def running(self):
        return self.process.poll() is None

    def wait_for_end(self, timeout=None):
        """Waits for the program to end by itself; fails unless it ends with status 0."""
        wait_until(lambda: not self.running(), "the program to end", timeout)
        status = self.process.returncode
        if status != 0:
            raise JourneyFailure(f"The program ended with status {status} (see its standard error).")

    def quit(self, password=None, tray=None):
        """Ends the program through the tray menu's quit command (giving the password when one is
        set), and checks that it ended cleanly. tray says where the command is: in the tray icon's
        menu, or (False) among the window's commands; by default where the session has them."""
        if tray is None:
            tray = SESSION != "wayland"
        if tray:
            tray_command(QUIT)
        else:
            window_command(QUIT)
        if password is not None:
            give_password(password)
        self.wait_for_end()


def start_again(activation_token="journey-start-2"):
    """A start from the desktop's menu while the program runs: the new start hands over to the
    running one (with the startup id the desktop gives it) and ends; fails unless it ends with 0."""
    ended = subprocess.run([os.environ["PYLONDEX_EXECUTABLE"]], env={**os.environ, "XDG_ACTIVATION_TOKEN": activation_token},
                           capture_output=True, timeout=TIMEOUT)
    if ended.returncode != 0:
        raise JourneyFailure(f"The second start ended with status {ended.returncode}: {ended.stderr!r}")


def open_main_window():
    """Brings the main window up as the user does, and answers it: a click on the tray icon; under
    Wayland, where there is no tray, a start from the menu."""
    if SESSION == "wayland":
        start_again()
    else:
        tray_click(1)
    return main_window()


def application():
    if Program.current is None or not Program.current.running():
        raise JourneyFailure("The program is not running.")
    app = wait_until(Program.current.application, "the program on the accessibility bus")
    return app


def give_password(password, timeout=None):
    """Answers the password question that shows: types the password, presses OK."""
    question = find_window(VERIFY_PASSWORD, timeout=timeout)
    type_into(find(PASSWORD, "password text", within=question), password)
    press(OK, within=question)


# ---- Finding controls -------------------------------------------------------------------------


def _states(accessible):
    return accessible.getState()


def is_showing(accessible):
    return _states(accessible).contains(pyatspi.STATE_SHOWING)


def is_enabled(accessible):
    return _states(accessible).contains(pyatspi.STATE_ENABLED)


def is_checked(accessible):
    return _states(accessible).contains(pyatspi.STATE_CHECKED)


def descendants(root, showing=True):
    """Every accessible below root (root too), depth first; with showing, only what is on screen."""
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        try:
            if showing and node is not root and not is_showing(node):
                continue
            count = node.childCount
        except Exception:
            continue  # gone meanwhile
        yield node
        stack.extend(node.getChildAtIndex(index) for index in reversed(range(count)))


def _matches(node, name, role, contains):
    if role is not None and node.getRoleName() != role:
        return False
    if name is None:
        return True
    heard = clean(node.name)
    return clean(name) in heard if contains else heard == clean(name)


def find_all(name=None, role=None, within=None, showing=True, contains=False):
    """Every control below within (default: the whole program) of that name and role, now."""
    root = within if within is not None else application()
    return [node for node in descendants(root, showing) if _matches(node, name, role, contains)]


def _listing(root, showing):
    named = []
    for node in descendants(root, showing):
        try:
            if node.name.strip():
                named.append(f"{node.getRoleName()} {clean(node.name)!r}")
        except Exception:
            continue
    return "\n  ".join(named) or "(nothing with a name)"


def find(name, role=None, within=None, timeout=None, showing=True, contains=False):
    """The one control of that name and role below within (default: the whole program), waiting for
    it. Fails with the list of the names that are there when it does not come."""
    def lookup():
        found = find_all(name, role, within, showing, contains)
        return found[0] if found else None
    try:
        return wait_until(lookup, f"{role or 'control'} {name!r}", timeout)
    except JourneyFailure as failure:
        try:
            root = within if within is not None else application()
            there = _listing(root, showing)
        except Exception as error:
            there = f"(the tree could not be read: {error})"
        raise JourneyFailure(f"{failure} What was there:\n  {there}") from None


def wait_gone(name, role=None, within=None, timeout=None, contains=False):
    """Waits until no control of that name and role shows any more."""
    wait_until(lambda: not find_all(name, role, within, True, contains), f"{role or 'control'} {name!r} to go",
               timeout)


def windows():
    """The program's top-level windows that show: dialogs, message boxes, the pop-up, menus."""
    app = application()
    found = []
    for index in range(app.childCount):
        child = app.getChildAtIndex(index)
        try:
            if child is not None and is_showing(child):
                found.append(child)
        except Exception:
            continue
    return found


def main_window(timeout=None):
    """The main window (the pop-up bears the same name: the main window is the one with pages)."""
    def lookup():
        for window in windows():
            if clean(window.name) == PRODUCT and find_all(HOME_PAGE, "check box", within=window):
                return window
        return None
    try:
        return wait_until(lookup, "the main window", timeout)
    except JourneyFailure as failure:
        shown = ", ".join(f"{w.getRoleName()} {clean(w.name)!r}" for w in windows()) or "none"
        raise JourneyFailure(f"{failure} Windows that show: {shown}") from None


def find_window(name, role=None, timeout=None, contains=False):
    """A top-level window of the program by name (and role), waiting for it to show."""
    def lookup():
        for window in windows():
            if _matches(window, name, role, contains):
                return window
        return None
    try:
        return wait_until(lookup, f"the window {name!r}", timeout)
    except JourneyFailure as failure:
        shown = ", ".join(f"{w.getRoleName()} {clean(w.name)!r}" for w in windows()) or "none"
        raise JourneyFailure(f"{failure} Windows that show: {shown}") from None


# ---- Acting -----------------------------------------------------------------------------------

_PRESS_ACTIONS = ("Press", "Toggle", "Click", "press", "toggle", "click", "activate")


def press(control, role="push button", within=None, timeout=None):
    """Presses a button, ticks or clears a box, chooses a menu item: through its accessibility
    action, once it is enabled. control is an accessible or a name (found with role within). A
    control found by name whose accessible the program dropped meanwhile (the bus answers "No such
    object path") is looked up again, as a screen reader does."""
    if isinstance(control, str):
        name = control
        for attempt in range(3):
            try:
                return _press(find(name, role, within, timeout), timeout)
            except GLib.Error as error:
                if "No such object path" not in str(error) or attempt == 2:
                    raise
    return _press(control, timeout)


def _press(control, timeout):
    label = f"{control.getRoleName()} {clean(control.name)!r}"
    wait_until(lambda: is_enabled(control), f"{label} to be enabled", timeout)
    actions = control.queryAction()
    names = [actions.getName(index) for index in range(actions.nActions)]
    index = next((names.index(n) for n in _PRESS_ACTIONS if n in names), None)
    if index is None:
        raise JourneyFailure(f"{label} has no action to press it (its actions: {names}).")
    try:
        actions.doAction(index)
    except Exception as error:
        # A command that ends the program answers never, one that opens a modal window late; the
        # action was delivered all the same.
        if Program.current.running() and "timeout" not in str(error).lower() and "noreply" not in str(error).lower():
            raise


def type_into(field, text, within=None, timeout=None):
    """Replaces the text of a field (an accessible, or a name with role "text") by text."""
    if isinstance(field, str):
        field = find(field, "text", within, timeout)
    try:
        editable = field.queryEditableText()
    except NotImplementedError:
        raise JourneyFailure(f"The field {clean(field.name)!r} can't be edited through accessibility.") from None
    if not editable.setTextContents(text):
        raise JourneyFailure(f"The field {clean(field.name)!r} refused the text.")


def field_text(field):
    """What a field or label holds."""
    try:
        text = field.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return field.name


def table_rows(table):
    """The rows of a table (or list view), each a list of its cells' texts, cleaned."""
    cells = table.queryTable()
    rows = []
    for row in range(cells.nRows):
        cell_texts = []
        for column in range(cells.nColumns):
            cell = cells.getAccessibleAt(row, column)
            cell_texts.append(clean(cell.name) if cell is not None else "")
        rows.append(cell_texts)
    return rows


def wait_for_rows(table, condition, what, timeout=None):
    """Waits until condition(rows) holds for the table's rows; answers them. The failure shows the
    rows that were there."""
    last = []

    def check():
        last[:] = table_rows(table)
        return condition(last)
    try:
        wait_until(check, what, timeout)
    except JourneyFailure as failure:
        shown = "\n  ".join(" | ".join(row) for row in last) or "(no rows)"
        raise JourneyFailure(f"{failure} The rows:\n  {shown}") from None
    return last


def select_row(table, row, add=False):
    """Selects a row of a table through the table interface (the others unselected unless add)."""
    cells = table.queryTable()
    if not add:
        for selected in list(cells.getSelectedRows()):
            cells.removeRowSelection(selected)
    if not cells.addRowSelection(row):
        raise JourneyFailure(f"Row {row} of the table {clean(table.name)!r} could not be selected.")
    wait_until(lambda: row in cells.getSelectedRows(), f"row {row} to be selected")


def texts(within):
    """The texts of the labels that show below within, cleaned, in order."""
    return [clean(node.name) for node in descendants(within) if node.getRoleName() == "label" and clean(node.name)]


class MessageBox:
    """A message box that shows: its window and the texts it says. Every control in it must have a
    name."""

    def __init__(self, window):
        self.window = window
        self.text = "\n".join(texts(window))
        unnamed = unnamed_controls(window)
        if unnamed:
            raise JourneyFailure(f"The message box {self.text!r} has controls a screen reader can't name:\n  "
                                 + "\n  ".join(unnamed))

    def press(self, button=None):
        """Presses the button of that name, or the box's only button, and waits for the box to close."""
        if button is None:
            buttons = find_all(role="push button", within=self.window)
            if len(buttons) != 1:
                raise JourneyFailure(f"The message box {self.text!r} has the buttons "
                                     f"{[clean(b.name) for b in buttons]}: say which to press.")
            button = buttons[0]
        press(button, "push button", within=self.window)
        wait_until(lambda: not is_showing_safe(self.window), f"the message box {self.text!r} to close")


def is_showing_safe(accessible):
    try:
        return is_showing(accessible)
    except Exception:
        return False


def message_box(timeout=None, contains=None):
    """Waits for a message box (an alert) to show, optionally one whose text contains contains."""
    def lookup():
        for window in windows():
            if window.getRoleName() == "alert":
                box = MessageBox(window)
                if contains is None or clean(contains) in clean(box.text):
                    return box
        return None
    try:
        return wait_until(lookup, "a message box" + (f" saying {contains!r}" if contains else ""), timeout)
    except JourneyFailure as failure:
        shown = ", ".join(f"{w.getRoleName()} {clean(w.name)!r}: {texts(w)}" for w in windows()) or "none"
        raise JourneyFailure(f"{failure} Windows that show: {shown}") from None


def dismiss(window):
    """Closes a dialog with Esc where a key can be sent to it (X11; see close_window) and answers
    True. Under Wayland the headless compositor has no keyboard a client can drive: the dialog stays
    open (non-modal tool windows are out of the way; a window-modal one leaves the accessibility
    actions working) and it answers False."""
    if SESSION == "wayland":
        return False
    close_window(window)
    return True


def close_window(window):
    """Closes a dialog with Esc, as a keyboard user does, and waits for it to go (X11 only)."""
    _x11_only("closing a window with Esc")
    name = clean(window.name)

    def closed():
        # The window may show in the tree a moment before the window system maps it. Its title may
        # end with the program's name after a dash.
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}"],
                               capture_output=True, text=True).stdout.split()
        if not found:
            return False
        subprocess.run(["xdotool", "windowactivate", "--sync", found[0], "key", "Escape"], check=False)
        try:
            wait_until(lambda: not is_showing_safe(window), f"the window {name!r} to close", timeout=3)
            return True
        except JourneyFailure:
            return False
    wait_until(closed, f"the window {name!r} to close with Esc")


# ---- The name check ---------------------------------------------------------------------------

# Parts of a control that carry no name of their own: cells are named by their text, scroll bars by
# the view they move.
_NOT_CONTROLS = {"table cell", "scroll bar", "table column header", "table row header"}


def reachable(node):
    """Whether a user reaches the control with the keyboard or a pointer: it takes the focus, or it
    is one of the roles a user acts on."""
    role = node.getRoleName()
    if role in _NOT_CONTROLS:
        return False
    return role in CONTROL_ROLES or _states(node).contains(pyatspi.STATE_FOCUSABLE)


def _path(node, root):
    steps = []
    while node is not None and node != root:
        steps.append(f"{node.getRoleName()} {clean(node.name)!r}" if clean(node.name) else node.getRoleName())
        node = node.parent
    steps.append(f"{root.getRoleName()} {clean(root.name)!r}")
    return " > ".join(reversed(steps))


def unnamed_controls(root):
    """The controls below root that show, that a user can reach, and that have no accessible name:
    each as the path of roles and names that leads to it."""
    return [_path(node, root) for node in descendants(root) if node is not root and reachable(node)
            and not clean(node.name)]


class NameCheck:
    """Collects the unnamed controls of every window it is shown; fails at the end with all of them."""

    def __init__(self):
        self.unnamed = []
        self.checked = []

    def check(self, window, where):
        """Checks the controls that show in window; where says how the user got there."""
        self.checked.append(where)
        controls = [node for node in descendants(window) if node is not window and reachable(node)]
        if not controls:
            raise JourneyFailure(f"{where}: no control to check; the walk did not get there.")
        self.unnamed += [f"{where}: {path}" for path in unnamed_controls(window)]

    def finish(self):
        if self.unnamed:
            raise JourneyFailure("Controls a screen reader can't name:\n  " + "\n  ".join(self.unnamed))
        print(f"Every control was named in {len(self.checked)} places: {', '.join(self.checked)}.")


# ---- The tray icon ----------------------------------------------------------------------------


def _x11_only(what):
    if SESSION == "wayland":
        raise JourneyFailure(f"{what} needs xdotool and an X server; this journey runs under Wayland.")


def tray_click(button=1):
    """Clicks the tray icon (1: left, which opens the main window; 3: right, its menu)."""
    _x11_only("the tray icon")
    subprocess.run(["xdotool", "mousemove", os.environ["TRAY_ICON_X"], os.environ["TRAY_ICON_Y"],
                    "click", str(button)], check=True)


def keys(*names):
    """Sends keys to the focused window with xdotool (names as xdotool knows them: Down, Return...)."""
    _x11_only("sending keys")
    subprocess.run(["xdotool", "key", *names], check=True)


def keys_to_window(name, *names):
    """Activates the window of that name, as a click on it would, and sends it keys (X11 only)."""
    _x11_only("sending keys")
    found = wait_until(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}"],
                                              capture_output=True, text=True).stdout.split(), f"the window {name!r}")
    subprocess.run(["xdotool", "windowactivate", "--sync", found[0], "key", *names], check=True)


class FocusWatch:
    """Hears which control takes the focus, as a screen reader does; popup menus are outside the
    application's tree and are met this way. Use as a context manager around the keys."""

    def __init__(self, role):
        self.role = role
        self.focused = []

    def _on_focus(self, event):
        try:
            if event.detail1 and event.source is not None and event.source.getRoleName() == self.role:
                self.focused.append(event.source)
        except Exception:
            pass

    def __enter__(self):
        pyatspi.Registry.registerEventListener(self._on_focus, "object:state-changed:focused")
        return self

    def __exit__(self, *_):
        pyatspi.Registry.deregisterEventListener(self._on_focus, "object:state-changed:focused")

    def next(self, what, timeout=None):
        """The next control of the role that takes the focus (waits for it)."""
        context = GLib.MainContext.default()

        def arrived():
            while context.pending():
                context.iteration(False)
            return self.focused.pop(0) if self.focused else None
        return wait_until(arrived, what, timeout)


class Heard:
    """What a screen reader hears while it is active: every control that comes on screen and every
    name that changes, as (role, name) pairs, kept even when the control is gone again (the pop-up
    hides by itself). Use as a context manager around what makes them show."""

    _EVENTS = ("object:state-changed:showing", "object:property-change:accessible-name")

    def __init__(self):
        self.heard = []

    def _on_event(self, event):
        try:
            if event.type.startswith("object:state-changed") and not event.detail1:
                return
            self.heard.append((event.source.getRoleName(), clean(event.source.name)))
        except Exception:
            pass  # gone before it could be read

    def __enter__(self):
        pyatspi.Registry.registerEventListener(self._on_event, *self._EVENTS)
        return self

    def __exit__(self, *_):
        pyatspi.Registry.deregisterEventListener(self._on_event, *self._EVENTS)

    def wait_for(self, name, role=None, timeout=None, contains=False):
        """Waits until a control of that name (and role) has been heard."""
        context = GLib.MainContext.default()
        wanted = clean(name)

        def heard():
            while context.pending():
                context.iteration(False)
            return any((role is None or heard_role == role) and
                       (wanted in heard_name if contains else heard_name == wanted)
                       for heard_role, heard_name in self.heard)
        try:
            wait_until(heard, f"to hear {role or 'a control'} {name!r}", timeout)
        except JourneyFailure as failure:
            names = ", ".join(f"{r} {n!r}" for r, n in self.heard if n) or "nothing"
            raise JourneyFailure(f"{failure} Heard: {names}") from None


def _first_tray_command(watch):
    """Opens the tray icon's menu and answers its first command, which Down gives the focus."""
    def opened():
        tray_click(3)
        keys("Down")
        return watch.next("the tray menu's first command", timeout=5)
    return wait_until(opened, "the tray menu")


def open_tray_menu():
    """Opens the tray icon's menu, its first command focused; answers the menu (a popup menu)."""
    with FocusWatch("menu item") as watch:
        return _first_tray_command(watch).parent


def tray_command(name):
    """Opens the tray icon's menu and chooses the command of that name as a screen reader user
    does: Down until the command has the focus, then its action. (Not Return: the toolkit hands each
    key to the accessibility bus and keeps a copy until the bus answers, which a program that ends
    at that key never frees.)"""
    with FocusWatch("menu item") as watch:
        item = _first_tray_command(watch)
        seen = []
        while clean(item.name) != clean(name):
            seen.append(clean(item.name))
            if seen.count(seen[-1]) > 1:
                keys("Escape")
                raise JourneyFailure(f"The tray menu has no command {name!r}; it has {seen[:-1]}.")
            keys("Down")
            item = watch.next("the next command of the tray menu")
        menu = item.parent
        press(item)
        # The action runs the command but leaves the menu open; Esc closes it.
        if Program.current.running() and is_showing_safe(menu):
            keys("Escape")


def open_window_commands():
    """Presses the main window's commands button, as a screen reader user does, unless its commands
    are open already (the button closes them again); answers the window and the panel of commands."""
    window = main_window()

    def panel():
        return next((node for node in find_all(COMMANDS, within=window) if node.getRoleName() != "push button"),
                    None)
    if not panel():
        press(COMMANDS, within=window)
    return window, wait_until(panel, "the window's commands")


def window_command(name):
    """Chooses a command of the tray menu among the main window's own commands (a desktop without a
    tray): the commands button, then the command's button."""
    _, panel = open_window_commands()
    press(name, within=panel)


# ---- Sticks and files -------------------------------------------------------------------------


class Stick:
    """Fixture USB stick n (0 to 3): a folder of the temporary system that the mount-table and sysfs
    seams make a removable USB disk. Fill it, then arrive() mounts it and go() unmounts it."""

    def __init__(self, n):
        self.n = n
        self._run("plug_stick")
        self.folder = pathlib.Path(self._run("stick_folder").strip())

    def _run(self, command):
        return subprocess.run(["bash", str(FIXTURE_STICK), command, str(self.n)], check=True,
                              capture_output=True, text=True).stdout

    def write(self, relative, content):
        """Writes a file on the stick (folders made as needed); answers its path."""
        path = self.folder / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)
        return path

    def arrive(self):
        self._run("mount_stick")

    def go(self):
        self._run("unmount_stick")

    def pull_out(self):
        """Unmounted and out of the machine: its device is gone from sysfs too."""
        self.go()
        self._run("unplug_stick")


def set_hidden(path):
    """Marks a file hidden the way Samba does on file systems without DOS attributes."""
    os.setxattr(path, "user.DOSATTRIB", b"0x22")


def quarantine_folder():
    """Where the quarantine keeps its copies."""
    data = pathlib.Path(os.environ.get("XDG_DATA_HOME", pathlib.Path.home() / ".local" / "share"))
    return data / "Morvelhaven Lab" / "Pylondex" / "quarantine"


def screenshot_under_wayland(name):
    """Under Wayland, saves the compositor's screen as wayland-<name>.png (to be looked at: the
    pictures of the X11 desktop come from scripts/screenshots.sh)."""
    if SESSION == "wayland":
        screenshot(f"wayland-{name}")


def screenshot(name):
    """Saves the virtual screen as <name>.png in the journey's output folder; answers its path."""
    out = pathlib.Path(os.environ.get("JOURNEY_OUTPUT", ".")) / f"{name}.png"
    if SESSION == "wayland":
        lib = ROOT / "scripts" / "lib" / "virtual_desktop.sh"
        subprocess.run(["bash", "-c", 'source "$1" && wayland_screenshot "$2"', "-", str(lib), str(out)], check=True)
    else:
        subprocess.run(["import", "-window", "root", str(out)], check=True)
    return out


# ---- Running a journey ------------------------------------------------------------------------


def run(main):
    """Runs a journey: prints how long it took, or why it failed (and exits with status 1)."""
    name = pathlib.Path(sys.argv[0]).stem
    began = time.monotonic()
    try:
        main()
        if Program.current is not None and Program.current.running():
            raise JourneyFailure("The journey left the program running: end it with program.quit().")
    except JourneyFailure as failure:
        print(f"Journey {name} FAILED after {time.monotonic() - began:.1f} s: {failure}", file=sys.stderr)
        sys.exit(1)
    except Exception:
        print(f"Journey {name} FAILED after {time.monotonic() - began:.1f} s:", file=sys.stderr)
        traceback.print_exc()
        sys.exit(1)
    print(f"Journey {name} passed in {time.monotonic() - began:.1f} s.")
