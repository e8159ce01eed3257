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

PASSWORD = "Keldrum-7"

PAGE = "حماية البيانات"
ACCESS_LOCK, ACCESS_UNLOCK = "قفل التحكم بالوصول إلى USB", "فتح التحكم بالوصول إلى USB"
DRIVE_LOCK, DRIVE_UNLOCK = "قفل USB تحديد محرك أقراص", "فتح USB تحديد محرك أقراص"
RESTART_NEEDED = "يجب إعادة تشغيل جهاز الكمبيوتر"
DRIVE_LOCK_HOLDS = "تأمين مراقبة محرك أقراص USB"
REMOVE_STICKS = "الرجاء قم بإزالة كافة محركات أقراص USB"
STICK_EXAMINED = "لا توجد تهديدات"  # the pop-up once a stick without threats is examined

RULES_FILE = journey.WORK / "udev" / "rules.d" / "99-pylondex-usb-storage.rules"
UDEVADM_LOG = journey.WORK / "udevadm.log"
USB_STORAGE = ('ACTION=="add|change", SUBSYSTEM=="block", ENV{DEVTYPE}=="disk|partition", '
               'SUBSYSTEMS=="usb", ')
RELOAD = ["control --reload", "trigger --subsystem-match=block --action=change"]

STORAGE_KEY = r"SYSTEM\CurrentControlSet\Control\StorageDevicePolicies"
EXPLORER_KEY = r"SOFTWARE\Microsoft\Windows\CurrentVersion\policies\Explorer"
SETTINGS_KEY = r"Software\MorveLab\Pylondex"
# No drive letter is in use: the drive lock hides all 32.
EVERY_LETTER = 0xFFFFFFFF


def rules():
    """The rules file's lines that are rules, each with the USB storage match taken off; None when
    there is no file."""
    if not RULES_FILE.exists():
        return None
    lines = [line for line in RULES_FILE.read_text().splitlines() if line and not line.startswith("#")]
    for line in lines:
        if not line.startswith(USB_STORAGE):
            raise journey.JourneyFailure(f"A rule matches more than USB storage: {line}")
    return [line[len(USB_STORAGE):] for line in lines]


def check_rules(read_only, hidden):
    found = rules()
    if not read_only and not hidden:
        if found is not None:
            raise journey.JourneyFailure(f"The rules file stayed with both locks open: {found}")
        return
    if found is None:
        raise journey.JourneyFailure("No udev rules file with a lock on.")
    text = "\n".join(found)
    expected_read_only = ['RUN+="/sbin/blockdev --setro $devnode"', 'ENV{UDISKS_MOUNT_OPTIONS_DEFAULTS}="ro"']
    expected_hidden = ['ENV{UDISKS_IGNORE}="1"', 'ENV{UDISKS_AUTO}="0"', 'ENV{UDISKS_SYSTEM}="1"']
    for part in expected_read_only:
        if (part in text) != read_only:
            raise journey.JourneyFailure(f"{part} {'missing from' if read_only else 'in'} the rules:\n{text}")
    for part in expected_hidden:
        if (part in text) != hidden:
            raise journey.JourneyFailure(f"{part} {'missing from' if hidden else 'in'} the rules:\n{text}")
    if read_only:
        allowed = [line for line in found if "UDISKS_MOUNT_OPTIONS_ALLOW" in line]
        options = allowed[0].split('UDISKS_MOUNT_OPTIONS_ALLOW}="')[1].split('"')[0].split(",") if allowed else []
        if "ro" not in options or "rw" in options:
            raise journey.JourneyFailure(f"udisks may mount read-write: {allowed}")
    lines = 2 * read_only + hidden
    if len(found) != lines:
        raise journey.JourneyFailure(f"{len(found)} rules instead of {lines}:\n{text}")


def wait_for_reloads(switches):
    """udev was told to reload its rules and replay the block devices once per switch (a worker
    does it, after the page has changed)."""
    def reloaded():
        calls = UDEVADM_LOG.read_text().splitlines() if UDEVADM_LOG.exists() else []
        return calls == RELOAD * switches
    journey.wait_until(reloaded, f"udevadm called for {switches} switches")


def check_hive(write_protect, hidden_letters, access, drive):
    hive = machine_hive.read()
    expected = {
        (STORAGE_KEY, "WriteProtect"): write_protect,
        (EXPLORER_KEY, "NoDrives"): hidden_letters,
        (EXPLORER_KEY, "NoViewOnDrive"): hidden_letters,
        (SETTINGS_KEY, "access"): access,
        (SETTINGS_KEY, "drive"): drive,
        (SETTINGS_KEY, "pwd"): None,  # the digest is kept in the password hive alone
    }
    for (key, name), value in expected.items():
        found = hive.get((key.casefold(), name.casefold()))
        if found != value:
            raise journey.JourneyFailure(f"The machine hive holds {key}\\{name} = {found!r}, not {value!r}.")
    digest = machine_hive.read("password.hive").get((SETTINGS_KEY.casefold(), "pwd"))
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
