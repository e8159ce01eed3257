"""The protection password in a journey: setting it and giving it where the program asks."""

import hashlib

import journey

SET_PASSWORD = "اعدادت كلمة السر"
VERIFY_PASSWORD = "التحقق من كلمة المرور"
OLD, NEW, CONFIRM = "كلمة المرور القديمة:", "كلمة المرور الجديدة", "تأكيد كلمة المرور:"
PASSWORD_FIELD = "الرقم السري"
OK = "موافق"
WRONG_PASSWORD = "كلمة المرور غير صحيحة."
MESSAGE_OK = "حسنًا"


def set_first_password(password):
    """Fills the set-password dialog that shows, where no password was set before, and checks that
    it closes."""
    dialog = journey.find_window(SET_PASSWORD, "dialog")
    old = journey.find(OLD, "password text", within=dialog)
    if journey.is_enabled(old):
        raise journey.JourneyFailure("The old password is asked for though none was set.")
    journey.type_into(journey.find(NEW, "password text", within=dialog), password)
    journey.type_into(journey.find(CONFIRM, "password text", within=dialog), password)
    journey.press(OK, within=dialog)
    journey.wait_gone(SET_PASSWORD, "dialog")


def give_password(password):
    """Gives the password in the verify dialog that shows; answers the dialog."""
    dialog = journey.find_window(VERIFY_PASSWORD, "dialog")
    journey.type_into(journey.find(PASSWORD_FIELD, "password text", within=dialog), password)
    journey.press(OK, within=dialog)
    return dialog


def give_right_password(password):
    give_password(password)
    journey.wait_gone(VERIFY_PASSWORD, "dialog")


def give_wrong_password(password):
    """A wrong password: the program says so and the dialog stays with it."""
    dialog = give_password(password)
    journey.message_box(contains=WRONG_PASSWORD).press(MESSAGE_OK)
    if not journey.is_showing_safe(dialog):
        raise journey.JourneyFailure("The password dialog went after a wrong password.")


def stored_digest(password):
    """The password as the machine hive keeps it: the MD5 digest of its Windows-1256 bytes, in
    capitals."""
    return hashlib.md5(password.encode("cp1256")).hexdigest().upper()
