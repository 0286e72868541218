#include "engine/core/message_manager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/platform/sys_files.h"
#include "engine/platform/sys_paths.h"
#include "engine/platform/sys_time.h"

namespace {
struct SNamedColorRow {
    const char* html;
    float r, g, b;
};
const SNamedColorRow kNamedColors[kNamedColorCount] = {
    {"#000000", 0, 0, 0},       {"#008000", 0, 0.5f, 0},       {"#C0C0C0", 0.75f, 0.75f, 0.75f},
    {"#00FF00", 0, 1, 0},       {"#808080", 0.5f, 0.5f, 0.5f}, {"#808000", 0.5f, 0.5f, 0},
    {"#FFFFFF", 1, 1, 1},       {"#FFFF00", 1, 1, 0},          {"#800000", 0.5f, 0, 0},
    {"#000080", 0, 0, 0.5f},    {"#FF0000", 1, 0, 0},          {"#0000FF", 0, 0, 1},
    {"#800080", 0.5f, 0, 0.5f}, {"#008080", 0, 0.5f, 0.5f},    {"#FF00FF", 1, 0, 1},
    {"#00FFFF", 0, 1, 1},
};
}  // namespace

CNamedColor::CNamedColor(int i) {
    if (i < 0 || i >= kNamedColorCount) i = 0;
    const SNamedColorRow& row = kNamedColors[i];
    index = i;
    rgb = CVector3(row.r, row.g, row.b);
    color = CColor(row.r, row.g, row.b, 1.0f);
    CopyText(html, row.html);
}

void EscapeHtml(char* dst, int size, const char* src) {
    if (size <= 0) return;
    int n = 0;
    for (; src && *src; ++src) {
        const char* piece = nullptr;
        char one[2] = {*src, 0};
        switch (*src) {
            case '&': piece = "&amp;"; break;
            case '<': piece = "&lt;"; break;
            case '>': piece = "&gt;"; break;
            default: piece = one; break;
        }
        int len = int(strlen(piece));
        if (n + len >= size) break;
        memcpy(dst + n, piece, size_t(len));
        n += len;
    }
    dst[n] = 0;
}

// ---------------------------------------------------------------------------

CLogFile::CLogFile() : path{}, file(nullptr) {}

bool CLogFile::Create(const char* logPath) {
    CopyText(path, logPath);
    FILE* f = fopen(path, "w");
    if (!f) {
        path[0] = 0;
        return false;
    }
    fclose(f);
    return true;
}

static void WriteBroken(FILE* f, const char* text) {
    for (const char* p = text; *p; ++p) {
        if (*p == '\n')
            fputs("<BR>", f);
        else
            fputc(*p, f);
    }
}

void CLogFile::Write(const char* text) {
    if (!path[0]) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    file = f;
    WriteBroken(f, text);
    fclose(f);
    file = nullptr;
}

void CLogFile::WriteColored(const char* text, int color) {
    if (!path[0]) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    file = f;
    if (color == kColorWhite) {
        WriteBroken(f, text);
    } else {
        fprintf(f, "<FONT color=\"%s\">", CNamedColor(color).html);
        WriteBroken(f, text);
        fputs("</FONT>", f);
    }
    fclose(f);
    file = nullptr;
}

// ---------------------------------------------------------------------------

CMessageManager::CMessageManager()
    : spacing(false), storeCount(0), storeTexts(nullptr), storeKinds(nullptr), overflowReported(false) {}

CMessageManager::~CMessageManager() {
    free(storeTexts);
    free(storeKinds);
}

void CMessageManager::Init(const char* logFolder, const char* appName) {
    spacing = true;
    storeCount = 0;
    overflowReported = false;
    if (!appName) appName = "Zephra Engine";

    char folder[kMaxText];
    if (!Sys_GetProgramFolder(folder, kMaxText)) CopyText(folder, ".");
    char path[kMaxText];
    const char separator = Sys_PathSeparator();
    if (!logFolder || !logFolder[0])
        snprintf(path, sizeof(path), "%s%c%s.html", folder, separator, appName);
    else if (Sys_IsAbsolutePath(logFolder))
        snprintf(path, sizeof(path), "%s%c%s.html", logFolder, separator, appName);
    else
        snprintf(path, sizeof(path), "%s%c%s%c%s.html", folder, separator, logFolder, separator, appName);

    if (log.Create(path)) {
        char text[kMaxText * 4];
        char name[kMaxText];
        EscapeHtml(name, kMaxText, appName);
        char when[32];
        Sys_LocalTimeText(when, sizeof(when));
        snprintf(text, sizeof(text),
                 "<HTML><HEAD><TITLE>%s Log</TITLE></HEAD><BODY bgcolor=\"%s\"><FONT color=\"%s\">", name,
                 CNamedColor(kColorBlack).html, CNamedColor(kColorWhite).html);
        log.Write(text);
        char banner[kMaxText + 64];
        snprintf(banner, sizeof(banner), "%s Log: %s", name, when);
        snprintf(text, sizeof(text),
                 "<FONT color=\"%s\">======== </FONT><FONT color=\"%s\">%s</FONT><FONT color=\"%s\"> "
                 "========\n\n</FONT>",
                 CNamedColor(kColorWhite).html, CNamedColor(kColorLime).html, banner,
                 CNamedColor(kColorWhite).html);
        log.Write(text);
    }

    free(storeTexts);
    free(storeKinds);
    storeTexts = static_cast<char*>(calloc(kStoreSlots, kMaxText));
    storeKinds = static_cast<int32_t*>(calloc(kStoreSlots, sizeof(int32_t)));
    if (!storeTexts || !storeKinds) Fatal("Failed to initializate Message Manager");
}

void CMessageManager::Shutdown() {
    if (log.GetPath()[0]) {
        char when[32];
        Sys_LocalTimeText(when, sizeof(when));
        char text[kMaxText * 2];
        snprintf(text, sizeof(text),
                 "<FONT color=\"%s\">\n======== </FONT><FONT color=\"%s\">Log end: %s</FONT><FONT "
                 "color=\"%s\"> ========\n</FONT></FONT></BODY></HTML>",
                 CNamedColor(kColorWhite).html, CNamedColor(kColorLime).html, when,
                 CNamedColor(kColorWhite).html);
        log.Write(text);
        log.path[0] = 0;
    }
    free(storeTexts);
    free(storeKinds);
    storeTexts = nullptr;
    storeKinds = nullptr;
    storeCount = 0;
}

const char* CMessageManager::GetStoredText(int i) const {
    if (!storeTexts || i < 0 || i >= storeCount) return nullptr;
    return storeTexts + size_t(i) * kMaxText;
}

int CMessageManager::GetStoredKind(int i) const {
    if (!storeKinds || i < 0 || i >= storeCount) return -1;
    return storeKinds[i];
}

void CMessageManager::Store(int kind, const char* text) {
    if (!storeTexts || storeCount >= kStoreLimit) return;
    CopyText(storeTexts + size_t(storeCount) * kMaxText, kMaxText, text);
    storeKinds[storeCount] = kind;
    ++storeCount;
    if (storeCount == kStoreLimit && !overflowReported) {
        overflowReported = true;
        bool saved = spacing;
        spacing = true;
        Error("Message Manager: messages buffer is overflowed");
        spacing = saved;
    }
}

void CMessageManager::Report(int kind, const char* format, va_list args) {
    char body[kMaxText];
    vsnprintf(body, sizeof(body), format, args);
    // The decoration is added to the cut text, never cut with it.
    char text[kMaxText + 32];
    if (kind == 0) {
        snprintf(text, sizeof(text), "%s%s", body, spacing ? "\n" : "");
    } else {
        const char* label = kind == 1 ? "Warning: " : "Error: ";
        snprintf(text, sizeof(text), "%s%s%s!\n%s", spacing ? "\n" : "", label, body, spacing ? "\n" : "");
    }
    char escaped[kMaxText * 5];
    EscapeHtml(escaped, sizeof(escaped), text);
    log.WriteColored(escaped, kind == 0 ? kColorWhite : kind == 1 ? kColorGray : kColorRed);
    Store(kind, text);
}

void CMessageManager::Message(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Report(0, format, args);
    va_end(args);
}

void CMessageManager::Warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Report(1, format, args);
    va_end(args);
}

void CMessageManager::Error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Report(2, format, args);
    va_end(args);
}

void CMessageManager::Fatal(const char* format, ...) {
    SFatalErrorExceptionStruct fatal{};
    va_list args;
    va_start(args, format);
    vsnprintf(fatal.message, sizeof(fatal.message), format, args);
    va_end(args);
    char text[kMaxText * 2];
    snprintf(text, sizeof(text), "!!! Program Aborting: %s !!!", fatal.message);
    char escaped[kMaxText * 10];
    EscapeHtml(escaped, sizeof(escaped), text);
    log.WriteColored(escaped, kColorRed);
    throw fatal;
}
