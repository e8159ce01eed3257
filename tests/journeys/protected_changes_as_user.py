"""Journey: the data protection locks as an ordinary user, on the real road of the protected changes.

The program runs as an ordinary user. The privileged helper is started by the system bus and asks
polkit about each change; polkit's authentication agent (Debian's pkttyagent) asks for the
administrator's password, which the administrator gives. Locking USB access control sets the first
protection password, then the lock, each allowed by the administrator: the helper writes the udev
rules file and the machine hive, and keeps the password's digest where the user can't read it. The USB drive lock
is refused by a polkit rule: the page says that administrative rights are needed, and nothing is
written or asked. Access control opens again with the protection password.

run_journey.sh runs it with JOURNEY_SYSTEM_BUS=1: as root it makes the users, a private mount
namespace with a system bus of its own and polkitd on it (protected_changes_as_user.rules), then
runs the journey as the ordinary user.
"""

import os
import pathlib

import journey
import lock_checks
import machine_hive
import password_steps
import polkit_agent

PASSWORD = "Keldrum-7"

PAGE = "حماية البيانات"
ACCESS_LOCK, ACCESS_UNLOCK = "قفل التحكم بالوصول إلى USB", "فتح التحكم بالوصول إلى USB"
DRIVE_LOCK = "قفل USB تحديد محرك أقراص"
NO_ADMIN_RIGHTS = "ويتطلب Pylondex الإدارية الحق في القيام بعملية."

ACCESS_ACTION = "com.morvelhavenlab.pylondex.lock-usb-access"
PASSWORD_ACTION = "com.morvelhavenlab.pylondex.set-password"
# What the administrator reads in the agent for the access control (the policy's message).
ACCESS_MESSAGE = "Authentication is required to make USB storage read-only or writable again"

RULES_FILE = pathlib.Path("/etc/udev/rules.d") / lock_checks.RULES_NAME


def check_reloads(switches):
    """udev was told, where the machine has a udevadm (the launcher's stand-in in its place notes
    the calls)."""
    if os.environ.get("JOURNEY_UDEVADM_LOG"):
        lock_checks.wait_for_reloads(os.environ["JOURNEY_UDEVADM_LOG"], switches)


def check_agent(agent, actions):
    """The administrator was asked for these actions in this order, once each (polkit keeps an
    answer for a few minutes), and each question ended with the password taken."""
    agent.wait_for_answers(len(actions))
    if agent.asked() != actions:
        raise journey.JourneyFailure(f"polkit asked the administrator for {agent.asked()}, not for {actions}.")


def steps(program, agent):
    journey.tray_click(1)
    journey.main_window()
    journey.press(PAGE, "check box")
    journey.find(ACCESS_LOCK)
    lock_checks.check_rules(RULES_FILE, read_only=False, hidden=False)

    # Locking access control: the first protection password is set, then the helper writes the
    # lock; the administrator allows each when it is made.
    journey.press(ACCESS_LOCK)
    password_steps.set_first_password(PASSWORD)
    journey.find(ACCESS_UNLOCK)
    lock_checks.check_rules(RULES_FILE, read_only=True, hidden=False)
    check_reloads(1)
    lock_checks.check_hive(write_protect=1, hidden_letters=None, access="lock", drive=None)
    digest = machine_hive.path("password.hive")
    if not digest.exists() or os.access(digest, os.R_OK):
        raise journey.JourneyFailure(f"The password hive {digest} is missing or readable by the user.")
    check_agent(agent, [PASSWORD_ACTION, ACCESS_ACTION])
    if ACCESS_MESSAGE not in agent.said():
        raise journey.JourneyFailure(f"The agent did not say what the change is: {agent.said()}")

    # The drive lock, refused by the rule: the page says so; nothing is asked or written.
    locked_rules = RULES_FILE.read_bytes()
    journey.press(DRIVE_LOCK)
    journey.message_box(contains=NO_ADMIN_RIGHTS).press()
    journey.find(DRIVE_LOCK)
    if journey.find_all(journey.VERIFY_PASSWORD, "dialog"):
        raise journey.JourneyFailure("The protection password was asked for a refused change.")
    if RULES_FILE.read_bytes() != locked_rules:
        raise journey.JourneyFailure("A refused drive lock changed the rules file.")
    check_reloads(1)
    lock_checks.check_hive(write_protect=1, hidden_letters=None, access="lock", drive=None)
    check_agent(agent, [PASSWORD_ACTION, ACCESS_ACTION])  # nothing asked for a change the rule refuses

    # Opening access control again: the protection password, the administrator's answer still kept,
    # and the helper takes the rules away.
    journey.press(ACCESS_UNLOCK)
    password_steps.give_right_password(PASSWORD)
    journey.find(ACCESS_LOCK)
    lock_checks.check_rules(RULES_FILE, read_only=False, hidden=False)
    check_reloads(2)
    lock_checks.check_hive(write_protect=0, hidden_letters=None, access="unlock", drive=None)
    check_agent(agent, [PASSWORD_ACTION, ACCESS_ACTION])

    program.quit(password=PASSWORD)


def main():
    if os.getuid() == 0:
        raise journey.JourneyFailure("The journey runs as root: start it through run_journey.sh.")
    program = journey.Program.start()
    agent = polkit_agent.AdminAgent(program.process.pid, os.environ["JOURNEY_ADMIN_PASSWORD"])
    try:
        steps(program, agent)
    finally:
        agent.stop()


journey.run(main)
