/*
 * Formats reports and writes them to an HTML log, keeps a bounded in-memory copy, and turns Fatal
 * into a thrown exception. Init picks a log path that no other running program holds, writes the
 * page header through CLogFile, and allocates the store. Message, Warning and Error share Report:
 * it formats and decorates the text, escapes it for the colored log write, then stores the
 * unescaped text. CLogFile reopens the file in append mode for each write and keeps only the first
 * failure's reason, which CheckLog turns into a single notice on standard error. Shutdown writes
 * the closing lines and clears the log path and store, so later reports reach neither.
 */
#include "engine/core/message_manager.h"

#include <cerrno>
#include <cstdarg>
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
    // An index outside the table falls back to row 0, so CNamedColor(20).html is "#000000".
    if (i < 0 || i >= kNamedColorCount) i = 0;
    const SNamedColorRow& row = kNamedColors[i];
    index = i;
    rgb = CVector3(row.r, row.g, row.b);
    color = CColor(row.r, row.g, row.b, 1.0f);
    CopyText(html, row.html);
}

// Copies only whole pieces: with size 4, "&x" yields "" because "&amp;" needs 5 bytes plus the
// terminator, so no entity is ever cut in half.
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
        // The >= keeps one byte free for the terminator written after the loop.
        if (n + len >= size) break;
        memcpy(dst + n, piece, size_t(len));
        n += len;
    }
    dst[n] = 0;
}

// ---------------------------------------------------------------------------

CLogFile::CLogFile() : path{}, file(nullptr), failure{} {}

// Only the first failure's errno text is kept; later failures leave it as it is until Create
// clears it.
bool CLogFile::Check(bool written) {
    if (!written && !failure[0]) {
        const char* reason = strerror(errno);
        CopyText(failure, reason && reason[0] ? reason : "unknown error");
    }
    return written;
}

bool CLogFile::Create(const char* logPath) {
    CopyText(path, logPath);
    // Clearing the failure first lets a new Create report its own error rather than an earlier
    // log's.
    failure[0] = 0;
    // Mode "w" empties any existing file, so Create must only be called for a path this run holds.
    FILE* f = fopen(path, "w");
    if (!Check(f != nullptr)) {
        // An empty path makes every later Write and WriteColored return at once.
        path[0] = 0;
        return false;
    }
    return Check(fclose(f) == 0);
}

// Turns each line feed into "<BR>", so the whole log stays on one physical line.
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
    if (!Check(f != nullptr)) return;
    file = f;
    WriteBroken(f, text);
    // A write error and a close error both count as failures, so both must be checked before Check
    // is called.
    const bool streamed = !ferror(f);
    Check(fclose(f) == 0 && streamed);
    file = nullptr;
}

void CLogFile::WriteColored(const char* text, int color) {
    if (!path[0]) return;
    FILE* f = fopen(path, "a");
    if (!Check(f != nullptr)) return;
    file = f;
    // White is the body's default color from the page header, so white text needs no FONT wrapper.
    if (color == kColorWhite) {
        WriteBroken(f, text);
    } else {
        fprintf(f, "<FONT color=\"%s\">", CNamedColor(color).html);
        WriteBroken(f, text);
        fputs("</FONT>", f);
    }
    const bool streamed = !ferror(f);
    Check(fclose(f) == 0 && streamed);
    file = nullptr;
}

// ---------------------------------------------------------------------------

CMessageManager::CMessageManager()
    : spacing(false),
      storeCount(0),
      storeTexts(nullptr),
      storeKinds(nullptr),
      overflowReported(false),
      logHold(kSysFileHoldFailed),
      failureNotices(true),
      noticed{},
      applicationName{},
      logTarget{} {}

// free on null does nothing, so this also holds after Shutdown has already released the store.
CMessageManager::~CMessageManager() {
    Sys_ReleaseFileHold(logHold);
    free(storeTexts);
    free(storeKinds);
}

void CMessageManager::Init(const char* logFolder, const char* appName, const char* logName) {
    spacing = true;
    storeCount = 0;
    overflowReported = false;
    if (!appName) appName = "Zephra Engine";
    if (!logName || !logName[0]) logName = appName;
    CopyText(applicationName, appName);
    // Resetting both topics lets a new Init say each kind of write failure once more.
    noticed[0] = noticed[1] = false;

    char folder[kMaxText];
    if (!Sys_GetProgramFolder(folder, kMaxText)) CopyText(folder, ".");
    char base[kMaxText];
    const char separator = Sys_PathSeparator();
    // A relative log folder is resolved against the program folder, not the working directory.
    if (!logFolder || !logFolder[0])
        snprintf(base, sizeof(base), "%s%c%s", folder, separator, logName);
    else if (Sys_IsAbsolutePath(logFolder))
        snprintf(base, sizeof(base), "%s%c%s", logFolder, separator, logName);
    else
        snprintf(base, sizeof(base), "%s%c%s%c%s", folder, separator, logFolder, separator, logName);

    // The first log of the name that no other running program holds.
    Sys_ReleaseFileHold(logHold);
    logHold = kSysFileHoldFailed;
    char path[kMaxText];
    bool found = false;
    // Tries "<base>.html", then "<base>-2.html" up to kMaxLogNumber, stopping at the first name no
    // other program holds. A hold that simply failed still counts as found.
    for (int number = 1; number <= kMaxLogNumber && !found; ++number) {
        if (number == 1)
            snprintf(path, sizeof(path), "%s.html", base);
        else
            snprintf(path, sizeof(path), "%s-%d.html", base, number);
        logHold = Sys_HoldFile(path);
        // A log that cannot be held (a folder without locks) is still written.
        found = logHold != kSysFileHeldByAnother;
    }

    // When every name is held, logTarget keeps the base path only for messages. Create is not
    // called, so nothing is written.
    CopyText(logTarget, found ? path : base);
    if (found && log.Create(path)) {
        char text[kMaxText * 4];
        char name[kMaxText];
        // The application name goes into markup, so it is escaped like any report text.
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

    CheckLog();

    free(storeTexts);
    free(storeKinds);
    // calloc zeroes every slot, so a stored text is terminated even before it is written.
    storeTexts = static_cast<char*>(calloc(kStoreSlots, kMaxText));
    storeKinds = static_cast<int32_t*>(calloc(kStoreSlots, sizeof(int32_t)));
    // "Initializate" in this and the other start-up failures is kept on
    // purpose: scripts and readers of existing logs look for these lines.
    if (!storeTexts || !storeKinds) Fatal("Failed to initializate Message Manager");
}

void CMessageManager::CheckLog() {
    if (log.GetFailure()[0]) NoticeFailure(0, "the log %s cannot be written (%s).", logTarget, log.GetFailure());
}

void CMessageManager::NoticeFailure(int topic, const char* format, ...) {
    // Only topics 0 and 1 exist. Each is said at most once between Inits, and never while notices
    // are switched off.
    if (!failureNotices || topic < 0 || topic > 1 || noticed[topic]) return;
    noticed[topic] = true;
    char text[kMaxText * 2];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    fprintf(stderr, "%s: %s\n", applicationName, text);
    fflush(stderr);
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
        CheckLog();
        // After Shutdown the empty path silently drops later writes.
        log.path[0] = 0;
    }
    Sys_ReleaseFileHold(logHold);
    logHold = kSysFileHoldFailed;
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
    // Once the limit is reached, or after Shutdown has freed the store, reports still reach the
    // log but are no longer kept.
    if (!storeTexts || storeCount >= kStoreLimit) return;
    CopyText(storeTexts + size_t(storeCount) * kMaxText, kMaxText, text);
    storeKinds[storeCount] = kind;
    ++storeCount;
    // The overflow Error comes back through Report into Store. There it returns early because the
    // store is full, so that error reaches only the log. Spacing is forced on for it and then
    // restored.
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
        // With spacing on, Warning("x") becomes "\nWarning: x!\n\n". With spacing off, it becomes
        // "Warning: x!\n".
        snprintf(text, sizeof(text), "%s%s%s!\n%s", spacing ? "\n" : "", label, body, spacing ? "\n" : "");
    }
    // Each character expands to at most five ("&amp;"), hence five times the text size.
    char escaped[kMaxText * 5];
    EscapeHtml(escaped, sizeof(escaped), text);
    // Kind 0 is white and kind 1 gray; any other kind is red.
    log.WriteColored(escaped, kind == 0 ? kColorWhite : kind == 1 ? kColorGray : kColorRed);
    CheckLog();
    // The store keeps the unescaped text, so readers get plain characters rather than entities.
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

// The report is logged in red before the throw, but it is never stored, and spacing does not
// apply.
void CMessageManager::Fatal(const char* format, ...) {
    SFatalErrorExceptionStruct fatal{};
    va_list args;
    va_start(args, format);
    // The message is cut to the size of the exception's message buffer.
    vsnprintf(fatal.message, sizeof(fatal.message), format, args);
    va_end(args);
    char text[kMaxText * 2];
    snprintf(text, sizeof(text), "!!! Program Aborting: %s !!!", fatal.message);
    char escaped[kMaxText * 10];
    EscapeHtml(escaped, sizeof(escaped), text);
    log.WriteColored(escaped, kColorRed);
    CheckLog();
    throw fatal;
}
