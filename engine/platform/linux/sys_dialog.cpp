/*
 * Builds modal dialogs through GTK 3, loaded at run time into a table of function pointers, and
 * shows simple message boxes through SDL, printing to stderr when no display or box is available.
 * Sys_DialogCreate makes a dialog; calls then pack each control into the innermost open group or
 * row, the picture column or the bottom button row. Sys_DialogRun blocks until a button's command
 * callback accepts or the window closes; the controls are then read back by id, and
 * Sys_DialogDestroy frees everything. Sys_DialogOpenDisplay must succeed first; it picks the
 * Wayland or X11 backend once per run.
 */
#include "engine/platform/sys_dialog.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>
// The toolkit is loaded on first use and its functions are called through
// pointers; the type-checking casts would call it by name, so they are plain
// casts here (every widget passed is of the type named).
#define G_DISABLE_CAST_CHECKS
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine/base/types.h"
#include "engine/platform/sys_library.h"
#include "engine/platform/sys_window.h"
#include "engine/platform/linux/sys_session.h"

// ---------------------------------------------------------------------------
// The toolkit, loaded the first time a dialog is wanted. Programs that never
// show one (the screensaver itself) never map it.

namespace {

constexpr const char* kToolkitLibrary = "libgtk-3.so.0";   // GDK, GLib and GObject come with it
constexpr const char* kToolkitFeature = "dialogs";

// One list drives both the pointer fields and the name table, so adding a function is one line
// here; a name the library lacks makes LoadToolkit false.
#define LUMERIA_TOOLKIT_FUNCTIONS(X) \
    X(g_file_test) \
    X(g_free) \
    X(g_object_get_data) \
    X(g_object_set_data) \
    X(g_object_unref) \
    X(g_path_get_dirname) \
    X(g_signal_connect_data) \
    X(gdk_display_get_default) \
    X(gdk_pixbuf_get_pixels) \
    X(gdk_pixbuf_get_rowstride) \
    X(gdk_pixbuf_new) \
    X(gdk_set_allowed_backends) \
    X(gdk_window_set_transient_for) \
    X(gdk_x11_display_error_trap_pop_ignored) \
    X(gdk_x11_display_error_trap_push) \
    X(gdk_x11_window_foreign_new_for_display) \
    X(gtk_box_new) \
    X(gtk_box_pack_end) \
    X(gtk_box_pack_start) \
    X(gtk_box_set_spacing) \
    X(gtk_button_box_new) \
    X(gtk_button_box_set_layout) \
    X(gtk_button_new_with_label) \
    X(gtk_check_button_new_with_label) \
    X(gtk_combo_box_get_active) \
    X(gtk_combo_box_set_active) \
    X(gtk_combo_box_text_append_text) \
    X(gtk_combo_box_text_new) \
    X(gtk_container_add) \
    X(gtk_container_set_border_width) \
    X(gtk_dialog_get_content_area) \
    X(gtk_dialog_new) \
    X(gtk_dialog_response) \
    X(gtk_dialog_run) \
    X(gtk_dialog_set_default_response) \
    X(gtk_entry_get_text) \
    X(gtk_entry_new) \
    X(gtk_entry_set_max_length) \
    X(gtk_entry_set_text) \
    X(gtk_entry_set_width_chars) \
    X(gtk_events_pending) \
    X(gtk_file_chooser_add_filter) \
    X(gtk_file_chooser_dialog_new) \
    X(gtk_file_chooser_get_filename) \
    X(gtk_file_chooser_set_current_folder) \
    X(gtk_file_chooser_set_filename) \
    X(gtk_file_chooser_set_filter) \
    X(gtk_file_filter_add_pattern) \
    X(gtk_file_filter_new) \
    X(gtk_file_filter_set_name) \
    X(gtk_frame_new) \
    X(gtk_image_new_from_pixbuf) \
    X(gtk_init_check) \
    X(gtk_main_iteration) \
    X(gtk_message_dialog_format_secondary_text) \
    X(gtk_message_dialog_new) \
    X(gtk_orientable_get_orientation) \
    X(gtk_radio_button_new_with_label) \
    X(gtk_radio_button_new_with_label_from_widget) \
    X(gtk_toggle_button_get_active) \
    X(gtk_toggle_button_set_active) \
    X(gtk_widget_destroy) \
    X(gtk_widget_get_window) \
    X(gtk_widget_grab_focus) \
    X(gtk_widget_set_valign) \
    X(gtk_widget_show_all) \
    X(gtk_window_set_modal) \
    X(gtk_window_set_position) \
    X(gtk_window_set_resizable) \
    X(gtk_window_set_title)

// Each pointer is typed by decltype of the header's declaration, so every call through it is
// checked against the toolkit's headers.
struct SToolkit {
#define LUMERIA_TOOLKIT_POINTER(name) decltype(&::name) name;
    LUMERIA_TOOLKIT_FUNCTIONS(LUMERIA_TOOLKIT_POINTER)
#undef LUMERIA_TOOLKIT_POINTER
};

// Zero-initialised at namespace scope: every pointer is null until LoadToolkit fills it.
SToolkit toolkit;

// True when every function of the list was found; tried once.
bool LoadToolkit() {
#define LUMERIA_TOOLKIT_ENTRY(name) {0, #name, reinterpret_cast<void**>(&toolkit.name)},
    static const SSysLibraryFunction functions[] = {LUMERIA_TOOLKIT_FUNCTIONS(LUMERIA_TOOLKIT_ENTRY)};
#undef LUMERIA_TOOLKIT_ENTRY
    // A function-local static, so the load runs on the first call only; later calls return the
    // stored result, failure included.
    static const bool loaded =
        Sys_LibraryLoad(&kToolkitLibrary, 1, functions, int(std::size(functions)), kToolkitFeature);
    return loaded;
}

}  // namespace

namespace {
bool dialogsOnWayland = false;   // the dialogs are the compositor's windows, never owned by an X window
}  // namespace

// True only when DISPLAY is set and non-empty and a connection to it opens; the test connection is
// closed at once.
bool Sys_HasDisplay() {
    const char* name = getenv("DISPLAY");
    if (!name || !name[0]) return false;
    Display* display = XOpenDisplay(name);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

// Null strings print as empty; the flush makes the message appear even if the program ends soon
// after.
static void PrintBox(const char* caption, const char* text) {
    fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    fflush(stderr);
}

// Any icon other than Error or Warning shows as information; the box has no parent window.
void Sys_MessageBox(const char* caption, const char* text, SysBoxIcon icon) {
    if (!Sys_HasDisplay()) {
        PrintBox(caption, text);
        return;
    }
    Uint32 flags = icon == SysBoxIcon::Error     ? SDL_MESSAGEBOX_ERROR
                   : icon == SysBoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                 : SDL_MESSAGEBOX_INFORMATION;
    if (SDL_ShowSimpleMessageBox(flags, caption, text, nullptr) != 0) PrintBox(caption, text);
}

// Return picks Yes (button id 1) and Escape picks No (id 0). Every other outcome, including no
// display or a box that fails to show, gives false.
bool Sys_AskYesNo(const char* caption, const char* text) {
    if (!Sys_HasDisplay()) {
        PrintBox(caption, text);
        return false;
    }
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.title = caption;
    data.message = text;
    data.numbuttons = 2;
    data.buttons = buttons;
    int pressed = 0;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        PrintBox(caption, text);
        return false;
    }
    return pressed == 1;
}

// ---------------------------------------------------------------------------
// Dialogs built in code.

namespace {

enum EControlKind { kControlList, kControlText, kControlButton, kControlRadio, kControlCheck };

// A control as the caller named it. Ids are not checked for uniqueness: FindControl returns the
// first control added under an id.
struct SControl {
    int        id;
    int        kind;
    GtkWidget* widget;
};

// Begin calls past this depth are ignored.
constexpr int kMaxNesting = 8;
constexpr int kSpacing = 6;    // between controls
constexpr int kBorder = 12;    // around the dialog and inside group boxes

}  // namespace

struct SSysDialog {
    GtkWidget*       window;
    GtkWidget*       body;          // the column of groups, right of the picture
    GtkWidget*       picture;       // the left column (holds the picture)
    GtkWidget*       buttons;       // the bottom row
    // A stack of open boxes: open[depth - 1] takes the next control.
    GtkWidget*       open[kMaxNesting];
    int              depth;
    SControl         controls[kMaxDialogControls];
    int              controlCount;
    SysDialogCommand onCommand;
    void*            user;
    GdkWindow*       owner;
};

namespace {

// The innermost open group or row, or the body when none is open.
GtkWidget* Container(SSysDialog* d) { return d->depth > 0 ? d->open[d->depth - 1] : d->body; }

void Pack(SSysDialog* d, GtkWidget* widget) {
    GtkWidget* into = Container(d);
    toolkit.gtk_box_pack_start(GTK_BOX(into), widget, FALSE, FALSE, 0);
}

// Linear search; a null dialog or an unknown id gives null.
SControl* FindControl(SSysDialog* d, int id) {
    for (int i = 0; d && i < d->controlCount; ++i)
        if (d->controls[i].id == id) return &d->controls[i];
    return nullptr;
}

// When the table is full, the widget is destroyed before it was ever packed; callers pack it only
// on true.
bool Remember(SSysDialog* d, int id, int kind, GtkWidget* widget) {
    if (d->controlCount >= kMaxDialogControls) {
        toolkit.gtk_widget_destroy(widget);
        return false;
    }
    d->controls[d->controlCount++] = SControl{id, kind, widget};
    return true;
}

// The id is read back from the button's object data. The dialog's run ends with that id only when
// the callback returns true, so a button whose callback returns false leaves the dialog open. With
// no callback, no button ends it.
void OnClicked(GtkButton* button, gpointer data) {
    SSysDialog* d = static_cast<SSysDialog*>(data);
    int id = GPOINTER_TO_INT(toolkit.g_object_get_data(G_OBJECT(button), "lumeria-id"));
    if (d->onCommand && d->onCommand(d, id, d->user)) toolkit.gtk_dialog_response(GTK_DIALOG(d->window), id);
}

// Runs every pending toolkit event. Outside gtk_dialog_run nothing here runs the toolkit's loop,
// so a destroyed window's events would otherwise wait for the next dialog.
void Pump() {
    while (toolkit.gtk_events_pending()) toolkit.gtk_main_iteration();
}

}  // namespace

// Tried once per run and the result cached. Under X it also needs a reachable display, and in both
// cases a loaded toolkit.
bool Sys_DialogOpenDisplay() {
    static bool opened = false;
    static bool tried = false;
    if (!opened && !tried) {
        tried = true;
        // The session's own window system: the compositor under Wayland (the
        // run's choice, --x11 included), else the X server, where a dialog
        // may be owned by an X window.
        dialogsOnWayland = Sys_WindowOnWayland();
        if ((dialogsOnWayland || Sys_HasDisplay()) && LoadToolkit()) {
            // The backend is restricted before gtk_init_check, which opens the default display.
            toolkit.gdk_set_allowed_backends(dialogsOnWayland ? "wayland" : "x11");
            opened = toolkit.gtk_init_check(nullptr, nullptr);
        }
    }
    return opened;
}

// Lays out the content area as a row holding the picture column and the body, which takes any
// extra width, with the button row packed at the end. Returns null when no display can be opened.
SSysDialog* Sys_DialogCreate(const char* title, SysWindowId ownerWindow, SysDialogCommand onCommand, void* user) {
    if (!Sys_DialogOpenDisplay()) return nullptr;
    // Value-initialised: depth, controlCount and owner start at zero.
    SSysDialog* d = new SSysDialog{};
    d->onCommand = onCommand;
    d->user = user;
    d->window = toolkit.gtk_dialog_new();
    toolkit.gtk_window_set_title(GTK_WINDOW(d->window), title);
    toolkit.gtk_window_set_resizable(GTK_WINDOW(d->window), FALSE);
    toolkit.gtk_window_set_position(GTK_WINDOW(d->window), GTK_WIN_POS_CENTER);
    toolkit.gtk_window_set_modal(GTK_WINDOW(d->window), TRUE);

    GtkWidget* content = toolkit.gtk_dialog_get_content_area(GTK_DIALOG(d->window));
    toolkit.gtk_container_set_border_width(GTK_CONTAINER(content), kBorder);
    toolkit.gtk_box_set_spacing(GTK_BOX(content), kBorder);
    GtkWidget* top = toolkit.gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kBorder);
    d->picture = toolkit.gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    d->body = toolkit.gtk_box_new(GTK_ORIENTATION_VERTICAL, kSpacing);
    toolkit.gtk_box_pack_start(GTK_BOX(top), d->picture, FALSE, FALSE, 0);
    toolkit.gtk_box_pack_start(GTK_BOX(top), d->body, TRUE, TRUE, 0);
    toolkit.gtk_box_pack_start(GTK_BOX(content), top, TRUE, TRUE, 0);
    d->buttons = toolkit.gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    toolkit.gtk_button_box_set_layout(GTK_BUTTON_BOX(d->buttons), GTK_BUTTONBOX_END);
    toolkit.gtk_box_set_spacing(GTK_BOX(d->buttons), kSpacing);
    toolkit.gtk_box_pack_end(GTK_BOX(content), d->buttons, FALSE, FALSE, 0);

    // The trap discards X errors from an owner id that no longer exists; owner is then left null.
    if (ownerWindow && !dialogsOnWayland) {
        GdkDisplay* display = toolkit.gdk_display_get_default();
        toolkit.gdk_x11_display_error_trap_push(display);
        d->owner = toolkit.gdk_x11_window_foreign_new_for_display(display, Window(ownerWindow));
        toolkit.gdk_x11_display_error_trap_pop_ignored(display);
    }
    return d;
}

// Destroying the window destroys every control packed in it. The owner's reference is released,
// and the pump lets the destruction be handled before returning.
void Sys_DialogDestroy(SSysDialog* dialog) {
    if (!dialog) return;
    if (dialog->window) toolkit.gtk_widget_destroy(dialog->window);
    if (dialog->owner) toolkit.g_object_unref(dialog->owner);
    delete dialog;
    Pump();
}

// rgb holds tightly packed rows of width*3 bytes, while the pixbuf's rows may be padded to its
// rowstride. A 33-pixel row is 99 bytes, for instance, but might sit in a 100-byte stride, so the
// copy goes row by row. The image keeps its own reference, so this function's reference is dropped
// once the image is made.
void Sys_DialogAddPicture(SSysDialog* d, const unsigned char* rgb, int width, int height) {
    if (!d || !rgb || width <= 0 || height <= 0) return;
    GdkPixbuf* pixbuf = toolkit.gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    if (!pixbuf) return;
    int stride = toolkit.gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = toolkit.gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < height; ++y) memcpy(pixels + size_t(y) * size_t(stride), rgb + size_t(y) * size_t(width) * 3, size_t(width) * 3);
    GtkWidget* image = toolkit.gtk_image_new_from_pixbuf(pixbuf);
    toolkit.g_object_unref(pixbuf);
    toolkit.gtk_widget_set_valign(image, GTK_ALIGN_START);
    toolkit.gtk_box_pack_start(GTK_BOX(d->picture), image, FALSE, FALSE, 0);
}

// Pushes a framed box with 8 px of padding inside. In a row the frame expands, so groups side by
// side split the width; in a column it only fills.
void Sys_DialogBeginGroup(SSysDialog* d, const char* title) {
    if (!d || d->depth >= kMaxNesting) return;
    GtkWidget* frame = toolkit.gtk_frame_new(title);
    GtkWidget* box = toolkit.gtk_box_new(GTK_ORIENTATION_VERTICAL, kSpacing);
    toolkit.gtk_container_set_border_width(GTK_CONTAINER(box), kSpacing + 2);
    toolkit.gtk_container_add(GTK_CONTAINER(frame), box);
    // Groups side by side in a row share its width.
    GtkWidget* into = Container(d);
    bool inRow = toolkit.gtk_orientable_get_orientation(GTK_ORIENTABLE(into)) == GTK_ORIENTATION_HORIZONTAL;
    toolkit.gtk_box_pack_start(GTK_BOX(into), frame, inRow, TRUE, 0);
    d->open[d->depth++] = box;
}

// Controls added until the matching Sys_DialogEnd sit side by side, 12 px apart.
void Sys_DialogBeginRow(SSysDialog* d) {
    if (!d || d->depth >= kMaxNesting) return;
    GtkWidget* row = toolkit.gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kBorder);
    Pack(d, row);
    d->open[d->depth++] = row;
}

// An End with nothing open is ignored.
void Sys_DialogEnd(SSysDialog* d) {
    if (d && d->depth > 0) --d->depth;
}

// items must hold count strings; a selected index outside 0..count-1 leaves nothing selected.
void Sys_DialogAddList(SSysDialog* d, int id, const char* const* items, int count, int selected) {
    if (!d) return;
    GtkWidget* list = toolkit.gtk_combo_box_text_new();
    for (int i = 0; i < count; ++i) toolkit.gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(list), items[i]);
    toolkit.gtk_combo_box_set_active(GTK_COMBO_BOX(list), selected >= 0 && selected < count ? selected : -1);
    if (Remember(d, id, kControlList, list)) Pack(d, list);
}

// Width is only a hint of 36 characters; in a row the field expands to take the free space.
void Sys_DialogAddTextField(SSysDialog* d, int id, const char* text) {
    if (!d) return;
    GtkWidget* entry = toolkit.gtk_entry_new();
    // No length limit: the caller sees the whole text and decides what it takes.
    toolkit.gtk_entry_set_width_chars(GTK_ENTRY(entry), 36);
    toolkit.gtk_entry_set_text(GTK_ENTRY(entry), text ? text : "");
    if (!Remember(d, id, kControlText, entry)) return;
    GtkWidget* into = Container(d);
    bool inRow = toolkit.gtk_orientable_get_orientation(GTK_ORIENTABLE(into)) == GTK_ORIENTATION_HORIZONTAL;
    toolkit.gtk_box_pack_start(GTK_BOX(into), entry, inRow, TRUE, 0);
}

// The id rides on the button as object data for OnClicked. The dialog is the callback's data,
// valid because Sys_DialogDestroy destroys the widgets before freeing it.
static GtkWidget* NewButton(SSysDialog* d, int id, const char* label) {
    GtkWidget* button = toolkit.gtk_button_new_with_label(label);
    toolkit.g_object_set_data(G_OBJECT(button), "lumeria-id", GINT_TO_POINTER(id));
    toolkit.g_signal_connect_data(button, "clicked", G_CALLBACK(OnClicked), d, nullptr, GConnectFlags(0));
    return button;
}

void Sys_DialogAddButton(SSysDialog* d, int id, const char* label) {
    if (!d) return;
    GtkWidget* button = NewButton(d, id, label);
    if (Remember(d, id, kControlButton, button)) Pack(d, button);
}

// Goes into the bottom row, which places its buttons at the end, in the order they are added.
void Sys_DialogAddActionButton(SSysDialog* d, int id, const char* label) {
    if (!d) return;
    GtkWidget* button = NewButton(d, id, label);
    if (Remember(d, id, kControlButton, button))
        toolkit.gtk_box_pack_start(GTK_BOX(d->buttons), button, FALSE, FALSE, 0);
}

// Joins the group of control groupWith when that is a radio, else starts a new group. groupWith 0
// always starts a new one, so a radio with id 0 cannot be joined. Setting one radio active clears
// the others in its group.
void Sys_DialogAddRadio(SSysDialog* d, int id, const char* label, int groupWith, bool checked) {
    if (!d) return;
    SControl* other = groupWith ? FindControl(d, groupWith) : nullptr;
    GtkWidget* radio = other && other->kind == kControlRadio
                           ? toolkit.gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(other->widget), label)
                           : toolkit.gtk_radio_button_new_with_label(nullptr, label);
    if (checked) toolkit.gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(radio), TRUE);
    if (Remember(d, id, kControlRadio, radio)) Pack(d, radio);
}

void Sys_DialogAddCheck(SSysDialog* d, int id, const char* label, bool checked) {
    if (!d) return;
    GtkWidget* check = toolkit.gtk_check_button_new_with_label(label);
    toolkit.gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), checked);
    if (Remember(d, id, kControlCheck, check)) Pack(d, check);
}

// Blocks until a response. Negative responses, such as the window being closed, become
// kDialogClosed, so command ids must be non-negative to be seen. The dialog stays alive
// afterwards, so its controls can still be read.
int Sys_DialogRun(SSysDialog* d, int focusId) {
    if (!d) return kDialogClosed;
    toolkit.gtk_widget_show_all(d->window);
    if (d->owner) {
        // The toolkit's window exists only after show_all has realised the dialog, which is why
        // transient_for is set here rather than in Sys_DialogCreate.
        GdkWindow* own = toolkit.gtk_widget_get_window(d->window);
        if (own) toolkit.gdk_window_set_transient_for(own, d->owner);
    }
    if (SControl* focus = FindControl(d, focusId)) toolkit.gtk_widget_grab_focus(focus->widget);
    int response = toolkit.gtk_dialog_run(GTK_DIALOG(d->window));
    return response >= 0 ? response : kDialogClosed;
}

// -1 for an unknown id, a control of another kind, or a list with nothing selected.
int Sys_DialogGetSelection(SSysDialog* d, int id) {
    SControl* c = FindControl(d, id);
    if (!c || c->kind != kControlList) return -1;
    return toolkit.gtk_combo_box_get_active(GTK_COMBO_BOX(c->widget));
}

bool Sys_DialogIsChecked(SSysDialog* d, int id) {
    SControl* c = FindControl(d, id);
    if (!c || (c->kind != kControlRadio && c->kind != kControlCheck)) return false;
    return toolkit.gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c->widget));
}

// out is always terminated: empty for anything but a text control, with longer text cut to size -
// 1 characters.
void Sys_DialogGetText(SSysDialog* d, int id, char* out, int size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    SControl* c = FindControl(d, id);
    if (c && c->kind == kControlText)
        snprintf(out, size_t(size), "%s", toolkit.gtk_entry_get_text(GTK_ENTRY(c->widget)));
}

void Sys_DialogSetText(SSysDialog* d, int id, const char* text) {
    SControl* c = FindControl(d, id);
    if (c && c->kind == kControlText) toolkit.gtk_entry_set_text(GTK_ENTRY(c->widget), text ? text : "");
}

// Always printed to stderr; a modal box over the dialog follows only when a dialog is given, and
// it blocks until OK.
void Sys_DialogShowError(SSysDialog* d, const char* caption, const char* text) {
    PrintBox(caption, text);
    if (!d) return;
    // The caption as the box's heading, the text below it.
    GtkWidget* box = toolkit.gtk_message_dialog_new(GTK_WINDOW(d->window), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                                    GTK_BUTTONS_OK, "%s", caption ? caption : "");
    toolkit.gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", text ? text : "");
    toolkit.gtk_window_set_title(GTK_WINDOW(box), caption ? caption : "");
    toolkit.gtk_dialog_run(GTK_DIALOG(box));
    toolkit.gtk_widget_destroy(box);
    Pump();
}

namespace {

// Adds each pattern of "a; b;c" to the filter, in its own case and in capitals.
void AddPatterns(GtkFileFilter* filter, const char* patterns) {
    // For example, "*.mp3; *.ogg" adds "*.mp3", "*.MP3", "*.ogg" and "*.OGG".
    char pattern[kMaxText];
    const char* p = patterns;
    while (p && *p) {
        while (*p == ';' || *p == ' ') ++p;
        int n = 0;
        while (*p && *p != ';' && n < kMaxText - 1) pattern[n++] = *p++;
        while (n > 0 && pattern[n - 1] == ' ') --n;
        pattern[n] = 0;
        // Empty pieces, from ";;" or trailing blanks, add nothing.
        if (n == 0) continue;
        toolkit.gtk_file_filter_add_pattern(filter, pattern);
        // Only ASCII a-z are raised, so the second pattern is the capitalised form of the first.
        for (int i = 0; i < n; ++i)
            if (pattern[i] >= 'a' && pattern[i] <= 'z') pattern[i] = char(pattern[i] - 'a' + 'A');
        toolkit.gtk_file_filter_add_pattern(filter, pattern);
    }
}

}  // namespace

// The first filter is selected. path presets the chooser: a folder opens there, an existing file
// is preselected, and anything else opens in its parent folder when that exists. False on cancel,
// on no name, or on a name too long for out.
bool Sys_DialogChooseFile(SSysDialog* d, const char* title, const char* path, const SSysFileFilter* filters,
                          int filterCount, char* out, int size) {
    if (!d || !out || size <= 0) return false;
    GtkWidget* chooser = toolkit.gtk_file_chooser_dialog_new(title, GTK_WINDOW(d->window), GTK_FILE_CHOOSER_ACTION_OPEN,
                                                     "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT,
                                                     nullptr);
    toolkit.gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    for (int i = 0; i < filterCount; ++i) {
        GtkFileFilter* filter = toolkit.gtk_file_filter_new();
        toolkit.gtk_file_filter_set_name(filter, filters[i].name);
        AddPatterns(filter, filters[i].patterns);
        toolkit.gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
        if (i == 0) toolkit.gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);
    }
    if (path && path[0]) {
        if (toolkit.g_file_test(path, G_FILE_TEST_IS_DIR)) {
            toolkit.gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), path);
        } else if (toolkit.g_file_test(path, G_FILE_TEST_EXISTS)) {
            toolkit.gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), path);
        } else {
            gchar* folder = toolkit.g_path_get_dirname(path);
            if (toolkit.g_file_test(folder, G_FILE_TEST_IS_DIR))
                toolkit.gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder);
            toolkit.g_free(folder);
        }
    }
    bool chosen = false;
    if (toolkit.gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        gchar* name = toolkit.gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        // A path that would not fit is refused rather than cut short.
        if (name && strlen(name) < size_t(size)) {
            snprintf(out, size_t(size), "%s", name);
            chosen = true;
        }
        // g_free accepts null, so a missing name needs no check here.
        toolkit.g_free(name);
    }
    toolkit.gtk_widget_destroy(chooser);
    Pump();
    return chosen;
}
