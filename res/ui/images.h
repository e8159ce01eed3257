#pragma once
// The program's images, by the ids the windows know them by. Each is drawn as a vector image, so it
// stays sharp at any size and on high-density screens.
#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace pylondex {

// The image of `id` (a null icon for an id without an image).
QIcon LoadImage(int id);

// The image of `id` drawn at `size` device-independent pixels for a screen of `devicePixelRatio`.
QPixmap LoadPixmap(int id, QSize size, qreal devicePixelRatio = 1.0);

// The application icon (image 128), drawn at whatever size desktops and trays ask for.
QIcon ApplicationIcon();

}  // namespace pylondex
