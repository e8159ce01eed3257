"""What the data-protection locks leave on the machine, as a journey checks it whatever made the
change (the program itself, or the privileged helper): the udev rules file, udevadm's calls (noted
by a stand-in) and the lock values in the machine hive."""

import pathlib

import journey
import machine_hive

RULES_NAME = "99-pylondex-usb-storage.rules"
RELOAD = ["control --reload", "trigger --subsystem-match=block --action=change"]

STORAGE_KEY = r"SYSTEM\CurrentControlSet\Control\StorageDevicePolicies"
EXPLORER_KEY = r"SOFTWARE\Microsoft\Windows\CurrentVersion\policies\Explorer"
SETTINGS_KEY = r"Software\MorveLab\Pylondex"
USB_STORAGE = ('ACTION=="add|change", SUBSYSTEM=="block", ENV{DEVTYPE}=="disk|partition", '
               'SUBSYSTEMS=="usb", ')


def rules(path):
    """The file's lines that are rules, each with the USB storage match taken off; None when there
    is no file."""
    path = pathlib.Path(path)
    if not path.exists():
        return None
    lines = [line for line in path.read_text().splitlines() if line and not line.startswith("#")]
    for line in lines:
        if not line.startswith(USB_STORAGE):
            raise journey.JourneyFailure(f"A rule matches more than USB storage: {line}")
    return [line[len(USB_STORAGE):] for line in lines]


def check_rules(path, read_only, hidden):
    """The file says what the locks say: USB storage read-only (access control, and the drive lock
    with it), hidden from the desktop (the drive lock); no file when both are open."""
    found = rules(path)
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


def wait_for_reloads(log, switches):
    """udev was told to reload its rules and replay the block devices once per switch (a worker
    does it, after the page has changed); log is the stand-in udevadm's."""
    def reloaded():
        calls = pathlib.Path(log).read_text().splitlines() if pathlib.Path(log).exists() else []
        return calls == RELOAD * switches
    journey.wait_until(reloaded, f"udevadm called for {switches} switches")


def check_hive(write_protect, hidden_letters, access, drive):
    """The machine hive holds these lock values (None: no such value), and no password digest."""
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
