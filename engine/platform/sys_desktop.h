#pragma once
// The desktop window of the default screen of $DISPLAY, the one a wallpaper
// draws into: where a desktop program (a file manager that draws icons) has
// made a window whose _NET_WM_WINDOW_TYPE is _NET_WM_WINDOW_TYPE_DESKTOP, that
// window (the largest viewable one, looked for among the root's children and
// their children, since a window manager puts clients inside frames); else the
// root window. 0 when no display can be opened.
unsigned long Sys_GetDesktopWindow();
