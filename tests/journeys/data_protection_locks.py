"""Journey: data protection as an administrator (the machine hive writable).

The user opens the data protection page with a stick attached: locking USB access control asks to
set the password first, then refuses while the stick is there. With the stick gone the user locks
access control (which asks for that password), then the USB drive lock, is told that access
control can't be opened while the drive lock holds, and opens both again. After each switch the udev rules file
in the temporary rules folder, the stand-in udevadm's calls and the machine hive say what the page
says.
"""

import journey
import machine_hive
import password_steps
import lock_checks

PASSWORD = "Keldrum-7"

PAGE = "حماية البيانات"
ACCESS_LOCK, ACCESS_UNLOCK = "قفل التحكم بالوصول إلى USB", "فتح التحكم بالوصول إلى USB"
DRIVE_LOCK, DRIVE_UNLOCK = "قفل USB تحديد محرك أقراص", "فتح USB تحديد محرك أقراص"
RESTART_NEEDED = "يجب إعادة تشغيل جهاز الكمبيوتر"
DRIVE_LOCK_HOLDS = "تأمين مراقبة محرك أقراص USB"
REMOVE_STICKS = "الرجاء قم بإزالة كافة محركات أقراص USB"
STICK_EXAMINED = "لا توجد تهديدات"  # the pop-up once a stick without threats is examined

RULES_FILE = journey.WORK / "udev" / "rules.d" / lock_checks.RULES_NAME
UDEVADM_LOG = journey.WORK / "udevadm.log"
# No drive letter is in use: the drive lock hides all 32.
EVERY_LETTER = 0xFFFFFFFF


def check_rules(read_only, hidden):
    lock_checks.check_rules(RULES_FILE, read_only, hidden)


def wait_for_reloads(switches):
    lock_checks.wait_for_reloads(UDEVADM_LOG, switches)


def check_hive(write_protect, hidden_letters, access, drive):
    lock_checks.check_hive(write_protect, hidden_letters, access, drive)
    digest = machine_hive.read("password.hive").get((lock_checks.SETTINGS_KEY.casefold(), "pwd"))
    if digest != password_steps.stored_digest(PASSWORD):
        raise journey.JourneyFailure(f"The password hive holds {digest!r}, not the password's digest.")


def switch(button, restart_message=False):
    """Presses a lock's switch, gives the password and answers the message that follows."""
    journey.press(button)
    password_steps.give_right_password(PASSWORD)
    if restart_message:
        journey.message_box(contains=RESTART_NEEDED).press()


def main():
    program = journey.Program.start()
    journey.open_main_window()
    journey.press(PAGE, "check box")
    journey.find(ACCESS_LOCK)
    journey.find(DRIVE_LOCK)
    check_rules(read_only=False, hidden=False)

    # A stick attached: the first switch asks for a new password (none is set, so the old one is
    # not asked for), then stops before anything of the lock is written.
    stick = journey.Stick(1)
    with journey.Heard() as heard:
        stick.arrive()
        heard.wait_for(STICK_EXAMINED, "push button", contains=True)
    journey.press(ACCESS_LOCK)
    password_steps.set_first_password(PASSWORD)
    journey.message_box(contains=REMOVE_STICKS).press()
    journey.find(ACCESS_LOCK)
    check_rules(read_only=False, hidden=False)
    check_hive(write_protect=None, hidden_letters=None, access=None, drive=None)

    # The stick gone, the same switch asks for the password just set and locks.
    stick.pull_out()
    switch(ACCESS_LOCK)
    journey.find(ACCESS_UNLOCK)
    check_rules(read_only=True, hidden=False)
    wait_for_reloads(1)
    check_hive(write_protect=1, hidden_letters=None, access="lock", drive=None)

    switch(DRIVE_LOCK, restart_message=True)
    journey.find(DRIVE_UNLOCK)
    check_rules(read_only=True, hidden=True)
    wait_for_reloads(2)
    check_hive(write_protect=1, hidden_letters=EVERY_LETTER, access="lock", drive="lock")

    # The drive lock holds the storage read-only: access control stays, and nothing is asked.
    journey.press(ACCESS_UNLOCK)
    journey.message_box(contains=DRIVE_LOCK_HOLDS).press()
    if journey.find_all(journey.VERIFY_PASSWORD, "dialog"):
        raise journey.JourneyFailure("The password was asked for a switch that can't be made.")
    check_rules(read_only=True, hidden=True)

    switch(DRIVE_UNLOCK, restart_message=True)
    journey.find(DRIVE_LOCK)
    check_rules(read_only=True, hidden=False)
    wait_for_reloads(3)
    check_hive(write_protect=1, hidden_letters=0, access="lock", drive="unlock")

    switch(ACCESS_UNLOCK)
    journey.find(ACCESS_LOCK)
    check_rules(read_only=False, hidden=False)
    wait_for_reloads(4)
    check_hive(write_protect=0, hidden_letters=0, access="unlock", drive="unlock")

    # Quitting asks for the password now.
    program.quit(password=PASSWORD)


journey.run(main)
