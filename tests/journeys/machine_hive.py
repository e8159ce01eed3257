"""The machine hive of a journey's temporary system (the system's own folder in a journey on the
system bus road), and the password hive beside it (root's alone on a real system), read as the files
on disk hold them."""

import os
import pathlib
import sqlite3


# Value types as the hive stores them.
TEXT, DWORD = 1, 4


def path(name="machine.hive"):
    return pathlib.Path(os.environ.get("PYLONDEX_MACHINE_HIVE_DIR", "/var/lib/pylondex")) / name


def read(name="machine.hive"):
    """Every text and DWORD value of the hive by (key path, value name), both case-folded, as the
    hive finds them. Read-only: the program may have the hive open meanwhile."""
    hive = path(name)
    if not hive.exists():
        return {}
    connection = sqlite3.connect(f"file:{hive}?mode=ro", uri=True, timeout=10)
    try:
        rows = connection.execute(
            "SELECT k.folded_path, v.folded_name, v.type, v.data"
            " FROM registry_values v JOIN registry_keys k ON k.id = v.key_id").fetchall()
    finally:
        connection.close()
    values = {}
    for key, name, kind, data in rows:
        if kind == TEXT:
            values[(key, name)] = bytes(data).decode("utf-16-le")
        elif kind == DWORD:
            values[(key, name)] = data
    return values
