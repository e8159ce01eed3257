#pragma once
// The program's user-interface texts, loaded by their numeric id, and the wrapping that keeps
// left-to-right text (paths, drive names) reading left to right inside right-to-left views.
#include <QString>

namespace pylondex {

// The text of `id` as the table holds it (blanks and line breaks included), or the empty text for an
// id the table does not hold. An Arabic line that begins with a left-to-right word ("USB درع")
// gets a right-to-left mark (U+200F) before that word, after the line's leading blanks: every
// Arabic text then reads as a right-to-left paragraph wherever it is shown (labels, menus, message
// boxes, window titles, the tray), as the right-to-left window around it does, instead of taking
// its direction from its first letter. Texts without Arabic are left exactly as they are.
QString LoadString(int id);

// `text` between the Unicode left-to-right isolate and its closing mark (U+2066 ... U+2069), so a
// path or a drive name keeps its own order inside right-to-left text. A name on a stick is chosen
// by an attacker: what would change how the rest reads is shown as a visible stand-in instead. A
// control character of ASCII becomes its Unicode picture (a line feed "␊", an escape "␛"); one
// beyond ASCII, and a direction mark, embedding, override or isolate, becomes U+FFFD (a right-to-left
// override U+202E between "photo" and "gpj.exe" would make the name read "photoexe.jpg").
QString IsolateLtr(const QString& text);

// `text` with its string placeholder filled by `value`, as the C library's formatting fills it:
// the first "%s" (flags such as the blank of "% s" change nothing for a string) becomes `value`,
// "%%" becomes "%", and any other "%" stays as it is.
QString FillPlaceholder(const QString& text, const QString& value);

}  // namespace pylondex
