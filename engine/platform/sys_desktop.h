#pragma once
// The desktop window: the root window of the default screen of $DISPLAY.
// 0 when no display can be opened.
unsigned long Sys_GetDesktopWindow();
