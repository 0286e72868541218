#pragma once
// The engine's one channel for reports, and its HTML log.
//
// Every report is appended at once to "<appName>.html" (opened and closed per
// write, so the log is complete on disk at every moment), coloured by kind:
// messages white, warnings gray, errors red, fatal errors red with the
// "!!! Program Aborting" frame. The whole log is one physical line: line feeds
// become "<BR>". Report texts are HTML-escaped (&, <, >) before they are
// written, so names taken from data files cannot inject markup.
//
// Messages, warnings and errors are also kept in a store of 4096 slots, of
// which 4095 are used; when it fills, one "messages buffer is overflowed"
// error is reported and later reports only reach the log. Fatal throws
// SFatalErrorExceptionStruct, which only the application's run block catches.
//
// One log per running program: the log's name ("<logName>.html", logName
// being the application's name unless Init is given another) is held for the
// whole run (Sys_HoldFile), and a run that finds it held by another running
// program takes the first free numbered one ("<logName>-2.html" up to
// "-<kMaxLogNumber>"). A log is emptied only by the run that holds it, so
// two runs never write into one log nor empty each other's.

#include <cstdarg>
#include <cstdint>

#include "engine/base/exceptions.h"
#include "engine/base/printf_format.h"
#include "engine/core/math.h"
#include "engine/base/types.h"

// One of the sixteen HTML 4 colours, by the engine's own index 0..15.
class CNamedColor {
public:
    explicit CNamedColor(int index);

    int32_t  index;     // 0..15
    CVector3 rgb;       // components 0, 0.5, 0.75 or 1
    CColor   color;     // rgb with alpha 1
    char     html[8];   // "#RRGGBB"
};

enum {
    kColorBlack = 0, kColorGreen, kColorSilver, kColorLime, kColorGray, kColorOlive, kColorWhite,
    kColorYellow, kColorMaroon, kColorNavy, kColorRed, kColorBlue, kColorPurple, kColorTeal,
    kColorFuchsia, kColorAqua, kNamedColorCount
};

// The HTML log file: opened for each write, closed after it.
class CLogFile {
public:
    CLogFile();

    bool Create(const char* path);          // "wt": replaces an earlier log
    void Write(const char* text);           // appends text, line feeds as "<BR>"
    void WriteColored(const char* text, int color);
    const char* GetPath() const { return path; }
    // The reason of the first failed create or write ("" while none failed).
    const char* GetFailure() const { return failure; }

    char  path[kMaxText];   // empty when the log could not be created
    void* file;             // open FILE* during a write
    char  failure[kMaxText];

private:
    // Notes the first failure (with the system's reason) and returns false;
    // true when the write went through.
    bool Check(bool written);
};

class CMessageManager {
public:
    static constexpr int kStoreSlots = 4096;
    static constexpr int kStoreLimit = 4095;

    CMessageManager();
    ~CMessageManager();

    static constexpr int kMaxLogNumber = 16;

    // logName: the log's file name without ".html"; null: appName.
    void Init(const char* logFolder, const char* appName, const char* logName = nullptr);
    void Shutdown();

    // Whether a log or a configuration that cannot be written is also said on
    // standard error (once each): on unless the application has said already
    // that its files cannot be written. Set before Init; Init keeps it.
    void SetFailureNotices(bool on) { failureNotices = on; }
    // Says on standard error, once per run and topic, that a file the user
    // keeps could not be written: "<appName>: <text>". Topic 0 is the log,
    // 1 the configuration.
    void NoticeFailure(int topic, const char* format, ...) ZEPHRA_PRINTF(3, 4);

    void Message(const char* format, ...) ZEPHRA_PRINTF(2, 3);
    void Warning(const char* format, ...) ZEPHRA_PRINTF(2, 3);
    void Error(const char* format, ...) ZEPHRA_PRINTF(2, 3);
    [[noreturn]] void Fatal(const char* format, ...) ZEPHRA_PRINTF(2, 3);

    void SetSpacing(bool on) { spacing = on; }
    bool GetSpacing() const { return spacing; }
    int  GetStoreCount() const { return storeCount; }
    const char* GetStoredText(int i) const;   // null outside 0..count-1
    int  GetStoredKind(int i) const;          // 0 message, 1 warning, 2 error; -1 outside
    const char* GetLogPath() const { return log.GetPath(); }

private:
    void Report(int kind, const char* format, va_list args) ZEPHRA_PRINTF(3, 0);
    void Store(int kind, const char* text);

    bool     spacing;
    CLogFile log;
    int32_t  storeCount;
    char*    storeTexts;   // kStoreSlots * kMaxText
    int32_t* storeKinds;   // kStoreSlots
    bool     overflowReported;
    int      logHold;      // Sys_HoldFile's handle of the log, or < 0
    bool     failureNotices;
    bool     noticed[2];
    char     applicationName[kMaxText];
    char     logTarget[kMaxText];   // the log's path, also when it could not be created

    // Says a failed log write on standard error (once).
    void CheckLog();
};

// Escapes &, < and > of src into dst (bounded, always terminated).
void EscapeHtml(char* dst, int size, const char* src);
