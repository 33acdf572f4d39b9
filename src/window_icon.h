// The window's icon, the one the applications menu shows.
#pragma once

#include <QIcon>

// The icon in the sizes window managers draw it at (cmake/packaging.cmake). Its images
// are read when a picture of it is first asked for: on a platform that draws no window
// icons (offscreen, Wayland) never.
QIcon window_icon();
