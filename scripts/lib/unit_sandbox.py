#!/usr/bin/python3
"""Starts a program the way systemd starts a service's ExecStart, for a test on a machine (or a copy
of one) that runs no systemd. The caller has made the mount namespace already.

unit_sandbox.py ROOT UMASK CAPABILITIES SYSCALLS FAMILIES COMMAND...
    In the folder ROOT as the root folder (chroot), with UMASK, the capability bounding set cut to
    CAPABILITIES (the unit's CapabilityBoundingSet, "CAP_A CAP_B"), no new privileges
    (NoNewPrivileges=yes), no memory made writable and executable (MemoryDenyWriteExecute=yes,
    through the kernel's own switch), and a system-call filter: only the system calls of SYSCALLS
    (SystemCallFilter, e.g. "@system-service", its groups expanded by ROOT's systemd-analyze), every
    other failing with EPERM (SystemCallErrorNumber=EPERM), only the native architecture's
    (SystemCallArchitectures=native), and sockets of FAMILIES only (RestrictAddressFamilies, e.g.
    "AF_UNIX"; another family fails with EAFNOSUPPORT). COMMAND runs in an empty environment.
"""
import ctypes
import errno
import os
import socket
import subprocess
import sys

import seccomp

PR_CAPBSET_DROP = 24
PR_SET_NO_NEW_PRIVS = 38
PR_SET_MDWE = 65
PR_MDWE_REFUSE_EXEC_GAIN = 1

# Linux's capability numbers (linux/capability.h), which never change.
CAPABILITIES = [
    "chown", "dac_override", "dac_read_search", "fowner", "fsetid", "kill", "setgid", "setuid",
    "setpcap", "linux_immutable", "net_bind_service", "net_broadcast", "net_admin", "net_raw",
    "ipc_lock", "ipc_owner", "sys_module", "sys_rawio", "sys_chroot", "sys_ptrace", "sys_pacct",
    "sys_admin", "sys_boot", "sys_nice", "sys_resource", "sys_time", "sys_tty_config", "mknod",
    "lease", "audit_write", "audit_control", "setfcap", "mac_override", "mac_admin", "syslog",
    "wake_alarm", "block_suspend", "audit_read", "perfmon", "bpf", "checkpoint_restore",
]


def prctl(option, value):
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(option, ctypes.c_ulong(value), ctypes.c_ulong(0), ctypes.c_ulong(0), ctypes.c_ulong(0)) != 0:
        number = ctypes.get_errno()
        raise OSError(number, f"prctl({option}): {os.strerror(number)}")


def expand(root, names, seen):
    """The system calls of the names given, groups (@name) expanded as root's systemd-analyze does."""
    calls = set()
    for name in names:
        if not name.startswith("@"):
            calls.add(name)
            continue
        if name in seen:
            continue
        seen.add(name)
        listed = subprocess.run(["/usr/sbin/chroot", root, "/usr/bin/systemd-analyze", "syscall-filter", name], check=True,
                                capture_output=True, text=True, env={}).stdout.split("\n")
        members = [line.strip() for line in listed[1:] if line.strip() and not line.strip().startswith("#")]
        calls |= expand(root, members, seen)
    return calls


def system_call_filter(calls, families):
    chosen = seccomp.SyscallFilter(defaction=seccomp.ERRNO(errno.EPERM))  # the native architecture only
    for call in sorted(calls - {"socket"}):
        try:
            chosen.add_rule(seccomp.ALLOW, call)
        except (RuntimeError, ValueError, OSError):
            pass  # not a system call of this architecture: systemd passes over it too
    if "socket" in calls:
        for family in range(64):  # every family number Linux has, and more
            if family not in families:
                chosen.add_rule(seccomp.ERRNO(errno.EAFNOSUPPORT), "socket", seccomp.Arg(0, seccomp.EQ, family))
        for family in families:
            chosen.add_rule(seccomp.ALLOW, "socket", seccomp.Arg(0, seccomp.EQ, family))
    return chosen


def main(arguments):
    if len(arguments) < 6:
        sys.exit(__doc__)
    root, mask, capabilities, syscalls, families = arguments[:5]
    command = arguments[5:]
    kept = {name.lower().removeprefix("cap_") for name in capabilities.split()}
    unknown = kept - set(CAPABILITIES)
    if unknown:
        sys.exit(f"unknown capabilities: {' '.join(sorted(unknown))}")
    calls = expand(root, syscalls.split(), set())
    chosen = system_call_filter(calls, {getattr(socket, family) for family in families.split()})

    with open("/proc/sys/kernel/cap_last_cap", encoding="ascii") as last:
        last_capability = int(last.read())

    os.chroot(root)
    os.chdir("/")
    os.umask(int(mask, 8))
    for number in range(last_capability + 1):
        if number >= len(CAPABILITIES) or CAPABILITIES[number] not in kept:
            prctl(PR_CAPBSET_DROP, number)
    prctl(PR_SET_NO_NEW_PRIVS, 1)
    prctl(PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN)
    chosen.load()
    os.execve(command[0], command, {})


if __name__ == "__main__":
    main(sys.argv[1:])
