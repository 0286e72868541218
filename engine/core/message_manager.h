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

    char  path[kMaxText];   // empty when the log could not be created
    void* file;             // open FILE* during a write
};

class CMessageManager {
public:
    static constexpr int kStoreSlots = 4096;
    static constexpr int kStoreLimit = 4095;

    CMessageManager();
    ~CMessageManager();

    void Init(const char* logFolder, const char* appName);
    void Shutdown();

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
};

// Escapes &, < and > of src into dst (bounded, always terminated).
void EscapeHtml(char* dst, int size, const char* src);
