"""A second start brought forward on a compositor that grants xdg-activation (sway's headless one).

The program's window is up; another window takes the focus; a start from the menu, with the startup
id a launcher gets from the compositor, hands over to the running program, whose window takes the
focus back."""

import json
import os
import subprocess

import journey
from journey import wait_until


def focused_pid():
    """The process of the window that has the focus, as the compositor tells it."""
    listing = subprocess.run(["swaymsg", "-t", "get_tree"], capture_output=True, text=True, check=True).stdout
    stack = [json.loads(listing)]
    while stack:
        node = stack.pop()
        if node.get("focused") and node.get("pid"):
            return node["pid"]
        stack += node.get("nodes", []) + node.get("floating_nodes", [])
    return None


def main():
    program = journey.Program.start()
    journey.main_window()
    wait_until(lambda: focused_pid() == program.process.pid, "the program's window to have the focus")

    other = subprocess.Popen(["weston-terminal"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until(lambda: focused_pid() == other.pid, "another window to take the focus")
        token = subprocess.run([os.environ["JOURNEY_ACTIVATION_TOKEN"]], capture_output=True, text=True,
                               check=True).stdout.strip()
        journey.start_again(token)
        wait_until(lambda: focused_pid() == program.process.pid, "the program's window to take the focus back")
    finally:
        other.terminate()
        other.wait(timeout=journey.TIMEOUT)

    program.quit()


journey.run(main)
