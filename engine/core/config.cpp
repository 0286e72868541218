// Configuration variables and commands: the entry table, its name index, the
// line interpreter and the configuration file. The contract is described at
// the top of config.h.

#include "engine/core/config.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/base/exceptions.h"
#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"

namespace {

// Weights of the first 32 key characters: 1, then the odd primes 3 .. 131.
const int kHashMultipliers[32] = {1,  3,  5,  7,  11, 13, 17, 19, 23,  29,  31,  37,  41,  43,  47,  53,
                                  59, 61, 67, 71, 73, 79, 83, 89, 97, 101, 103, 107, 109, 113, 127, 131};

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A separator inside a line: white space, or a backslash followed by another.
bool IsSeparator(const char* text, int i) {
    return IsWhite(text[i]) || (text[i] == '\\' && text[i + 1] == '\\');
}

}  // namespace

// ---------------------------------------------------------------------------
// Value texts

int32_t ConfigParseInteger(const char* text) {
    if (!text) return 0;
    while (IsWhite(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = (*text++ == '-');
    int64_t value = 0;
    for (; IsDigit(*text); ++text) {
        value = value * 10 + (*text - '0');
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;   // saturate, keep scanning
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return int32_t(value);
}

float ConfigParseReal(const char* text) {
    if (!text) return 0.0f;
    while (IsWhite(*text)) ++text;
    // Measure the number: sign, digits, point, digits, exponent with digits.
    bool negative = false;
    if (*text == '+' || *text == '-') negative = (*text++ == '-');
    const char* digits = text;
    int mantissaDigits = 0;
    while (IsDigit(*text)) ++text, ++mantissaDigits;
    if (*text == '.') {
        ++text;
        while (IsDigit(*text)) ++text, ++mantissaDigits;
    }
    if (mantissaDigits == 0) return 0.0f;
    if (*text == 'e' || *text == 'E') {
        const char* e = text + 1;
        if (*e == '+' || *e == '-') ++e;
        if (IsDigit(*e)) {
            while (IsDigit(*e)) ++e;
            text = e;
        }
    }
    double value = 0.0;
    std::from_chars_result r = std::from_chars(digits, text, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small reads as 0; too large is held at the largest float below.
        const char* e = digits;
        while (e < text && *e != 'e' && *e != 'E') ++e;
        value = (e < text && e[1] == '-') ? 0.0 : double(FLT_MAX);
    } else if (r.ec != std::errc()) {
        value = 0.0;
    }
    if (value > double(FLT_MAX)) value = double(FLT_MAX);
    if (negative) value = -value;
    return float(value);
}

// ---------------------------------------------------------------------------
// CHashTable

CHashTable::CHashTable() : messages(nullptr), memory(nullptr), slotCount(0), slots(nullptr) {}

CHashTable::~CHashTable() {}

void CHashTable::Init(CMessageManager* messageManager, CMemoryManager* memoryManager, int count) {
    Shutdown();
    messages = messageManager;
    memory = memoryManager;
    if (count < 1) count = 1;
    slots = static_cast<SSlot*>(memory->Allocate(sizeof(SSlot) * size_t(count)));
    slotCount = count;
    for (int i = 0; i < slotCount; ++i) {
        slots[i].free = 1;
        slots[i].key[0] = 0;
        slots[i].value = -1;
    }
}

void CHashTable::Shutdown() {
    if (slots && memory) memory->Free(slots);
    slots = nullptr;
    slotCount = 0;
}

int CHashTable::Hash(const char* key) const {
    if (slotCount <= 0 || !key) return 0;
    char lower[kMaxKey + 1];
    CopyText(lower, key);
    int64_t sum = 0;
    for (int i = 0; i < 32 && lower[i]; ++i) sum += int64_t(int8_t(LowerAscii(lower[i]))) * kHashMultipliers[i];
    int64_t slot = sum % slotCount;
    if (slot < 0) slot += slotCount;   // signed bytes of non-ASCII keys can make the sum negative
    return int(slot);
}

void CHashTable::Insert(const char* key, int32_t value) {
    if (!slots || !key) return;
    const int start = Hash(key);
    int i = start;
    while (!slots[i].free) {
        i = (i + 1) % slotCount;
        if (i == start) {
            messages->Error("Hash Table (size is %d): buffer buffer is overflowed", slotCount);
            return;
        }
    }
    slots[i].free = 0;
    CopyText(slots[i].key, key);
    slots[i].value = value;
}

int32_t CHashTable::Find(const char* key) const {
    if (!slots || !key) return -1;
    const int start = Hash(key);
    int i = start;
    do {
        if (slots[i].free) return -1;
        if (SameTextNoCase(slots[i].key, key)) return slots[i].value;
        i = (i + 1) % slotCount;
    } while (i != start);
    return -1;
}

// ---------------------------------------------------------------------------
// CConfig

CConfig::CConfig()
    : messages(nullptr), memory(nullptr), file{}, filePath{}, count(0), entries(nullptr), values{},
      commandLines{}, commandLineCount(0), appliedLines{}, keptLines{}, keptCount(0),
      fileState(kConfigFileNotLoaded), registrationFinished(false) {}

CConfig::~CConfig() {}

void CConfig::Init(CMessageManager* messageManager, CMemoryManager* memoryManager, const SConfigFileAccess& fileAccess,
                   const char* configFolder, const char* appName) {
    Shutdown();
    messages = messageManager;
    memory = memoryManager;
    file = fileAccess;
    if (!appName) appName = "Zephra Engine";
    if (configFolder && configFolder[0])
        snprintf(filePath, sizeof(filePath), "%s\\%s.ini", configFolder, appName);
    else
        snprintf(filePath, sizeof(filePath), "%s.ini", appName);

    fileState = kConfigFileNotLoaded;
    registrationFinished = false;
    keptCount = 0;
    for (SAppliedLine& line : appliedLines) line.entry = -1;

    index.Init(messages, memory, kIndexSlots);
    entries = static_cast<SConfigCommand*>(memory->Allocate(sizeof(SConfigCommand) * kMaxEntries));
    memset(entries, 0, sizeof(SConfigCommand) * kMaxEntries);
    count = 0;

    SEngineValues& v = values;
    // Puts every writable entry back to its default at the next frame.
    Add("reset_config", kConfigCommand, false, false, nullptr, "");
    // Set while the engine is stopped: only its clock keeps running.
    Add("s_stop_engine", kConfigFlag, true, false, &v.s_stop_engine, "0");
    // Window and full-screen size, a row of the resolution table ("800x600").
    // The name is spelled so on purpose: stored configuration files use it.
    Add("v_resolutin", kConfigText, false, true, v.v_resolutin, "800x600");
    // Colour depth asked for, 16 or 32 bits.
    Add("v_bpp", kConfigInteger, false, true, &v.v_bpp, "32");
    // Full screen rather than a window.
    Add("v_fullscreen", kConfigFlag, false, true, &v.v_fullscreen, "1");
    // Highest display refresh rate in Hz that full screen may pick (60..240).
    Add("v_frequency", kConfigInteger, false, true, &v.v_frequency, "85");
    // Display brightness through the gamma ramp, 0..1.
    Add("v_brightness", kConfigReal, false, true, &v.v_brightness, "0.1");
    // Wait for the display's vertical retrace between frames.
    Add("v_vsync", kConfigFlag, false, true, &v.v_vsync, "1");
    // Applies the v_ variables to the window at the next frame.
    Add("change_video_mode", kConfigCommand, false, false, nullptr, "");
    // Shadows (kept in the file; nothing draws them).
    Add("r_cast_shadows", kConfigFlag, false, true, &v.r_cast_shadows, "1");
    // Draws every model's octree nodes.
    Add("r_show_octree_nodes", kConfigFlag, false, true, &v.r_show_octree_nodes, "0");
    // Draws every model's face edges.
    Add("r_show_faces_edges", kConfigFlag, false, true, &v.r_show_faces_edges, "0");
    // Draws every model's face normals.
    Add("r_show_faces_normals", kConfigFlag, false, true, &v.r_show_faces_normals, "0");
    // Anisotropic texture filtering, 1 up to the driver's maximum.
    Add("r_texture_anisotropy", kConfigReal, false, true, &v.r_texture_anisotropy, "1.0");
    // Mouse movement up and down is turned round.
    Add("c_invert_mouse", kConfigFlag, false, true, &v.c_invert_mouse, "0");
    // Mouse movement is smoothed before it is scaled.
    Add("c_smooth_mouse", kConfigFlag, false, true, &v.c_smooth_mouse, "1");
    // Scale from mouse counts to turning.
    Add("c_mouse_sensitivity", kConfigReal, false, true, &v.c_mouse_sensitivity, "0.01");
    // Takes a screenshot in the format sc_take_screenshot_format names.
    Add("sc_take_screenshot", kConfigCommand, false, false, nullptr, "");
    // Takes a screenshot as ZPIGF.
    Add("sc_take_screenshot_igf", kConfigCommand, false, false, nullptr, "");
    // Takes a screenshot as TGA.
    Add("sc_take_screenshot_tga", kConfigCommand, false, false, nullptr, "");
    // Takes a screenshot as JPEG.
    Add("sc_take_screenshot_jpg", kConfigCommand, false, false, nullptr, "");
    // Format of sc_take_screenshot: 0 ZPIGF, 1 TGA, 2 JPEG.
    Add("sc_take_screenshot_format", kConfigInteger, false, true, &v.sc_take_screenshot_format, "1");
    // Starts recording a movie of the window.
    Add("sc_start_movie_record", kConfigCommand, false, false, nullptr, "");
    // Stops the movie being recorded.
    Add("sc_stop_movie_record", kConfigCommand, false, false, nullptr, "");
    // Factor of the game clock against real time.
    Add("t_engine_speed", kConfigReal, false, false, &v.t_engine_speed, "1.0");
    // Ends the run after the current frame.
    Add("exit", kConfigCommand, false, false, nullptr, "");
    // Frames to run before the engine ends the run by itself; 0 = unlimited.
    Add("t_max_frames", kConfigInteger, false, false, &v.t_max_frames, "0");
    // Fixed frame step in seconds; above 0 it replaces the measured step.
    Add("t_fixed_frame_time", kConfigReal, false, false, &v.t_fixed_frame_time, "0");
    // Seed of the random generator; 0 = seed from the tick count.
    Add("s_random_seed", kConfigInteger, false, false, &v.s_random_seed, "0");
    // Frame-rate cap when the display does not pace frames; 0 = none. 30, as
    // screensavers pace themselves: software rendering at 60 costs too much CPU.
    Add("t_max_fps", kConfigInteger, false, true, &v.t_max_fps, "30");
    // Encoder used for movie recordings.
    Add("sc_movie_codec", kConfigText, false, true, v.sc_movie_codec, "mjpeg");
    // Logs each frame's OpenGL state changes, texture binds, triangles and models.
    Add("r_log_counters", kConfigFlag, false, false, &v.r_log_counters, "0");
    // Under a software renderer, keeps the models marked as the static
    // backdrop in a copy and restores it each frame instead of drawing them.
    Add("r_static_backdrop", kConfigFlag, false, true, &v.r_static_backdrop, "1");
}

void CConfig::Shutdown() {
    if (entries && memory) memory->Free(entries);
    entries = nullptr;
    count = 0;
    index.Shutdown();
}

void CConfig::Add(const char* name, int32_t kind, bool readOnly, bool archived, void* value,
                  const char* defaultValue) {
    if (!entries) return;
    if (count >= kMaxEntries) {
        messages->Error("Failed to create config command");
        return;
    }
    SConfigCommand& entry = entries[count];
    CopyText(entry.name, name);
    entry.kind = kind;
    entry.readOnly = readOnly ? 1 : 0;
    entry.archived = archived ? 1 : 0;
    entry.value = (kind == kConfigCommand) ? nullptr : value;
    CopyText(entry.defaultValue, defaultValue);
    entry.state = (kind == kConfigCommand) ? 1 : 0;
    index.Insert(entry.name, count);
    ++count;
    ApplyDefault(entry);
}

void CConfig::StoreValue(const SConfigCommand& entry, const char* text) {
    if (!entry.value) return;
    switch (entry.kind) {
        case kConfigInteger: *static_cast<int32_t*>(entry.value) = ConfigParseInteger(text); break;
        case kConfigReal: *static_cast<float*>(entry.value) = ConfigParseReal(text); break;
        case kConfigFlag: *static_cast<uint8_t*>(entry.value) = ConfigParseInteger(text) > 0 ? 1 : 0; break;
        case kConfigText: CopyText(static_cast<char*>(entry.value), kMaxText, text); break;
        default: break;
    }
}

void CConfig::ApplyDefault(SConfigCommand& entry) {
    if (entry.kind == kConfigCommand)
        entry.state = 1;
    else
        StoreValue(entry, entry.defaultValue);
}

void CConfig::ResetAll() {
    for (int i = 0; i < count; ++i) {
        if (!entries[i].readOnly) ApplyDefault(entries[i]);
    }
}

void CConfig::Frame() {
    if (!entries) return;
    if (!IsIdle("reset_config")) {
        ClearTrigger("reset_config");
        ResetAll();
        ApplyCommandLines();
    }
}

int CConfig::Find(const char* name) const { return index.Find(name); }

const SConfigCommand* CConfig::GetEntry(int entry) const {
    if (!entries || entry < 0 || entry >= count) return nullptr;
    return &entries[entry];
}

void CConfig::SetState(const char* name, uint8_t state) {
    int i = Find(name);
    if (i >= 0 && i < count) entries[i].state = state;
}

bool CConfig::IsIdle(const char* name) const {
    int i = Find(name);
    if (i < 0 || i >= count) return false;
    return entries[i].state != 0;
}

const char* CConfig::ValueText(const char* name) const { return ValueText(Find(name)); }

const char* CConfig::ValueText(int entry) const {
    static char text[kMaxText];
    text[0] = 0;
    const SConfigCommand* e = GetEntry(entry);
    if (!e || !e->value) return text;
    switch (e->kind) {
        case kConfigInteger: snprintf(text, sizeof(text), "%d", *static_cast<const int32_t*>(e->value)); break;
        case kConfigReal: {
            // "%0.4f" without the locale's decimal point.
            std::to_chars_result r = std::to_chars(text, text + sizeof(text) - 1,
                                                   *static_cast<const float*>(e->value),
                                                   std::chars_format::fixed, 4);
            *(r.ec == std::errc() ? r.ptr : text) = 0;
            break;
        }
        case kConfigFlag: snprintf(text, sizeof(text), "%d", *static_cast<const uint8_t*>(e->value) ? 1 : 0); break;
        case kConfigText: CopyText(text, static_cast<const char*>(e->value)); break;
        default: break;
    }
    return text;
}

void ConfigQuoteText(const char* text, char* out, int size) {
    if (!out || size <= 0) return;
    if (!text) text = "";
    const size_t length = strnlen(text, kMaxText - 1);
    bool quote = length > 0 && text[0] == '\\';
    for (size_t k = 0; k < length && !quote; ++k)
        quote = IsWhite(text[k]) || text[k] == '"' || (k + 1 < length && text[k] == '/' && text[k + 1] == '/') ||
                (k + 1 < length && text[k] == '\\' && text[k + 1] == '\\');
    if (!quote) {
        snprintf(out, size_t(size), "%.*s", int(length), text);
        return;
    }
    // Escapes: \" for a quote; backslashes before a quote or the end doubled.
    char quoted[kMaxQuotedText];
    size_t n = 0;
    quoted[n++] = '"';
    for (size_t k = 0; k <= length; ++k) {
        if (k < length && text[k] != '"' && text[k] != '\\') {
            quoted[n++] = text[k];
            continue;
        }
        size_t run = 0;
        while (k + run < length && text[k + run] == '\\') ++run;
        const bool beforeQuote = k + run == length || text[k + run] == '"';
        for (size_t b = 0; b < (beforeQuote ? 2 * run : run); ++b) quoted[n++] = '\\';
        k += run;
        if (k < length && text[k] == '"') {
            quoted[n++] = '\\';
            quoted[n++] = '"';
        } else if (k < length) {
            quoted[n++] = text[k];
        }
    }
    quoted[n++] = '"';
    quoted[n] = 0;
    CopyText(out, size_t(size), quoted);
}

namespace {

// Reads the quoted value that opens at quote (a '"'): the text up to the
// closing quote, escapes undone, cut to size - 1 characters. Returns the
// character after the closing quote, or null when the value never closes.
const char* ReadQuoted(const char* quote, char* value, int size) {
    int n = 0;
    const char* c = quote + 1;
    while (*c) {
        if (*c == '"') {
            value[n] = 0;
            return c + 1;
        }
        if (*c != '\\') {
            if (n < size - 1) value[n++] = *c;
            ++c;
            continue;
        }
        int run = 0;
        while (c[run] == '\\') ++run;
        const bool beforeQuote = c[run] == '"';
        // Before a quote 2n backslashes are n; one more escapes the quote.
        const int kept = beforeQuote ? run / 2 : run;
        for (int b = 0; b < kept && n < size - 1; ++b) value[n++] = '\\';
        c += run;
        if (beforeQuote && run % 2 == 1) {
            if (n < size - 1) value[n++] = '"';
            ++c;
        }
    }
    value[n] = 0;
    return nullptr;
}

}  // namespace

void ConfigCutComment(char* line) {
    if (!line) return;
    bool quoted = false;
    for (char* c = line; *c; ++c) {
        if (quoted && *c == '\\') {
            if (c[1]) ++c;   // an escaped character (a quote or a backslash) stays inside
        } else if (*c == '"') {
            quoted = !quoted;
        } else if (!quoted && c[0] == '/' && c[1] == '/') {
            *c = 0;
            return;
        }
    }
}

bool CConfig::SplitLine(const char* line, char* name, char* value) {
    name[0] = 0;
    value[0] = 0;
    // 1. Collapse white space: none at the start, one character of each run.
    // Each kept character remembers where it stood in the line, for quoted values.
    if (!line) line = "";
    char text[kMaxConfigLine];
    int from[kMaxConfigLine];
    int n = 0;
    bool lastWhite = true;
    for (int p = 0; line[p] && n < kMaxConfigLine - 1; ++p) {
        bool white = IsWhite(line[p]);
        if (white && lastWhite) continue;
        from[n] = p;
        text[n++] = line[p];
        lastWhite = white;
    }
    text[n] = 0;
    if (n == 0) return false;

    // 2. The name: after any leading backslashes, up to white space or a backslash.
    int i = 0;
    while (text[i] == '\\') ++i;
    int nameLength = 0;
    while (text[i] && !IsWhite(text[i]) && text[i] != '\\') {
        if (nameLength < kMaxText - 1) name[nameLength++] = text[i];
        ++i;
    }
    name[nameLength] = 0;

    // 3. The value: skip separators from the name's end, then up to the next
    // separator; the line's last character belongs to the value unless white.
    while (text[i] && IsSeparator(text, i)) ++i;
    // A value that opens with a double quote and closes with another is taken
    // from the line as it stands, white space included, without the quotes
    // and with its escapes undone.
    if (text[i] == '"' && ReadQuoted(line + from[i], value, kMaxText)) return true;
    int valueLength = 0;
    while (text[i] && !IsSeparator(text, i)) {
        if (valueLength < kMaxText - 1) value[valueLength++] = text[i];
        ++i;
    }
    value[valueLength] = 0;
    return true;
}

int CConfig::ExecuteLine(const char* line, char* foundName, int foundSize) {
    if (foundName && foundSize > 0) foundName[0] = 0;
    char name[kMaxText], value[kMaxText];
    if (!SplitLine(line, name, value)) return kConfigEmptyLine;
    if (foundName && foundSize > 0) CopyText(foundName, size_t(foundSize), name);

    int e = Find(name);
    if (e < 0 || e >= count) return kConfigUnknownName;
    SConfigCommand& entry = entries[e];
    // A command is triggered whatever follows.
    if (entry.kind == kConfigCommand) {
        entry.state = 0;
        return kConfigApplied;
    }
    if (!value[0]) return kConfigMissingValue;
    // Read-only entries keep their value.
    if (entry.readOnly) return kConfigReadOnly;
    StoreValue(entry, value);
    return kConfigApplied;
}

void CConfig::SetCommandLines(const char* const* lines, int lineCount) {
    commandLineCount = 0;
    for (int i = 0; i < lineCount && commandLineCount < kMaxCommandLines; ++i) {
        if (!lines || !lines[i]) continue;
        CopyText(commandLines[commandLineCount], lines[i]);
        appliedLines[commandLineCount].entry = -1;
        ++commandLineCount;
    }
}

void CConfig::ApplyCommandLines() {
    for (int i = 0; i < commandLineCount; ++i) {
        SAppliedLine& record = appliedLines[i];
        record.entry = -1;
        char name[kMaxText], value[kMaxText];
        SplitLine(commandLines[i], name, value);
        const int e = Find(name);
        const SConfigCommand* entry = GetEntry(e);
        const bool variable = entry && entry->kind != kConfigCommand;
        char before[kMaxText];
        if (variable) CopyText(before, ValueText(e));
        if (ExecuteLine(commandLines[i]) != kConfigApplied || !variable) continue;
        // Of several lines setting one variable the last one answers for it,
        // with the value from before the first.
        for (int j = 0; j < i; ++j) {
            if (appliedLines[j].entry != e) continue;
            CopyText(before, appliedLines[j].replaced);
            appliedLines[j].entry = -1;
        }
        record.entry = e;
        CopyText(record.replaced, before);
    }
}

const char* CConfig::SavedText(int entry) const {
    // A variable a command-line line set keeps, in the file, the value the
    // line replaced, whatever its owner made of the line's value since (a
    // clamp, a fallback): the line was for this run only.
    for (int i = 0; i < commandLineCount; ++i)
        if (appliedLines[i].entry == entry) return appliedLines[i].replaced;
    return ValueText(entry);
}

void CConfig::KeepLine(const char* line) {
    if (keptCount >= kMaxKeptLines) return;
    char* kept = keptLines[keptCount];
    CopyText(kept, kMaxText, line);
    size_t length = strlen(kept);
    while (length > 0 && IsWhite(kept[length - 1])) kept[--length] = 0;
    if (length > 0) ++keptCount;
}

bool CConfig::CanSave() const {
    return registrationFinished && (fileState == kConfigFileRead || fileState == kConfigFileMissing);
}

void CConfig::Load() {
    if (!entries) return;
    ResetAll();
    keptCount = 0;
    // What was read stays, the rest keep their defaults. A file that is there
    // but cannot be read must not be replaced at exit.
    if (file.read) fileState = file.read(file.owner, filePath, &CConfig::LoadLine, this);
    ApplyCommandLines();
}

void CConfig::LoadLine(void* config, const char* line) {
    CConfig& self = *static_cast<CConfig*>(config);
    char name[kMaxText];
    if (self.ExecuteLine(line, name, kMaxText) == kConfigUnknownName) self.KeepLine(line);
}

void CConfig::Save() {
    if (!entries || !file.write) return;
    try {
        file.write(file.owner, filePath, &CConfig::SaveLines, this);
    } catch (const SFileErrorExceptionStruct& error) {
        messages->Error("%s", error.message);
        messages->NoticeFailure(1, "the configuration %s cannot be saved (%s).", filePath, error.message);
    }
}

void CConfig::SaveLines(const void* config, ConfigLineFn put, void* out) {
    const CConfig& self = *static_cast<const CConfig*>(config);
    // Each line is cut to what the line reader takes back.
    char line[kMaxConfigLine];
    for (int i = 0; i < self.count; ++i) {
        const SConfigCommand& e = self.entries[i];
        if (!e.archived || e.readOnly || e.kind == kConfigCommand) continue;
        char value[kMaxQuotedText];
        if (e.kind == kConfigText)
            ConfigQuoteText(self.SavedText(i), value, int(sizeof(value)));
        else
            CopyText(value, self.SavedText(i));
        snprintf(line, sizeof(line), "%s %s", e.name, value);
        put(out, line);
    }
    for (int i = 0; i < self.keptCount; ++i) {
        char name[kMaxText], value[kMaxText];
        SplitLine(self.keptLines[i], name, value);
        if (self.Find(name) < 0) put(out, self.keptLines[i]);
    }
}
