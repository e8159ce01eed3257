"""The scan page over a deep stick: Scan, Stop, Scan again, Delete all; then the vaccination dialog
from the scan page: the stick vaccinated, and the vaccination removed."""

import time

import journey
from journey import find, find_window, press, table_rows, wait_for_rows, wait_until

SCAN_PAGE = "USB فحص"
SCAN = "تفحص"
STOP = "وقف"
DELETE_ALL = "حذف الكل"
RESULTS = "التهديدات التي وجدها الفحص"
SUSPICIOUS = "مشبوه"
DELETED = "حذف"
THREATS_DETECTED = "تم اكتشاف تهديدات"  # the scan's status
ALL_DELETED = "تم حذف كل التهديدات"
NO_STICK = "لم يتم العثور على محرك"
VACCINATION = "تلقيح USB"  # the scan page's button, and the dialog's button for the sticks
VACCINE_DIALOG = "لقاح USB"
REMOVE_VACCINATION = "إزالة اللقاح"
VACCINATED = "تم الانتهاء من التطعيم."
VACCINATION_REMOVED = "تمت إزالة التطعيم..."

# The walk must last long enough for Stop to land in its middle: many visible programs (each one's
# attributes are read, and none is a threat) in folders deep down, and a script in every tenth folder.
FOLDERS = 200
PROGRAMS_PER_FOLDER = 500


def fill(stick):
    """Lays out the deep stick; answers the threats the scan must find, in no order."""
    threats = []
    for index in range(FOLDERS):
        relative = f"DCIM/{index // 20:02d}/{index % 20:02d}/a/b/c"
        (stick.folder / relative).mkdir(parents=True)
        for file in range(PROGRAMS_PER_FOLDER):
            (stick.folder / relative / f"tool_{file:04d}.exe").touch()
        if index % 10 == 0:
            threats.append(stick.write(f"{relative}/open-me.vbs", b"WScript.Echo 1\r\n"))
    hidden = stick.write("Documents/.cache/bin/svchost.exe", b"MZ\x90\x00deep")
    journey.set_hidden(hidden)
    threats.append(hidden)
    stick.write("Documents/Setup.exe", b"MZ\x90\x00visible")  # a visible program: no threat for the scan
    return threats


def scan_finished(window):
    """Whether the scan is over: Scan is enabled again."""
    return journey.is_enabled(find(SCAN, "push button", within=window))


def main():
    stick = journey.Stick(0)
    threats = fill(stick)
    expected = sorted(str(path) for path in threats)

    program = journey.Program.start()
    stick.arrive()
    window = journey.open_main_window()
    press(SCAN_PAGE, "check box", within=window)
    table = find(RESULTS, "table", within=window)

    # Stop at once after Scan: the walk ends at its next entry, with part of the threats or none.
    press(SCAN, within=window)
    press(STOP, within=window)
    wait_until(lambda: scan_finished(window), "the stopped scan to end", timeout=120)
    stopped = table_rows(table)
    assert 0 <= len(stopped) < len(threats), f"Stop ended nothing: {len(stopped)} of {len(threats)} threats listed"

    # Scanned again to the end: every threat, suspicious, and nothing else.
    press(SCAN, within=window)
    began = time.monotonic()
    wait_until(lambda: not scan_finished(window), "the second scan to start")
    wait_until(lambda: scan_finished(window), "the second scan to end", timeout=120)
    print(f"The whole scan took {time.monotonic() - began:.1f} s (the last 3 s a pause after the walk).")
    rows = wait_for_rows(table, lambda rows: sorted(row[0] for row in rows) == expected and
                         all(row[1] == SUSPICIOUS for row in rows), "every threat listed as suspicious")
    print(f"Stop ended the first scan at {len(stopped)} of {len(rows)} threats.")
    find(THREATS_DETECTED, "label", within=window)

    press(DELETE_ALL, within=window)
    wait_for_rows(table, lambda rows: len(rows) == len(threats) and all(row[1] == DELETED for row in rows),
                  "every threat deleted", timeout=120)
    find(ALL_DELETED, "label", within=window)
    journey.screenshot_under_wayland("scan-deleted")
    for path in threats:
        assert not path.exists(), f"{path} is still on the stick"
    assert (stick.folder / "Documents/Setup.exe").exists(), "the visible program was deleted"
    copies = list(journey.quarantine_folder().iterdir())
    assert len(copies) == len(threats), f"the quarantine holds {len(copies)} files for {len(threats)} threats"

    # The vaccination dialog, from the scan page's button.
    press(VACCINATION, within=window)
    dialog = find_window(VACCINE_DIALOG)
    journey.screenshot_under_wayland("vaccination")
    press(VACCINATION, within=dialog)
    box = journey.message_box(contains=VACCINATED)
    box.press()
    immunity = [path for path in stick.folder.iterdir() if path.name == "AUTORUN.INF"]
    assert immunity and immunity[0].is_dir(), f"no AUTORUN.INF folder on the stick: {sorted(p.name for p in stick.folder.iterdir())}"
    assert (immunity[0] / "ReadMe.txt").is_file(), "no ReadMe.txt in the AUTORUN.INF folder"

    press(REMOVE_VACCINATION, within=dialog)
    box = journey.message_box(contains=VACCINATION_REMOVED)
    box.press()
    assert not (stick.folder / "AUTORUN.INF").exists(), "the AUTORUN.INF folder is still on the stick"
    journey.dismiss(dialog)

    # The stick pulled out: a scan finds no stick to scan.
    stick.go()
    press(SCAN, within=window)
    journey.message_box(contains=NO_STICK).press()

    program.quit()


journey.run(main)
