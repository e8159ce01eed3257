"""A stick with an autorun file arrives: the pop-up, the shield page listing its threats, Delete all,
the quarantine page listing the copies, one restored back onto the stick byte for byte."""

import journey
from journey import find, press, wait_for_rows, wait_until

SHIELD_PAGE = "USB درع"
QUARANTINE_PAGE = "حجر"
AUTO_DELETE = "حذف التهديدات تلقائيا"
DELETE_ALL = "حذف الكل"
RESTORE = "استعادة"
SHIELD_RESULTS = "التهديدات التي وجدها الدرع"
QUARANTINE_LIST = "حجر"  # the quarantine page's list bears the page's title
RISKY = "محفوف بالمخاطر"
DELETED = "حذف"
POPUP_EXAMINING = "فحص سريع أو USB تشغيل محركات الأقراص"  # the pop-up while the stick is examined
DELETE_THREATS = "يرجى حذف التهديدات"  # the top bar's state while threats are left

AUTORUN = b"[autorun]\r\nopen=setup.exe\r\nshellexecute=tools\\run.bat\r\n"
PROGRAMS = {
    "setup.exe": b"MZ\x90\x00setup" + bytes(range(256)) * 8,
    "tools/run.bat": b"@echo off\r\ncopy setup.exe %windir%\r\n",
    "photo.jpg.exe": b"MZ\x90\x00hidden" + bytes(range(255, -1, -1)) * 4,
}
KEPT = {"Documents/report.txt": b"the user's own file\n", "notes.txt": b"kept\n"}


def main():
    stick = journey.Stick(1)
    stick.write("autorun.inf", AUTORUN)
    for name, content in {**PROGRAMS, **KEPT}.items():
        stick.write(name, content)
    journey.set_hidden(stick.folder / "photo.jpg.exe")
    threats = [stick.folder / "autorun.inf", *(stick.folder / name for name in PROGRAMS)]

    program = journey.Program.start()
    # Automatic deletion off first, so that Delete all has the threats to delete.
    window = journey.open_main_window()
    press(SHIELD_PAGE, "check box", within=window)
    box = find(AUTO_DELETE, "check box", within=window)
    assert journey.is_checked(box)
    press(box)
    wait_until(lambda: not journey.is_checked(box), "automatic deletion to be off")
    press(journey.HOME_PAGE, "check box", within=window)
    if journey.SESSION == "x11":
        journey.keys("Escape")  # the window goes back to the tray
        wait_until(lambda: not journey.is_showing_safe(window), "the main window to hide")
    # Under Wayland there is no tray to go back to: the window stays up, on the home page.

    # The pop-up says the stick is being examined (under Wayland, where the compositor places it);
    # then the window comes up on the shield page with its threats, and the top bar asks for them
    # to be deleted.
    with journey.Heard() as heard:
        stick.arrive()
        heard.wait_for(POPUP_EXAMINING, "push button")
    window = journey.main_window()
    shield = find(SHIELD_PAGE, "check box", within=window)
    wait_until(lambda: journey.is_checked(shield), "the shield page to be shown")
    find(DELETE_THREATS, "push button", within=window)
    table = find(SHIELD_RESULTS, "table", within=window)
    expected = sorted(str(path) for path in threats)
    rows = wait_for_rows(table, lambda rows: sorted(row[0] for row in rows) == expected and
                         all(row[1] == RISKY for row in rows), "every threat listed as risky")
    assert (stick.folder / "autorun.inf.ren").exists(), "the autorun file was not moved aside"
    journey.screenshot_under_wayland("shield-threats")

    press(DELETE_ALL, within=window)
    wait_for_rows(table, lambda rows: len(rows) == len(threats) and all(row[1] == DELETED for row in rows),
                  "every threat deleted")
    for path in threats:
        assert not path.exists(), f"{path} is still on the stick"
    assert not (stick.folder / "autorun.inf.ren").exists(), "the moved autorun file is still on the stick"
    for name, content in KEPT.items():
        assert (stick.folder / name).read_bytes() == content, f"{name} was touched"
    copies = sorted(journey.quarantine_folder().iterdir())
    assert len(copies) == len(threats), f"the quarantine holds {[c.name for c in copies]}"
    assert all(copy.stat().st_size > 0 for copy in copies)

    # The quarantine page lists the copies by their former places; one goes back.
    press(QUARANTINE_PAGE, "check box", within=window)
    table = find(QUARANTINE_LIST, "table", within=window)
    rows = wait_for_rows(table, lambda rows: len(rows) == len(threats), "the quarantine listing the copies")
    listed = sorted(row[0] for row in rows)
    # The autorun file was moved aside before it was deleted: its copy bears the name it had then.
    copied = sorted(str(path) for path in [stick.folder / "autorun.inf.ren", *threats[1:]])
    assert listed == copied, f"the quarantine lists {listed}"
    restored = stick.folder / "setup.exe"
    row = next(index for index, cells in enumerate(rows) if cells[0] == str(restored))
    journey.select_row(table, row)
    press(RESTORE, within=window)
    box = journey.message_box()
    assert str(restored) in box.text, f"the restore notice says {box.text!r}"
    journey.screenshot_under_wayland("restore-notice")
    box.press()
    wait_until(restored.exists, f"{restored} back on the stick")
    assert restored.read_bytes() == PROGRAMS["setup.exe"], "the restored file differs from the one deleted"
    # A restore leaves the quarantine copy where it is, until the quarantine is emptied.
    assert sorted(journey.quarantine_folder().iterdir()) == copies

    program.quit()


journey.run(main)
