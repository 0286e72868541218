// The settings dialogs: their controls, texts and order, and what their
// buttons do. The contract is in settings_dialog.h; the dialog windows
// themselves are the platform's (sys_dialog.h).
#include "app/settings_dialog.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "catalogue/hollin_paths.h"
#include "catalogue/scramble.h"
#include "engine/core/resolutions.h"
#include "engine/platform/sys_dialog.h"
#include "engine/platform/sys_files.h"
#include "engine/platform/sys_process.h"

namespace {

// Control identifiers.
enum : int {
    // Identifiers 1 to 4 are the action buttons; OnCommand dispatches on all of these values, and
    // Finish compares the closing id with kIdOk.
    kIdOk = 1,
    kIdCancel = 2,
    kIdBuyUpdate = 3,
    kIdHelp = 4,
    kIdResolution = 1004,
    kIdColorDepth = 1005,
    kIdMute = 1006,
    kIdExitsOn = 1008,
    kIdOriginal = 1009,
    kIdUser = 1010,
    kIdPath = 1011,
    kIdBrowse = 1012,
    kIdShowCursor = 1014,
};

// Index 0 shows 16 bits and index 1 shows 32 bits; the selected row is stored straight into
// colorDepthIndex.
const char* const kColorDepths[] = {"High Color (16 bit)", "True Color (32 bit)"};
// Listed in the order of exitCondition's values 0 to 3, because the selected row index is stored
// as the condition.
const char* const kExitConditions[] = {"Mouse Move", "Mouse Click", "Escape Key Pressed", "Any Key Pressed"};

// The chooser's filters. Names of every kind match "*" here ("*.*" would
// need a dot); the audio list adds the formats the music player reads as well.
const SSysFileFilter kMediaFilters[] = {
    {"Audio files (*.wav; *.mpa; *.mp2; *.mp3; *.au; *.aif; *.aiff; *.snd; *.ogg; *.flac)",
     "*.wav; *.mpa; *.mp2; *.mp3; *.au; *.aif; *.aiff; *.snd; *.ogg; *.flac"},
    {"MIDI Files (*.mid, *.midi, *.rmi)", "*.mid; *.midi; *.rmi"},
    {"All Files (*.*)", "*"},
};

// Both pictures are 128 pixels wide. AddPicture's buffer is sized for the taller screensaver
// picture, so the wallpaper picture uses only its first 128 x 96 x 3 bytes.
constexpr int kPictureWidth = 128;
constexpr int kScreensaverPictureHeight = 288;
constexpr int kWallpaperPictureHeight = 96;

// Handed to OnCommand as its user pointer. Both dialogs set exactly one of the two settings
// pointers, the one that screensaver selects, and only that one is read or written.
struct SDialogState {
    const SSettingsDialogContext* context;
    const char*                   helpFile;   // under the suite's Help folder
    bool                          screensaver;
    SScreensaverSettings*         screensaverSettings;
    SWallpaperSettings*           wallpaperSettings;
};

// Returns silently when the suite has no "fennick". Otherwise it passes "/u", the scrambled id and
// the scrambled version as decimal text, and a null pointer ends the argument list.
void StartUpdate(const SSettingsDialogContext& context) {
    char program[kMaxText];
    if (!Hollin_GetSuiteFile("fennick", program, kMaxText)) return;
    char id[32], version[32];
    snprintf(id, sizeof(id), "%d", int(ScrambleId(context.productId)));
    snprintf(version, sizeof(version), "%d", int(ScrambleVersion(context.productVersion)));
    const char* args[] = {"/u", id, version, nullptr};
    Sys_StartProgram(program, args, false);   // a missing program is not reported
}

void OpenHelp(const char* helpFile) {
    char name[kMaxText], page[kMaxText];
    // Builds "Help/<helpFile>" first, then resolves it within the suite; if either step fails, the
    // button does nothing.
    if (!Hollin_JoinPath(name, kMaxText, "Help", helpFile) || !Hollin_GetSuiteFile(name, page, kMaxText)) return;
    Sys_OpenAddress(page);   // a failed start is not reported
}

// Room for any path the field or the chooser may hold: a longer one is refused
// at "OK", never cut where nobody sees it.
constexpr int kFieldText = 4096;

// The field's current text is the chooser's starting path. Only a confirmed choice replaces the
// field, so cancelling the chooser keeps what was typed.
void Browse(SSysDialog* dialog) {
    static char path[kFieldText], chosen[kFieldText];
    Sys_DialogGetText(dialog, kIdPath, path, kFieldText);
    if (Sys_DialogChooseFile(dialog, "Open Media File...", path, kMediaFilters,
                             int(sizeof(kMediaFilters) / sizeof(kMediaFilters[0])), chosen, kFieldText))
        Sys_DialogSetText(dialog, kIdPath, chosen);
}

// The path as stored: the field's text when it names an existing file,
// otherwise nothing. A path the settings cannot keep whole (longer than 255
// bytes, or holding a line break) is refused with a box: false, and the
// dialog stays open.
bool ReadPath(SSysDialog* dialog, char (&out)[256]) {
    static char path[kFieldText];
    Sys_DialogGetText(dialog, kIdPath, path, kFieldText);
    const size_t length = strlen(path);
    char text[2 * kMaxText];
    // The stored copy needs one byte for its terminating zero, so a 300-byte path is refused with
    // "is 300 bytes long; ... at most 255".
    if (length >= sizeof(out)) {
        snprintf(text, sizeof(text),
                 "The soundtrack path is %d bytes long; the settings keep paths of at most %d. "
                 "Choose a file whose path is shorter.",
                 int(length), int(sizeof(out) - 1));
        Sys_DialogShowError(dialog, "Soundtrack path too long", text);
        return false;
    }
    // A carriage return or line feed anywhere in the path refuses it in the same way as an
    // over-long one: false is returned and the dialog stays open.
    if (strpbrk(path, "\n\r")) {
        Sys_DialogShowError(dialog, "Soundtrack path refused",
                            "The soundtrack path holds a line break, which the settings cannot keep. "
                            "Choose a file whose name has none.");
        return false;
    }
    // A path that passes both checks but names no existing file, such as a typo or an empty field,
    // is stored as an empty string rather than refused.
    CopyText(out, Sys_IsFile(path) ? path : "");
    return true;
}

// Says that "OK" could not store the settings, naming the folder of path.
void ShowSaveFailure(SSysDialog* dialog, const char* path) {
    char folder[kMaxText];
    CopyText(folder, path);
    // Cuts at the last slash. "/home/u/Lumeria.dat" gives "/home/u", while "/Lumeria.dat", whose
    // only slash is its first byte, keeps the slash and gives "/". A path without a slash is shown
    // whole.
    if (char* slash = strrchr(folder, '/')) *(slash == folder ? slash + 1 : slash) = 0;
    char text[3 * kMaxText];
    snprintf(text, sizeof(text),
             "The settings could not be saved in the folder %s: it cannot be written (it may be read-only, "
             "or its disk full). Nothing was changed. Make the folder writable and press OK again, or "
             "press Cancel to leave without saving.",
             folder);
    Sys_DialogShowError(dialog, "Settings not saved", text);
}

bool StoreScreensaver(SSysDialog* dialog, const SDialogState& state) {
    // Edits a copy, so the caller's block stays as it was until both files are written.
    SScreensaverSettings edited = *state.screensaverSettings;
    int resolution = Sys_DialogGetSelection(dialog, kIdResolution);
    int depth = Sys_DialogGetSelection(dialog, kIdColorDepth);
    int exitsOn = Sys_DialogGetSelection(dialog, kIdExitsOn);
    // A negative selection, meaning no row is chosen, keeps the value the block already had.
    if (resolution >= 0) edited.resolutionIndex = resolution;
    if (depth >= 0) edited.colorDepthIndex = depth;
    if (exitsOn >= 0) edited.exitCondition = exitsOn;
    // The "User Soundtrack" radio is not read; its state is the opposite of the "Original" one.
    edited.playOriginalSoundtrack = Sys_DialogIsChecked(dialog, kIdOriginal) ? 1 : 0;
    edited.mute = Sys_DialogIsChecked(dialog, kIdMute) ? 1 : 0;
    edited.showMouseCursor = Sys_DialogIsChecked(dialog, kIdShowCursor) ? 1 : 0;
    // The path is checked before anything is written, so a refused path saves nothing.
    if (!ReadPath(dialog, edited.userSoundtrackPath)) return false;
    // The reserved bytes are written as zero, whatever the loaded block held.
    memset(edited.reserved, 0, sizeof(edited.reserved));
    if (!SaveScreensaverSettings(state.context->datPath, state.context->iniPath, edited)) {
        ShowSaveFailure(dialog, state.context->datPath);
        return false;
    }
    *state.screensaverSettings = edited;
    return true;
}

bool StoreWallpaper(SSysDialog* dialog, const SDialogState& state) {
    // Same steps as StoreScreensaver for the wallpaper's three fields; it writes only the files
    // named in the context.
    SWallpaperSettings edited = *state.wallpaperSettings;
    edited.playOriginalSoundtrack = Sys_DialogIsChecked(dialog, kIdOriginal) ? 1 : 0;
    edited.mute = Sys_DialogIsChecked(dialog, kIdMute) ? 1 : 0;
    if (!ReadPath(dialog, edited.userSoundtrackPath)) return false;
    if (!SaveWallpaperSettings(state.context->datPath, state.context->iniPath, edited)) {
        ShowSaveFailure(dialog, state.context->datPath);
        return false;
    }
    *state.wallpaperSettings = edited;
    return true;
}

// Returning true lets the dialog close and false keeps it open, which is why only OK and Cancel
// can end it.
bool OnCommand(SSysDialog* dialog, int id, void* user) {
    const SDialogState& state = *static_cast<const SDialogState*>(user);
    switch (id) {
        case kIdOk:
            // The dialog closes only once its choices are stored.
            return state.screensaver ? StoreScreensaver(dialog, state) : StoreWallpaper(dialog, state);
        // Cancel closes at once and stores nothing.
        case kIdCancel: return true;
        case kIdBuyUpdate: StartUpdate(*state.context); return false;
        case kIdHelp: OpenHelp(state.helpFile); return false;
        case kIdBrowse: Browse(dialog); return false;
        default: return false;
    }
}

// The "Sound" group, the same in both dialogs.
void AddSoundGroup(SSysDialog* dialog, int32_t mute, int32_t original, const char* path) {
    // Each Sys_DialogBeginGroup or Sys_DialogBeginRow is closed by one Sys_DialogEnd, innermost
    // first: the path row, then the radio row, then the group.
    Sys_DialogBeginGroup(dialog, "Sound");
    Sys_DialogBeginRow(dialog);
    Sys_DialogAddTextField(dialog, kIdPath, path);
    Sys_DialogAddButton(dialog, kIdBrowse, "Browse...");
    Sys_DialogEnd(dialog);
    Sys_DialogBeginRow(dialog);
    // Exactly one radio starts checked: "Original" when original is nonzero, "User" otherwise.
    Sys_DialogAddRadio(dialog, kIdOriginal, "Original Soundtrack", 0, original != 0);
    Sys_DialogAddRadio(dialog, kIdUser, "User Soundtrack", kIdOriginal, original == 0);
    Sys_DialogAddCheck(dialog, kIdMute, "Mute", mute != 0);
    Sys_DialogEnd(dialog);
    Sys_DialogEnd(dialog);
}

void AddPicture(SSysDialog* dialog, int height) {
    // Static and sized for the 128 x 288 screensaver picture (110,592 bytes), the largest height
    // passed in; the garden is redrawn each time a dialog opens.
    static unsigned char rgb[kPictureWidth * kScreensaverPictureHeight * 3];
    DrawGardenPicture(rgb, kPictureWidth, height);
    Sys_DialogAddPicture(dialog, rgb, kPictureWidth, height);
}

void AddButtons(SSysDialog* dialog) {
    Sys_DialogAddActionButton(dialog, kIdOk, "OK");
    Sys_DialogAddActionButton(dialog, kIdBuyUpdate, "Buy / Update");
    Sys_DialogAddActionButton(dialog, kIdHelp, "Help");
    Sys_DialogAddActionButton(dialog, kIdCancel, "Cancel");
}

// Runs the dialog modally with focus on the given control, then destroys it. kIdOk maps to
// kDialogOk, and every other closing id maps to kDialogCancel.
int Finish(SSysDialog* dialog, int focus) {
    int result = Sys_DialogRun(dialog, focus);
    Sys_DialogDestroy(dialog);
    return result == kIdOk ? kDialogOk : kDialogCancel;
}

}  // namespace

int RunScreensaverSettingsDialog(const SSettingsDialogContext& context, SScreensaverSettings* settings) {
    // A damaged block shows (and stores) the defaults in place of what is out of range.
    RepairScreensaverSettings(settings);
    SDialogState state{&context, "ss_help.html", true, settings, nullptr};
    SSysDialog* dialog = Sys_DialogCreate("Screensaver settings", context.ownerWindow, OnCommand, &state);
    // When the window cannot be created, Cancel is reported, and settings carry only the repair.
    if (!dialog) return kDialogCancel;
    AddPicture(dialog, kScreensaverPictureHeight);

    const char* resolutions[kNamedResolutionCount];
    // The rows are the kResolutionRows names in table order, so a row index equals
    // resolutionIndex.
    for (int i = 0; i < kNamedResolutionCount; ++i) resolutions[i] = kResolutionRows[i].name;
    Sys_DialogBeginGroup(dialog, "Video");
    Sys_DialogBeginRow(dialog);
    Sys_DialogBeginGroup(dialog, "Resolution");
    Sys_DialogAddList(dialog, kIdResolution, resolutions, kNamedResolutionCount, settings->resolutionIndex);
    Sys_DialogEnd(dialog);
    Sys_DialogBeginGroup(dialog, "Color Depth");
    // Any nonzero stored index selects row 1, so a stored 5 is saved as 1 on OK.
    Sys_DialogAddList(dialog, kIdColorDepth, kColorDepths, 2, settings->colorDepthIndex != 0 ? 1 : 0);
    Sys_DialogEnd(dialog);
    Sys_DialogEnd(dialog);
    Sys_DialogEnd(dialog);

    AddSoundGroup(dialog, settings->mute, settings->playOriginalSoundtrack, settings->userSoundtrackPath);

    Sys_DialogBeginGroup(dialog, "Other options");
    Sys_DialogBeginRow(dialog);
    Sys_DialogBeginGroup(dialog, "Screensaver Exits On");
    Sys_DialogAddList(dialog, kIdExitsOn, kExitConditions, 4, settings->exitCondition);
    Sys_DialogEnd(dialog);
    Sys_DialogAddCheck(dialog, kIdShowCursor, "Show mouse cursor", settings->showMouseCursor != 0);
    Sys_DialogEnd(dialog);
    Sys_DialogEnd(dialog);

    AddButtons(dialog);
    // Focus starts on the resolution list; the wallpaper dialog has no lists and starts on the
    // path field.
    return Finish(dialog, kIdResolution);
}

int RunWallpaperSettingsDialog(const SSettingsDialogContext& context, SWallpaperSettings* settings) {
    RepairWallpaperSettings(settings);
    SDialogState state{&context, "aw_help.html", false, nullptr, settings};
    SSysDialog* dialog = Sys_DialogCreate("Wallpaper settings", context.ownerWindow, OnCommand, &state);
    if (!dialog) return kDialogCancel;
    AddPicture(dialog, kWallpaperPictureHeight);
    AddSoundGroup(dialog, settings->mute, settings->playOriginalSoundtrack, settings->userSoundtrackPath);
    AddButtons(dialog);
    return Finish(dialog, kIdPath);
}

// ---------------------------------------------------------------------------
// The picture: sky, sun, hills, a meadow with flowers and two butterflies.

namespace {

struct SRgb {
    float r, g, b;
};

SRgb Mix(SRgb a, SRgb b, float t) {
    // t is clamped to 0..1 first, so Mix(a, b, 1.4) gives b. The result stays within 0..255
    // whenever both inputs do.
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A small repeatable noise from integer coordinates, 0..1.
float Noise(int x, int y) {
    // Mixes both coordinates by multiplication and xor-shifts; the low 16 bits divided by 65535
    // give 0..1 inclusive, and the same (x, y) always gives the same value.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}

// Coverage (0..1) of a butterfly centred at (cx, cy) with wing span s.
float Butterfly(float x, float y, float cx, float cy, float s, bool* body) {
    // Offsets are measured in units of the span. The body is the thin box |dx| < 0.06, |dy| <
    // 0.32, reported whether or not a wing covers the point.
    float dx = (x - cx) / s, dy = (y - cy) / s;
    *body = std::fabs(dx) < 0.06f && std::fabs(dy) < 0.32f;
    float ax = std::fabs(dx);
    // Using |dx| mirrors each ellipse to both sides: upper wings centred at (±0.28, -0.14) and
    // lower wings at (±0.2, 0.16). A point inside any of them gives coverage 1, anywhere else 0.
    float upper = ((ax - 0.28f) * (ax - 0.28f)) / 0.06f + ((dy + 0.14f) * (dy + 0.14f)) / 0.045f;
    float lower = ((ax - 0.2f) * (ax - 0.2f)) / 0.03f + ((dy - 0.16f) * (dy - 0.16f)) / 0.025f;
    return (upper < 1.0f || lower < 1.0f) ? 1.0f : 0.0f;
}

}  // namespace

void DrawGardenPicture(unsigned char* rgb, int width, int height) {
    // For the 128 x 288 picture, the horizon is at 167.04 and the sun, radius 10.88, sits at
    // (89.6, 46.08); every size scales with width or height.
    const float horizon = float(height) * 0.58f;
    const float sunX = float(width) * 0.7f, sunY = float(height) * 0.16f, sunR = float(width) * 0.085f;
    const SRgb skyTop{38, 104, 196}, skyLow{176, 216, 240}, sun{255, 246, 200};
    const SRgb hill{84, 140, 92}, grassFar{112, 178, 74}, grassNear{44, 112, 36};
    const SRgb flowers[] = {{236, 72, 80}, {250, 214, 60}, {248, 248, 240}, {196, 110, 220}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            SRgb c;
            // Two sine waves of different lengths roll the hill line between 1% and 9% of the
            // height above the horizon (0.05 ± 0.025 ± 0.015).
            float hills = horizon - float(height) * (0.05f + 0.025f * std::sin(fx * 0.07f) +
                                                     0.015f * std::sin(fx * 0.19f + 1.3f));
            if (fy < hills) {
                c = Mix(skyTop, skyLow, fy / hills);
                float d = std::hypot(fx - sunX, fy - sunY);
                // Inside the disk the pixel is plain sun. Outside it, a glow starts at 55% at the
                // rim and falls by a factor of e every 1.4 radii of distance.
                if (d < sunR)
                    c = sun;
                else
                    c = Mix(c, sun, 0.55f * std::exp(-(d - sunR) / (sunR * 1.4f)));
            } else if (fy < horizon) {
                // Between the hill line and the horizon, the hill colour moves at most halfway
                // towards grassFar.
                c = Mix(hill, grassFar, (fy - hills) / (horizon - hills) * 0.5f);
            } else {
                // Grows from 0 at the horizon to just under 1 at the bottom row, since pixel
                // centres stop at height - 0.5.
                float depth = (fy - horizon) / (float(height) - horizon);
                c = Mix(grassFar, grassNear, depth);
                // Blades: darker streaks that grow taller towards the front.
                float blade = Noise(x, int(fy / (1.0f + depth * 5.0f)));
                c = Mix(c, {24, 80, 24}, blade > 0.8f ? 0.45f : 0.0f);
                // Flowers, sparse and larger near the front.
                int cell = int(3.0f + depth * 5.0f);
                int gx = x / cell, gy = y / cell;
                // About 7% of cells get a flower (noise above 0.93). The colour index is masked
                // with 3 because a noise of exactly 1 gives 4, which wraps to 0.
                if (Noise(gx + 7, gy + 91) > 0.93f && x % cell == cell / 2 && y % cell == cell / 2)
                    c = flowers[int(Noise(gx, gy) * 4.0f) & 3];
            }
            // Two butterflies over the meadow.
            bool body = false;
            // Tested for every pixel, the sky included, after the scenery, so the butterflies
            // cover it. The second butterfly is drawn last and covers the first where they
            // overlap.
            if (Butterfly(fx, fy, float(width) * 0.34f, float(height) * 0.46f, float(width) * 0.22f, &body) > 0)
                c = body ? SRgb{40, 28, 20} : Mix(SRgb{248, 150, 40}, SRgb{200, 70, 20}, Noise(x, y) * 0.4f);
            else if (body)
                c = {40, 28, 20};
            bool body2 = false;
            if (Butterfly(fx, fy, float(width) * 0.7f, float(height) * 0.68f, float(width) * 0.16f, &body2) > 0)
                c = body2 ? SRgb{30, 24, 40} : SRgb{96, 150, 236};
            else if (body2)
                c = {30, 24, 40};
            // Rows run top to bottom, three bytes per pixel in R, G, B order; the float channels
            // are truncated, not rounded.
            unsigned char* p = rgb + (size_t(y) * size_t(width) + size_t(x)) * 3;
            p[0] = (unsigned char)(c.r);
            p[1] = (unsigned char)(c.g);
            p[2] = (unsigned char)(c.b);
        }
    }
}
