#pragma once
// Message boxes: the system's own on Windows (MessageBox); on Linux, with a
// display, SDL message boxes, and without one the caption and text go to
// standard error and a question is answered No.

#include "engine/platform/sys_window_id.h"

enum class SysBoxIcon { Information, Warning, Error };

void Sys_MessageBox(const char* caption, const char* text, SysBoxIcon icon);
// Asks a Yes/No question; true for Yes.
bool Sys_AskYesNo(const char* caption, const char* text);
// True when a display can be reached (on Windows, always).
bool Sys_HasDisplay();

// Modal dialogs built in code (GTK 3 on Linux; on Windows not drawn yet:
// running one says so in a message box and closes it as its close button
// would).
//
// The caller builds a dialog from top to bottom: a picture on its left, group
// boxes (which may nest) and rows holding the controls, and a row of buttons
// along the bottom. Every control gets an identifier from the caller; the
// getters and setters find it by that identifier. A dialog holds at most
// kMaxDialogControls controls; further ones are not added (their identifier
// reads as empty). Clicking a button calls the command handler with its
// identifier; the dialog closes when the handler returns true, and Run returns
// that identifier (kDialogClosed for the window's close button or Escape).
// Windows given as owners are window ids (X ids, HWNDs): the dialog stays
// above its owner (transient for it); an owner that does not exist is ignored.

constexpr int kMaxDialogControls = 32;
constexpr int kDialogClosed = -1;

struct SSysDialog;
typedef bool (*SysDialogCommand)(SSysDialog* dialog, int id, void* user);

// Connects to the display; false without one. Safe to call more than once.
bool Sys_DialogOpenDisplay();

SSysDialog* Sys_DialogCreate(const char* title, SysWindowId ownerWindow, SysDialogCommand onCommand, void* user);
void        Sys_DialogDestroy(SSysDialog* dialog);

// The picture on the left: width x height pixels of 8-bit R, G, B (copied).
void Sys_DialogAddPicture(SSysDialog* dialog, const unsigned char* rgb, int width, int height);
// Containers: a titled group box (vertical) and a row (horizontal); each
// Begin needs its End. Controls go into the innermost open container.
void Sys_DialogBeginGroup(SSysDialog* dialog, const char* title);
void Sys_DialogBeginRow(SSysDialog* dialog);
void Sys_DialogEnd(SSysDialog* dialog);

void Sys_DialogAddList(SSysDialog* dialog, int id, const char* const* items, int count, int selected);
void Sys_DialogAddTextField(SSysDialog* dialog, int id, const char* text);
// A button inside the dialog's body; clicking it calls the command handler.
void Sys_DialogAddButton(SSysDialog* dialog, int id, const char* label);
// A radio button joins the group of groupWith (0 starts a new group).
void Sys_DialogAddRadio(SSysDialog* dialog, int id, const char* label, int groupWith, bool checked);
void Sys_DialogAddCheck(SSysDialog* dialog, int id, const char* label, bool checked);
// A button in the bottom row, in the order added.
void Sys_DialogAddActionButton(SSysDialog* dialog, int id, const char* label);

// Shows the dialog with the keyboard focus on control focusId and runs it
// modally until the handler closes it. Returns the closing identifier.
int Sys_DialogRun(SSysDialog* dialog, int focusId);

int  Sys_DialogGetSelection(SSysDialog* dialog, int id);   // -1 when none
bool Sys_DialogIsChecked(SSysDialog* dialog, int id);
void Sys_DialogGetText(SSysDialog* dialog, int id, char* out, int size);
void Sys_DialogSetText(SSysDialog* dialog, int id, const char* text);

// A modal error box owned by the dialog, with one "OK" button; the dialog
// stays open under it. The caption and text also go to standard error, for
// a user who started the program from a terminal.
void Sys_DialogShowError(SSysDialog* dialog, const char* caption, const char* text);

// One filter of the file chooser: its name and its patterns separated by ';'.
struct SSysFileFilter {
    const char* name;
    const char* patterns;
};
// A modal "open file" chooser owned by the dialog, starting at path (a file
// or a folder; its folder when the file is missing), the first filter
// selected. True with the chosen path in out when the user confirmed.
bool Sys_DialogChooseFile(SSysDialog* dialog, const char* title, const char* path, const SSysFileFilter* filters,
                          int filterCount, char* out, int size);
