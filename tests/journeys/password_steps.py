"""The protection password in a journey: setting it, giving it where the program asks, and how the
machine hive keeps it."""

import hashlib

import journey

SET_PASSWORD = "اعدادت كلمة السر"
OLD, NEW, CONFIRM = "كلمة المرور القديمة:", "كلمة المرور الجديدة", "تأكيد كلمة المرور:"
WRONG_PASSWORD = "كلمة المرور غير صحيحة."


def set_first_password(password):
    """Fills the set-password dialog that shows, where no password was set before, and checks that
    it closes."""
    dialog = journey.find_window(SET_PASSWORD, "dialog")
    old = journey.find(OLD, "password text", within=dialog)
    if journey.is_enabled(old):
        raise journey.JourneyFailure("The old password is asked for though none was set.")
    journey.type_into(journey.find(NEW, "password text", within=dialog), password)
    journey.type_into(journey.find(CONFIRM, "password text", within=dialog), password)
    journey.press(journey.OK, within=dialog)
    journey.wait_gone(SET_PASSWORD, "dialog")


def give_right_password(password):
    """Gives the password where the program asks for it, and checks that the question goes."""
    journey.give_password(password)
    journey.wait_gone(journey.VERIFY_PASSWORD, "dialog")


def give_wrong_password(password):
    """A wrong password: the program says so and the question stays."""
    journey.give_password(password)
    journey.message_box(contains=WRONG_PASSWORD).press()
    question = journey.find_window(journey.VERIFY_PASSWORD, "dialog")
    if not journey.is_showing_safe(question):
        raise journey.JourneyFailure("The password question went after a wrong password.")


def stored_digest(password):
    """The password as the machine hive keeps it: the MD5 digest of its Windows-1256 bytes, in
    capitals."""
    return hashlib.md5(password.encode("cp1256")).hexdigest().upper()
