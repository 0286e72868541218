// Message boxes and dialogs on Windows (see sys_dialog.h).
//
// Message boxes are the system's (MessageBox). The dialogs built in code are
// not drawn on Windows yet: a dialog keeps the values its controls were given,
// so the getters read them back, and running it says in a message box that
// the settings cannot be changed in this version, then closes as its close
// button would (nothing is stored).
#include "engine/platform/sys_dialog.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "engine/base/types.h"

namespace {

// The state one control keeps between creation and the getters: selection is -1 when no list item
// is chosen, and checked and text stay at their cleared values for controls that do not set them.
struct SControl {
    int  id;
    int  selection;
    bool checked;
    char text[kMaxText];
};

}  // namespace

// owner is null when the window given at creation was not a window, so message boxes then have no
// owner; count is how many entries of controls are in use.
struct SSysDialog {
    char     title[kMaxText];
    HWND     owner;
    int      count;
    SControl controls[kMaxDialogControls];
};

namespace {

// Returns null when the dialog is null or already holds kMaxDialogControls controls; callers then
// store nothing, and later lookups of that id find nothing.
SControl* Add(SSysDialog* d, int id) {
    if (!d || d->count >= kMaxDialogControls) return nullptr;
    SControl* c = &d->controls[d->count++];
    *c = SControl{};
    c->id = id;
    c->selection = -1;
    return c;
}

// A linear search, so with duplicate ids the control added first answers. Null for a null dialog
// or an unknown id.
SControl* Find(SSysDialog* d, int id) {
    for (int i = 0; d && i < d->count; ++i)
        if (d->controls[i].id == id) return &d->controls[i];
    return nullptr;
}

// Any icon other than Warning and Error shows as information.
UINT IconFlag(SysBoxIcon icon) {
    switch (icon) {
    case SysBoxIcon::Warning: return MB_ICONWARNING;
    case SysBoxIcon::Error: return MB_ICONERROR;
    default: return MB_ICONINFORMATION;
    }
}

}  // namespace

// A desktop is always there for a program of the Windows subsystem.
bool Sys_HasDisplay() { return GetDesktopWindow() != nullptr; }

void Sys_MessageBox(const char* caption, const char* text, SysBoxIcon icon) {
    MessageBoxA(nullptr, text ? text : "", caption ? caption : "", MB_OK | IconFlag(icon) | MB_SETFOREGROUND);
}

bool Sys_AskYesNo(const char* caption, const char* text) {
    return MessageBoxA(nullptr, text ? text : "", caption ? caption : "",
                       MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) == IDYES;
}

bool Sys_DialogOpenDisplay() { return Sys_HasDisplay(); }

// The command and its user pointer are not kept, since no control here can be pressed. The record
// is freed by Sys_DialogDestroy.
SSysDialog* Sys_DialogCreate(const char* title, SysWindowId ownerWindow, SysDialogCommand, void*) {
    SSysDialog* d = new SSysDialog{};
    CopyText(d->title, title ? title : "");
    d->owner = IsWindow(reinterpret_cast<HWND>(ownerWindow)) ? reinterpret_cast<HWND>(ownerWindow) : nullptr;
    return d;
}

void Sys_DialogDestroy(SSysDialog* dialog) { delete dialog; }

void Sys_DialogAddPicture(SSysDialog*, const unsigned char*, int, int) {}
void Sys_DialogBeginGroup(SSysDialog*, const char*) {}
void Sys_DialogBeginRow(SSysDialog*) {}
void Sys_DialogEnd(SSysDialog*) {}

// A selection outside the list is stored as none: with count 3, selected 3 or -2 gives -1.
void Sys_DialogAddList(SSysDialog* d, int id, const char* const*, int count, int selected) {
    if (SControl* c = Add(d, id)) c->selection = selected >= 0 && selected < count ? selected : -1;
}

void Sys_DialogAddTextField(SSysDialog* d, int id, const char* text) {
    if (SControl* c = Add(d, id)) CopyText(c->text, text ? text : "");
}

// Stored only so that the id can be found later.
void Sys_DialogAddButton(SSysDialog* d, int id, const char*) { Add(d, id); }

void Sys_DialogAddRadio(SSysDialog* d, int id, const char*, int, bool checked) {
    if (SControl* c = Add(d, id)) c->checked = checked;
}

void Sys_DialogAddCheck(SSysDialog* d, int id, const char*, bool checked) {
    if (SControl* c = Add(d, id)) c->checked = checked;
}

void Sys_DialogAddActionButton(SSysDialog* d, int id, const char*) { Add(d, id); }

// Whatever the caller passes, the result is kDialogClosed and no control's value changes.
int Sys_DialogRun(SSysDialog* d, int) {
    if (!d) return kDialogClosed;
    MessageBoxA(d->owner, "The settings cannot be changed in this version of the program yet.", d->title,
                MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
    return kDialogClosed;
}

// -1 also for controls that are not lists, since Add starts every control at -1.
int Sys_DialogGetSelection(SSysDialog* d, int id) {
    const SControl* c = Find(d, id);
    return c ? c->selection : -1;
}

bool Sys_DialogIsChecked(SSysDialog* d, int id) {
    const SControl* c = Find(d, id);
    return c && c->checked;
}

// An unknown id gives empty text, and text longer than size is cut short.
void Sys_DialogGetText(SSysDialog* d, int id, char* out, int size) {
    if (!out || size <= 0) return;
    const SControl* c = Find(d, id);
    snprintf(out, size_t(size), "%s", c ? c->text : "");
}

void Sys_DialogSetText(SSysDialog* d, int id, const char* text) {
    if (SControl* c = Find(d, id)) CopyText(c->text, text ? text : "");
}

// No file can be chosen: out is emptied and the result is false.
bool Sys_DialogChooseFile(SSysDialog*, const char*, const char*, const SSysFileFilter*, int, char* out, int size) {
    if (out && size > 0) out[0] = 0;
    return false;
}

// The text also goes to standard error, flushed, so it is written there before the box waits for
// the user.
void Sys_DialogShowError(SSysDialog* d, const char* caption, const char* text) {
    fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    fflush(stderr);
    MessageBoxA(d ? d->owner : nullptr, text ? text : "", caption ? caption : "",
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
