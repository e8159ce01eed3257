#!/usr/bin/python3
"""A journal of a script's own, for the package test's cleaning station.

journal_stand_in.py listen SOCKET RECORDS
    Binds a datagram socket at SOCKET that takes records as the journal's native socket does (lines
    NAME=value, or NAME, a line break, the value's length as 64 little-endian bits, the value and a
    line break) and appends each record to RECORDS as one JSON object, until it is ended. A datagram
    that breaks the format is kept as {"BROKEN": its bytes in hexadecimal}, so that a check sees it.
journal_stand_in.py find RECORDS NAME=VALUE...
    Prints each record of RECORDS that holds every NAME=VALUE given (a VALUE ending in "*" matches
    the values that begin with the rest) as its priority and message; ends with 0 when one did, 1
    when none did.
"""
import json
import os
import socket
import struct
import sys

MAX_DATAGRAM = 256 * 1024


def decode(datagram):
    """The fields of one datagram, or None when it breaks the format."""
    record = {}
    at = 0
    while at < len(datagram):
        line_end = datagram.find(b"\n", at)
        if line_end < 0:
            return None
        line = datagram[at:line_end]
        equals = line.find(b"=")
        if equals > 0:
            name, value = line[:equals], line[equals + 1:]
            at = line_end + 1
        else:
            name = line
            start = line_end + 1 + 8
            if not name or start > len(datagram):
                return None
            (length,) = struct.unpack("<Q", datagram[line_end + 1:start])
            if start + length >= len(datagram) or datagram[start + length] != ord("\n"):
                return None
            value = datagram[start:start + length]
            at = start + length + 1
        record[name.decode("ascii", "replace")] = value.decode("utf-8", "replace")
    return record


def listen(socket_path, records_path):
    server = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    server.bind(socket_path)
    os.chmod(socket_path, 0o666)
    with open(records_path, "a", encoding="utf-8") as records:
        while True:
            datagram = server.recv(MAX_DATAGRAM)
            record = decode(datagram)
            if record is None:
                record = {"BROKEN": datagram.hex()}
            records.write(json.dumps(record, ensure_ascii=False) + "\n")
            records.flush()


def matches(record, wanted):
    for name, value in wanted:
        held = record.get(name)
        if held is None:
            return False
        if value.endswith("*"):
            if not held.startswith(value[:-1]):
                return False
        elif held != value:
            return False
    return True


def find(records_path, conditions):
    wanted = [condition.split("=", 1) for condition in conditions]
    if any(len(pair) != 2 for pair in wanted):
        sys.exit("each condition is NAME=VALUE")
    found = False
    try:
        with open(records_path, encoding="utf-8") as records:
            for line in records:
                record = json.loads(line)
                if matches(record, wanted):
                    found = True
                    print(record.get("PRIORITY", "-"), record.get("MESSAGE", json.dumps(record)))
    except FileNotFoundError:
        pass
    return found


def main(arguments):
    if len(arguments) == 3 and arguments[0] == "listen":
        listen(arguments[1], arguments[2])
    elif len(arguments) >= 3 and arguments[0] == "find":
        sys.exit(0 if find(arguments[1], arguments[2:]) else 1)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
