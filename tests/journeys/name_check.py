"""Every page and dialog a user can open, walked: each control a user can reach (one that takes the
focus, or a button, box, field, table or menu item) must have a name a screen reader can say.

Each step opens one place and answers the window to check, or None when it checked it itself;
steps run in order, in one program. A new dialog gets a step of its own in STEPS."""

import os
import pathlib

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

check = journey.NameCheck()


def window_names():
    return {(w.getRoleName(), journey.clean(w.name)) for w in journey.windows()}


def opened_by(action, what):
    """Runs action and answers the window it opened (one that did not show before)."""
    before = window_names()
    action()

    def new_window():
        for window in journey.windows():
            if (window.getRoleName(), journey.clean(window.name)) not in before:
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
    journey.tray_click(1)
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
    journey.close_window(dialog)


def tool_windows():
    for tool in TOOLS:
        window = open_page(PAGES[4])
        opened = opened_by(lambda: press(tool, within=window), f"the tool window {tool!r}")
        check.check(opened, f"the tool window {tool!r}")
        journey.close_window(opened)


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
    startup = opened_by(lambda: press(TOOLS[2], within=window), "the start-up list")
    table = find(TOOLS[2], "table", within=startup)
    rows = journey.wait_for_rows(table, lambda rows: any(row[0] == "Check" for row in rows),
                                 "the user's entry listed")
    journey.select_row(table, next(index for index, row in enumerate(rows) if row[0] == "Check"))
    question = opened_by(lambda: press("تعطيل", within=startup), "the question before disabling")
    check.check(question, "the start-up list's question")
    journey.MessageBox(question).press("ألغِ")
    journey.close_window(startup)


STEPS = [balloon, pop_up, tray_menu, pages, password_dialogs, vaccination_dialog, tool_windows, data_protection,
         startup_list_question]


def main():
    stick = journey.Stick(1)
    stick.write("notes.txt", b"a clean stick\n")
    program = journey.Program.start()
    for step in STEPS:
        step(stick) if step is pop_up else step()
    check.finish()
    program.quit(password="secret")


journey.run(main)
