"""The desktop's authentication agent in a journey: Debian's text agent, pkttyagent, registered for
the program's process on a terminal of its own (a pseudo-terminal). Whenever polkit asks, it gives
the administrator's password, as an administrator at the desktop would, and keeps what it was asked
and how each question ended."""

import os
import pty
import re
import select
import termios
import threading
import time

import journey

_ASKED = re.compile(r"==== AUTHENTICATING FOR (\S+) ====")
_ENDED = re.compile(r"==== AUTHENTICATION (COMPLETE|FAILED|CANCELED|DISMISSED)")


class AdminAgent:
    """pkttyagent for the process pid, answering every question with password."""

    def __init__(self, pid, password):
        self.password = password
        self.text = ""
        self._lock = threading.Lock()
        registered_read, registered_write = os.pipe()
        os.set_inheritable(registered_write, True)
        self.pid, self.terminal = pty.fork()
        if self.pid == 0:  # the agent; it closes the pipe once polkit has it
            os.close(registered_read)
            os.execv("/usr/bin/pkttyagent",
                     ["pkttyagent", f"--process={pid}", f"--notify-fd={registered_write}"])
        os.close(registered_write)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        ready, _, _ = select.select([registered_read], [], [], journey.TIMEOUT)
        registered = bool(ready) and os.read(registered_read, 1) == b""
        os.close(registered_read)
        if not registered:
            self.stop()
            raise journey.JourneyFailure(f"The authentication agent did not register with polkit: {self.text!r}")

    def _read(self):
        """Reads what the agent says; types the password once it asks with the echo off (typed
        earlier, the agent's switching of the terminal would throw it away)."""
        pending = ""
        while True:
            ready, _, _ = select.select([self.terminal], [], [], journey.POLL)
            if ready:
                try:
                    data = os.read(self.terminal, 4096)
                except OSError:
                    return
                if not data:
                    return
                said = data.decode(errors="replace")
                with self._lock:
                    self.text += said
                pending += said
            if pending.rstrip().endswith("Password:"):
                try:
                    echo = termios.tcgetattr(self.terminal)[3] & termios.ECHO
                except termios.error:
                    return
                if not echo:
                    os.write(self.terminal, self.password.encode() + b"\n")
                    pending = ""

    def said(self):
        with self._lock:
            return journey.clean(self.text.replace("\x1b[1;31m", "").replace("\x1b[0m", ""))

    def asked(self):
        """The polkit actions the agent was asked about, in order."""
        return _ASKED.findall(self.said())

    def endings(self):
        """How each question ended: "COMPLETE", "FAILED", ..."""
        return _ENDED.findall(self.said())

    def wait_for_answers(self, count):
        """Waits until count questions have ended; fails unless each ended with the password taken."""
        journey.wait_until(lambda: len(self.endings()) >= count, f"{count} authentications")
        if any(ending != "COMPLETE" for ending in self.endings()):
            raise journey.JourneyFailure(f"An authentication did not complete: {self.said()}")

    def stop(self):
        try:
            os.kill(self.pid, 15)
        except ProcessLookupError:
            pass
        deadline = time.monotonic() + journey.TIMEOUT
        while os.waitpid(self.pid, os.WNOHANG) == (0, 0):
            if time.monotonic() >= deadline:
                os.kill(self.pid, 9)
            time.sleep(journey.POLL)
        self._reader.join(journey.TIMEOUT)
        os.close(self.terminal)
