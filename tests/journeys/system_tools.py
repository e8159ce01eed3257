"""Journey: the system tools over a home with browser caches, a full trash and autostart entries.

The disk clean deletes every cache entry (its row naming the address it cached) and empties the
home trash and the user's trash at the top of an attached stick; the files that describe a cache, a
link's target outside the trash, a shared trash folder that lacks the sticky bit and everything else
in the home and on the stick stay as they were. The start-up list shows the system's XDG autostart entries; disabling
one writes a user entry of the same name with Hidden=true, leaves the system file untouched, and
the entry leaves the list.
"""

import configparser
import hashlib
import os
import pathlib
import stat
import subprocess

import journey

TOOLS_PAGE = "أدوات النظام"
CLEAN_TOOL, CLEAN_START = "تنظيف القرص", "بدء تنظيف"
ENTRY_DELETED = "تم الحذف"
TRASH_EMPTIED = ["إفراغ سلة المحذوفات", "ناجح"]
STARTUP_TOOL, STARTUP_DISABLE = "تسغيل قائمة", "تعطيل"
DISABLE_QUESTION = "هل تريد تعطيل البدء التلقائي للبرامج المختارة؟"
MESSAGE_OK = "حسنًا"

HOME = pathlib.Path(os.environ.get("HOME", journey.WORK / "home"))
CACHE_HOME = pathlib.Path(os.environ.get("XDG_CACHE_HOME", HOME / ".cache"))
TRASH = pathlib.Path(os.environ.get("XDG_DATA_HOME", HOME / ".local" / "share")) / "Trash"
CONFIG_HOME = pathlib.Path(os.environ.get("XDG_CONFIG_HOME", HOME / ".config"))
SYSTEM_CONFIG = journey.WORK / "xdg"  # the system's configuration folder (XDG_CONFIG_DIRS)
OUTSIDE = journey.WORK / "outside"  # what links in the caches and the trash lead to
# The program's own files in the home, which it may write at any time.
PROGRAMS_OWN = "Morvelhaven Lab"

# System autostart entries: the one the user disables, and one that stays.
TRACKER = ("tracker-miner.desktop",
           "[Desktop Entry]\nType=Application\nName=Tracker Miner\nName[ar]=منقب الملفات\n"
           "Exec=/usr/libexec/tracker-miner-fs --start\n")
OTHER = ("print-applet.desktop",
         "[Desktop Entry]\nType=Application\nName=Print Applet\nExec=/usr/bin/print-applet\n")


def write(path, content):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(content if isinstance(content, bytes) else content.encode())
    return path


def make_caches():
    """The browser caches (written by the fixture program of the build); answers the addresses the
    rows must name and the files that must go."""
    tool = os.environ.get("JOURNEY_CACHE_FIXTURE")
    if not tool:
        raise journey.JourneyFailure("JOURNEY_CACHE_FIXTURE is not set: run the journey through CTest.")
    lines = subprocess.run([tool, str(CACHE_HOME)], check=True, capture_output=True, text=True).stdout
    addresses, files = [], []
    for line in lines.splitlines():
        address, *entry_files = line.split("\t")
        addresses.append(address)
        files.extend(pathlib.Path(f) for f in entry_files)
    # A link among the entries: the link goes, never what it leads to.
    entries = next(CACHE_HOME.glob("mozilla/firefox/*/cache2/entries"))
    target = write(OUTSIDE / "linked-from-cache.txt", "kept")
    link = entries / "FFFF0000FFFF0000FFFF0000FFFF0000FFFF0000"
    link.symlink_to(target)
    files.append(link)
    # Another program's cache, beside the browsers'.
    write(CACHE_HOME / "thumbnails" / "normal" / "5d41402abc4b2a76.png", b"\x89PNG")
    return addresses, str(link), files


def make_trash():
    """A home trash with files, a folder and a link to a file outside; answers what must go."""
    items = [
        write(TRASH / "files" / "report.odt", "a report"),
        write(TRASH / "files" / "old photos" / "beach.jpg", b"\xff\xd8\xff"),
        write(TRASH / "info" / "report.odt.trashinfo",
              "[Trash Info]\nPath=/home/user/report.odt\nDeletionDate=2026-11-02T10:00:00\n"),
        write(TRASH / "info" / "old photos.trashinfo",
              "[Trash Info]\nPath=/home/user/old%20photos\nDeletionDate=2026-11-03T09:30:00\n"),
        write(TRASH / "info" / "notes.txt.trashinfo",
              "[Trash Info]\nPath=/home/user/notes.txt\nDeletionDate=2026-11-04T08:15:00\n"),
    ]
    link = TRASH / "files" / "notes.txt"
    link.symlink_to(write(OUTSIDE / "notes.txt", "the notes themselves"))
    items += [link, TRASH / "files" / "old photos"]
    # The trash's own size cache is no item of the trash.
    write(TRASH / "directorysizes", "")
    return items


def make_stick_trash(stick):
    """A stick with the user's trash at its top, and a shared ".Trash" without the sticky bit, which
    no user's trash may be trusted in; answers what must go."""
    uid = str(os.getuid())
    trash = stick.folder / f".Trash-{uid}"
    items = [write(trash / "files" / "draft.txt", "a draft"),
             write(trash / "info" / "draft.txt.trashinfo",
                   "[Trash Info]\nPath=draft.txt\nDeletionDate=2026-11-05T12:00:00\n")]
    shared = stick.folder / ".Trash"
    write(shared / uid / "files" / "plan.txt", "in a shared trash anyone could have swapped")
    shared.chmod(0o777)
    write(stick.folder / "Documents" / "letter.txt", "the stick's own file")
    return items


def make_autostart():
    for name, text in (TRACKER, OTHER):
        write(SYSTEM_CONFIG / "autostart" / name, text)


def snapshot(*roots):
    """Every file, folder and link below roots: its kind, and a file's content digest, inode and time of
    change, or where a link leads."""
    found = {}
    for root in roots:
        for folder, folders, files in os.walk(root):
            for name in folders + files:
                path = pathlib.Path(folder) / name
                if PROGRAMS_OWN in path.parts:
                    continue
                info = path.lstat()
                mode = info.st_mode
                if stat.S_ISLNK(mode):
                    found[str(path)] = ("link", os.readlink(path))
                elif stat.S_ISREG(mode):
                    # A file written again, even with the same bytes, counts as touched.
                    found[str(path)] = ("file", hashlib.sha256(path.read_bytes()).hexdigest(), info.st_ino,
                                        info.st_mtime_ns)
                else:
                    found[str(path)] = ("folder" if stat.S_ISDIR(mode) else "other",)
    return found


def check_only_gone(before, after, gone):
    gone = {str(path) for path in gone}
    missing = set(before) - set(after)
    if missing != gone:
        raise journey.JourneyFailure(
            f"Deleted but should stay: {sorted(missing - gone)}; should be gone: {sorted(gone - missing)}")
    changed = [path for path in after if before.get(path) != after[path]]
    if changed:
        raise journey.JourneyFailure(f"Changed or new: {changed}")


def disk_clean(addresses, cache_link, gone, stick_folder):
    window = journey.find_window(CLEAN_TOOL, "dialog")
    table = journey.find(CLEAN_TOOL, "table", within=window)
    before = snapshot(HOME, OUTSIDE, SYSTEM_CONFIG, stick_folder)
    journey.press(CLEAN_START, within=window)
    rows = journey.wait_for_rows(table, lambda rows: rows and rows[-1] == TRASH_EMPTIED, "the trash emptied")
    named = sorted(row[0] for row in rows[:-1])
    # The link names no address: its row shows its path.
    expected = sorted(addresses + [cache_link])
    if named != expected or any(row[1] != ENTRY_DELETED for row in rows[:-1]):
        raise journey.JourneyFailure(f"The rows {rows} do not name the entries {expected}.")
    check_only_gone(before, snapshot(HOME, OUTSIDE, SYSTEM_CONFIG, stick_folder), gone)


def startup_list():
    window = journey.find_window(STARTUP_TOOL, "dialog")
    table = journey.find(STARTUP_TOOL, "table", within=window)
    tracker_file = str(SYSTEM_CONFIG / "autostart" / TRACKER[0])
    other_file = str(SYSTEM_CONFIG / "autostart" / OTHER[0])
    rows = journey.wait_for_rows(table, lambda rows: sorted(r[2] for r in rows) == sorted([tracker_file, other_file]),
                                 "the system's autostart entries listed")
    row = next(index for index, cells in enumerate(rows) if cells[2] == tracker_file)
    if rows[row][:2] != ["منقب الملفات", "/usr/libexec/tracker-miner-fs --start"]:
        raise journey.JourneyFailure(f"The entry reads {rows[row]}.")
    before = snapshot(SYSTEM_CONFIG)
    journey.select_row(table, row)
    journey.press(STARTUP_DISABLE, within=window)
    journey.message_box(contains=DISABLE_QUESTION).press(MESSAGE_OK)
    journey.wait_for_rows(table, lambda rows: [r[2] for r in rows] == [other_file], "the entry off the list")

    if snapshot(SYSTEM_CONFIG) != before:
        raise journey.JourneyFailure("A system autostart file was changed.")
    user_entries = sorted(p.name for p in (CONFIG_HOME / "autostart").iterdir())
    if user_entries != [TRACKER[0]]:
        raise journey.JourneyFailure(f"The user's autostart folder holds {user_entries}.")
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(CONFIG_HOME / "autostart" / TRACKER[0], encoding="utf-8")
    group = entry["Desktop Entry"]
    if group.get("Hidden") != "true" or group.get("Exec") != "/usr/libexec/tracker-miner-fs --start":
        raise journey.JourneyFailure(f"The user's entry says {dict(group)}.")


def main():
    addresses, cache_link, cache_files = make_caches()
    stick = journey.Stick(1)
    trash_items = make_trash() + make_stick_trash(stick)
    make_autostart()
    # The stick is attached at start: the clean empties the trash at its top as well.
    stick.arrive()
    program = journey.Program.start(env={"XDG_CONFIG_DIRS": str(SYSTEM_CONFIG)})
    journey.open_main_window()
    journey.press(TOOLS_PAGE, "check box")

    journey.press(CLEAN_TOOL)
    disk_clean(addresses, cache_link, cache_files + trash_items, stick.folder)

    journey.press(STARTUP_TOOL)
    startup_list()

    program.quit()


journey.run(main)
