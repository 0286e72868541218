// Configuration variables and commands: the entry table, its name index, the
// line interpreter and the configuration file. The contract is described at
// the top of config.h.

#include "engine/core/config.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file.h"
#include "engine/files/file_manager.h"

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
    : messages(nullptr), memory(nullptr), files(nullptr), filePath{}, count(0), entries(nullptr), values{} {}

CConfig::~CConfig() {}

void CConfig::Init(CMessageManager* messageManager, CMemoryManager* memoryManager, CFileManager* fileManager,
                   const char* configFolder, const char* appName) {
    Shutdown();
    messages = messageManager;
    memory = memoryManager;
    files = fileManager;
    if (!appName) appName = "Zephra Engine";
    if (configFolder && configFolder[0])
        snprintf(filePath, sizeof(filePath), "%s\\%s.ini", configFolder, appName);
    else
        snprintf(filePath, sizeof(filePath), "%s.ini", appName);

    index.Init(messages, memory, kIndexSlots);
    entries = static_cast<SConfigCommand*>(memory->Allocate(sizeof(SConfigCommand) * kMaxEntries));
    memset(entries, 0, sizeof(SConfigCommand) * kMaxEntries);
    count = 0;

    SEngineValues& v = values;
    Add("reset_config", kConfigCommand, false, false, nullptr, "");
    Add("s_stop_engine", kConfigFlag, true, false, &v.s_stop_engine, "0");
    Add("v_resolutin", kConfigText, false, true, v.v_resolutin, "800x600");
    Add("v_bpp", kConfigInteger, false, true, &v.v_bpp, "32");
    Add("v_fullscreen", kConfigFlag, false, true, &v.v_fullscreen, "1");
    Add("v_frequency", kConfigInteger, false, true, &v.v_frequency, "85");
    Add("v_brightness", kConfigReal, false, true, &v.v_brightness, "0.1");
    Add("v_vsync", kConfigFlag, false, true, &v.v_vsync, "1");
    Add("change_video_mode", kConfigCommand, false, false, nullptr, "");
    Add("r_cast_shadows", kConfigFlag, false, true, &v.r_cast_shadows, "1");
    Add("r_show_octree_nodes", kConfigFlag, false, true, &v.r_show_octree_nodes, "0");
    Add("r_show_faces_edges", kConfigFlag, false, true, &v.r_show_faces_edges, "0");
    Add("r_show_faces_normals", kConfigFlag, false, true, &v.r_show_faces_normals, "0");
    Add("r_texture_anisotropy", kConfigReal, false, true, &v.r_texture_anisotropy, "1.0");
    Add("c_invert_mouse", kConfigFlag, false, true, &v.c_invert_mouse, "0");
    Add("c_smooth_mouse", kConfigFlag, false, true, &v.c_smooth_mouse, "1");
    Add("c_mouse_sensitivity", kConfigReal, false, true, &v.c_mouse_sensitivity, "0.01");
    Add("sc_take_screenshot", kConfigCommand, false, false, nullptr, "");
    Add("sc_take_screenshot_igf", kConfigCommand, false, false, nullptr, "");
    Add("sc_take_screenshot_tga", kConfigCommand, false, false, nullptr, "");
    Add("sc_take_screenshot_jpg", kConfigCommand, false, false, nullptr, "");
    Add("sc_take_screenshot_format", kConfigInteger, false, true, &v.sc_take_screenshot_format, "1");
    Add("sc_start_movie_record", kConfigCommand, false, false, nullptr, "");
    Add("sc_stop_movie_record", kConfigCommand, false, false, nullptr, "");
    Add("t_engine_speed", kConfigReal, false, false, &v.t_engine_speed, "1.0");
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
        Trigger("reset_config", 1);
        ResetAll();
    }
}

int CConfig::Find(const char* name) const { return index.Find(name); }

const SConfigCommand* CConfig::GetEntry(int entry) const {
    if (!entries || entry < 0 || entry >= count) return nullptr;
    return &entries[entry];
}

void CConfig::Trigger(const char* name, uint8_t state) {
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

int CConfig::ExecuteLine(const char* line, char* foundName, int foundSize) {
    if (foundName && foundSize > 0) foundName[0] = 0;

    // 1. Collapse white space: none at the start, one character of each run.
    char text[kMaxText];
    int n = 0;
    bool lastWhite = true;
    for (const char* p = line ? line : ""; *p && n < kMaxText - 1; ++p) {
        bool white = IsWhite(*p);
        if (white && lastWhite) continue;
        text[n++] = *p;
        lastWhite = white;
    }
    text[n] = 0;
    if (n == 0) return kConfigEmptyLine;

    // 2. The name: after any leading backslashes, up to white space or a backslash.
    int i = 0;
    while (text[i] == '\\') ++i;
    char name[kMaxText];
    int nameLength = 0;
    while (text[i] && !IsWhite(text[i]) && text[i] != '\\') name[nameLength++] = text[i++];
    name[nameLength] = 0;
    if (foundName && foundSize > 0) CopyText(foundName, size_t(foundSize), name);

    // 3. Look-up.
    int e = Find(name);
    if (e < 0 || e >= count) return kConfigUnknownName;
    SConfigCommand& entry = entries[e];

    // 4. A command is triggered whatever follows.
    if (entry.kind == kConfigCommand) {
        entry.state = 0;
        return kConfigApplied;
    }

    // 5. The value: skip separators from the name's end, then up to the next
    // separator; the line's last character belongs to the value unless white.
    while (text[i] && IsSeparator(text, i)) ++i;
    char value[kMaxText];
    int valueLength = 0;
    while (text[i] && !IsSeparator(text, i)) value[valueLength++] = text[i++];
    value[valueLength] = 0;
    if (valueLength == 0) return kConfigMissingValue;

    // 6. Read-only entries keep their value.
    if (entry.readOnly) return kConfigReadOnly;

    // 7. Store by kind.
    StoreValue(entry, value);
    return kConfigApplied;
}

void CConfig::Load() {
    if (!entries) return;
    ResetAll();
    if (!files) return;
    CFile file;
    try {
        if (!files->Open(&file, filePath, kFileReadText, true)) return;
        while (!file.AtEnd()) {
            int32_t before = file.GetPosition();
            ExecuteLine(file.ReadLine());
            if (file.GetPosition() <= before) break;   // no progress: stop rather than spin
        }
        file.Close();
    } catch (const SFileErrorExceptionStruct&) {
        // A missing or unreadable file: what was read stays, the rest keep their defaults.
    }
}

void CConfig::Save() {
    if (!entries || !files) return;
    CFile file;
    try {
        if (!files->Open(&file, filePath, kFileWriteText, true)) return;
        for (int i = 0; i < count; ++i) {
            const SConfigCommand& e = entries[i];
            if (!e.archived || e.readOnly || e.kind == kConfigCommand) continue;
            file.WriteText("%s %s\n", e.name, ValueText(i));
        }
        file.Close();
    } catch (const SFileErrorExceptionStruct& error) {
        messages->Error("%s", error.message);
    }
}
