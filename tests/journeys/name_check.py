"""Every page and dialog a user can open, walked: each control a user can reach (one that takes the
focus, or a button, box, field, table or menu item) must have a name a screen reader can say.

Each step opens one place and checks it; steps run in order, in one program, and a new dialog gets
a step of its own in STEPS. Then the tray goes away, and the tray menu's commands are walked among
the window's own; a copy of the program in a folder of its own, with a stand-in update program,
shows the update item's messages. Every message box any journey meets is checked by journey.py.
Under Wayland the same walk, without the tray's balloon and menu: the window's commands are there
from the start.
"""

import os
import pathlib
import shutil
import signal

import journey
from journey import find, press, type_into, wait_until

TRAY_TIP = "Keldrum Guardian هو حماية الكمبيوتر الخاص بك"
PAGES = ["وضع الحماية", "USB درع", "USB فحص", "حماية البيانات", "أدوات النظام", "حجر"]
SETTINGS = "إعدادات"
SET_PASSWORD = "اعدادت كلمة السر"
VERIFY_PASSWORD = "التحقق من كلمة المرور"
NEW_PASSWORD = "كلمة المرور الجديدة"
CONFIRM_PASSWORD = "تأكيد كلمة المرور:"
OK = journey.OK
CANCEL = "الغاء"
AUTO_DELETE = "حذف التهديدات تلقائيا"
VACCINATION = "تلقيح USB"
VACCINE_DIALOG = "لقاح USB"
TOOLS = ["تنظيف القرص", "إصلاح نظام", "تسغيل قائمة"]
ACCESS_LOCK = "قفل التحكم بالوصول إلى USB"
QUARANTINE_LIST = "حجر"  # the quarantine page's list bears the page's title
RESTORE = "استعادة"
START_UPDATE = "بدء التحديث"  # the update item, before and after a check without news
UPDATE_ITEM_BUSY = "تحديث"  # the update item while it checks, and when news came
UPDATER_FAILED = "The update program can not run."

check = journey.NameCheck()


def opened_by(action, what):
    """Runs action and answers the window it opened: one that did not show before (the pop-up bears
    the main window's name, which may show too)."""
    before = journey.windows()
    action()

    def new_window():
        for window in journey.windows():
            if not any(window == shown for shown in before):
                return window
        return None
    return wait_until(new_window, what)


def open_page(name):
    window = journey.main_window()
    press(name, "check box", within=window)
    wait_until(lambda: journey.is_checked(find(name, "check box", within=window)), f"the page {name!r}")
    return window


def balloon():
    # The tray icon's balloon, drawn by the toolkit where the desktop shows no messages: it stays
    # for seconds after the start.
    def shown():
        for window in journey.windows():
            if journey.find_all(TRAY_TIP, "label", within=window):
                return window
        return None
    check.check(wait_until(shown, "the tray icon's balloon"), "the balloon")


def pop_up(stick):
    # A clean stick: the pop-up says so and stays a few seconds.
    popup = opened_by(stick.arrive, "the pop-up")
    check.check(popup, "the pop-up")


def tray_menu():
    menu = journey.open_tray_menu()
    check.check(menu, "the tray menu")
    journey.keys("Escape")


def pages():
    journey.open_main_window()
    for name in PAGES:
        check.check(open_page(name), f"the page {name!r}")


def password_dialogs():
    window = journey.main_window()
    dialog = opened_by(lambda: press(SETTINGS, within=window), "the password settings")
    check.check(dialog, "the password settings")
    # Two passwords that differ: a message box.
    type_into(find(NEW_PASSWORD, "password text", within=dialog), "secret")
    type_into(find(CONFIRM_PASSWORD, "password text", within=dialog), "Secret")
    box = opened_by(lambda: press(OK, within=dialog), "the message that the passwords differ")
    check.check(box, "a message box")
    journey.MessageBox(box).press()
    type_into(find(CONFIRM_PASSWORD, "password text", within=dialog), "secret")
    press(OK, within=dialog)
    wait_until(lambda: not journey.is_showing_safe(dialog), "the password settings to close")

    # With a password, clearing automatic deletion asks for it.
    window = open_page(PAGES[1])
    verify = opened_by(lambda: press(AUTO_DELETE, "check box", within=window), "the password question")
    check.check(verify, "the password question")
    press(CANCEL, within=verify)
    wait_until(lambda: not journey.is_showing_safe(verify), "the password question to close")


def vaccination_dialog():
    window = open_page(PAGES[2])
    dialog = opened_by(lambda: press(VACCINATION, within=window), "the vaccination dialog")
    check.check(dialog, "the vaccination dialog")
    journey.dismiss(dialog)


def tool_windows():
    for tool in TOOLS:
        window = open_page(PAGES[4])
        opened = opened_by(lambda: press(tool, within=window), f"the tool window {tool!r}")
        check.check(opened, f"the tool window {tool!r}")
        journey.dismiss(opened)


def data_protection():
    # A lock asks for the password; with a stick attached it then says to pull the sticks out.
    window = open_page(PAGES[3])
    opened = opened_by(lambda: press(ACCESS_LOCK, within=window), "what the lock asks first")
    check.check(opened, "the lock's first question")
    if opened.getRoleName() != "alert":
        type_into(find("", "password text", within=opened, contains=True), "secret")
        press(OK, within=opened)
        opened = journey.message_box()
        check.check(opened.window, "the lock's message")
        opened.press()
    else:
        journey.MessageBox(opened).press()


def startup_list_question():
    # A user's autostart entry listed and selected: disabling it asks first; Cancel leaves it.
    autostart = pathlib.Path(os.environ["XDG_CONFIG_HOME"]) / "autostart"
    autostart.mkdir(parents=True, exist_ok=True)
    (autostart / "name-check.desktop").write_text("[Desktop Entry]\nType=Application\nName=Check\nExec=true\n")
    window = open_page(PAGES[4])
    # Pressed again, the tool lists anew (under Wayland its window is still up from tool_windows).
    press(TOOLS[2], within=window)
    startup = journey.find_window(TOOLS[2], "dialog")
    table = find(TOOLS[2], "table", within=startup)
    rows = journey.wait_for_rows(table, lambda rows: any(row[0] == "Check" for row in rows),
                                 "the user's entry listed")
    journey.select_row(table, next(index for index, row in enumerate(rows) if row[0] == "Check"))
    journey.screenshot_under_wayland("startup-list")
    question = opened_by(lambda: press("تعطيل", within=startup), "the question before disabling")
    check.check(question, "the start-up list's question")
    journey.MessageBox(question).press("ألغِ")
    journey.dismiss(startup)


def quarantine_notices():
    # A stick with a hidden program: deleted through the quarantine as it arrives. Restored to its
    # place on the stick, then again, where the place is taken by then.
    stick = journey.Stick(2)
    journey.set_hidden(stick.write("game.exe", b"MZ\x90\x00game"))
    stick.arrive()
    wait_until(lambda: not (stick.folder / "game.exe").exists(), "the threat deleted as it arrived")
    window = open_page(PAGES[5])
    table = find(QUARANTINE_LIST, "table", within=window)
    rows = journey.wait_for_rows(table, lambda rows: any(row[0].endswith("game.exe") for row in rows),
                                 "the threat's copy listed")
    row = next(index for index, cells in enumerate(rows) if cells[0].endswith("game.exe"))
    for restore in ("a restore", "a restore over a taken place"):
        journey.select_row(table, row)
        box = opened_by(lambda: press(RESTORE, within=window), f"the notice of {restore}")
        check.check(box, f"the quarantine's notice of {restore}")
        journey.screenshot_under_wayland("quarantine-notice")
        journey.MessageBox(box).press()


def windows_commands():
    # The tray host goes: the top bar offers the tray menu's commands, as buttons of the window.
    # (Under Wayland there never was a tray: they are there from the start.)
    if journey.SESSION == "x11":
        os.kill(int(os.environ["TRAY_HOST_PID"]), signal.SIGTERM)
    window = journey.main_window()
    opener = find(journey.COMMANDS, "push button", within=window)
    _, panel = journey.open_window_commands()
    check.check(panel, "the window's commands")
    # Esc closes them again, and leaves the window up; where no key can be sent, the button that
    # opened them closes them.
    if journey.SESSION == "x11":
        journey.keys_to_window(journey.PRODUCT, "Escape")
    else:
        press(opener, within=window)
    journey.wait_gone(journey.QUIT, "push button", within=window)
    journey.main_window()


def update_messages(copy):
    # The update item while its program runs, when it reported news, and the message when there is
    # no program to run.
    window = open_page(PAGES[0])
    updater = copy.parent / "PylondexUpdate.exe"
    go = copy.parent / "go"
    # The update program reports into the user data folder, where the user can write.
    report = pathlib.Path(os.environ["XDG_DATA_HOME"]) / "Morvelhaven Lab" / "Pylondex" / "config.ini"
    updater.write_text(f'#!/bin/sh\nwhile [ ! -e "{go}" ]; do sleep 0.05; done\n'
                       f'printf "[morvelhaven]\\nupdate=true\\n" >"{report}"\n')
    updater.chmod(0o755)
    press(START_UPDATE, within=window)
    item = find(UPDATE_ITEM_BUSY, within=window)
    checking = journey.clean(item.description)
    check.check(window, "the home page while the update checks")
    go.touch()
    wait_until(lambda: journey.clean(item.description) != checking, "the update's report")
    check.check(window, "the home page with news of an update")
    updater.unlink()
    box = opened_by(lambda: press(UPDATE_ITEM_BUSY, within=window), "the message that the update can't run")
    check.check(box, "the update's message")
    journey.MessageBox(box).press()


STEPS = [balloon, pop_up, tray_menu, pages, quarantine_notices, password_dialogs, vaccination_dialog, tool_windows, data_protection,
         startup_list_question, windows_commands]
# Under Wayland there is no tray: no balloon (its message goes to the desktop's notifications) and
# no tray menu (its commands are the window's own, walked by windows_commands).
if journey.SESSION == "wayland":
    STEPS = [step for step in STEPS if step not in (balloon, tray_menu)]


def main():
    stick = journey.Stick(1)
    stick.write("notes.txt", b"a clean stick\n")
    program = journey.Program.start()
    for step in STEPS:
        step(stick) if step is pop_up else step()
    program.quit(password="secret", tray=False)

    # A copy of the program in a folder of its own, where a stand-in is its update program.
    copy = journey.WORK / "program" / "Pylondex"
    copy.parent.mkdir()
    shutil.copy2(os.environ["PYLONDEX_EXECUTABLE"], copy)
    program = journey.Program.start(executable=str(copy))
    update_messages(copy)
    check.finish()
    program.quit(password="secret", tray=False)


journey.run(main)
