#pragma once
// The program's one look: style, palette, fonts and style sheet, applied once at start, and the
// colours that the windows name. Pages use these names; no page spells a colour of its own.
#include <QColor>
#include <QSize>

class QApplication;

namespace pylondex::look {

// Colours the windows give by their meaning.
inline const QColor kCaptionGreen{10, 100, 79};   // captions of clickable buttons, good news
inline const QColor kHeadingGrey{70, 70, 70};     // captions of page headings
inline const QColor kDescriptionBlack{0, 0, 0};   // descriptions beneath captions
inline const QColor kThreatRed{255, 0, 0};        // threats found
inline const QColor kWarningOrange{221, 111, 0};  // something is not protected
inline const QColor kHoverFill{227, 243, 238};    // behind a clickable button under the pointer
inline const QColor kPageWhite{255, 255, 255};

// Style, palette, fonts, style sheet and right-to-left layout for the whole program.
void ApplyLook(QApplication& app);

// Dialog units (the unit the window layouts are given in) as device-independent pixels.
int DialogUnitsX(int units);
int DialogUnitsY(int units);
QSize DialogUnits(int x, int y);

}  // namespace pylondex::look
