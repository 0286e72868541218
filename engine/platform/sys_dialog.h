#pragma once
// Message boxes. With a display they are SDL message boxes; without one the
// caption and text go to standard error and a question is answered No.

enum class SysBoxIcon { Information, Warning, Error };

void Sys_MessageBox(const char* caption, const char* text, SysBoxIcon icon);
// Asks a Yes/No question; true for Yes.
bool Sys_AskYesNo(const char* caption, const char* text);
// True when an X display can be reached.
bool Sys_HasDisplay();
