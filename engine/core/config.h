#pragma once
// Configuration variables and commands of the engine.
//
// CConfig owns a table of at most 512 named entries (kMaxEntries) and a
// name index of 2048 hash slots, both allocated from the memory manager at
// Init and released at Shutdown. An entry is a variable (integer, real, flag
// or text) whose value lives in memory that its owner provides, or a command
// that callers trigger by name and its owner polls and makes idle again.
// Values come from the defaults given to Add and from the configuration file
// "<appName>.ini", a text file of "name value" lines read by Load and
// rewritten with every archived variable by Save.
//
// Command-line lines ("name value", SetCommandLines) belong to the
// configuration: they are applied after every Load and after every reset,
// and hold for the run only. Save writes, for a variable they set, the value
// it held before them, even when its owner has changed the line's value
// since (clamped it, fallen back from it).
//
// Nothing of the user's is lost: Save writes again, after the entries, every
// line of the last loaded file that named no entry (kept up to
// kMaxKeptLines), and CanSave tells the engine whether the file may be
// rewritten at all: only after FinishRegistration (every part that adds
// entries has added them) and when the last Load read the file or found none.
// Lines are read and written up to kMaxConfigLine characters, so that a text
// value of 255 characters survives in quotes with its escapes.
//
// Reports: a full entry table is an Error ("Failed to create config command")
// and the entry is not added; a full name index is an Error and the entry
// exists but cannot be found by name; a configuration file that cannot be read
// is silent (defaults stay); a failed save is an Error with the file's message.
// Bad lines are never reported: ExecuteLine only returns a result code.
//
// Numbers are read and written without regard to the process locale, so a
// file written under one locale reads back the same under any other.

#include <cstdint>

#include "engine/base/types.h"

class CMessageManager;
class CMemoryManager;

// Longest configuration line read or written (a longer one is cut): a name,
// a space and a text value of 255 characters, quoted, every character escaped.
constexpr int kMaxConfigLine = 1024;
// Longest file form of a text value (ConfigQuoteText), with its terminator.
constexpr int kMaxQuotedText = 2 * kMaxText + 2;

// Entry kinds (stored as 32-bit codes).
enum EConfigKind : int32_t {
    kConfigInteger = 0,   // int32_t at the owner, "%d"
    kConfigReal    = 1,   // float at the owner, "%0.4f"
    kConfigFlag    = 2,   // one byte (bool) at the owner, 0 or 1; true when the text reads > 0
    kConfigText    = 3,   // char[kMaxText] at the owner, copied whole
    kConfigCommand = 4,   // no value; triggered and made idle by name
};

// Results of CConfig::ExecuteLine.
enum EConfigResult : int {
    kConfigApplied      = 0,
    kConfigReadOnly     = 1,
    kConfigMissingValue = 2,
    kConfigUnknownName  = 3,
    kConfigEmptyLine    = 4,
};

// One entry of the table; the same record serves variables and commands.
struct SConfigCommand {
    char    name[kMaxText];           // look-up ignores letter case
    int32_t kind;                     // EConfigKind
    uint8_t readOnly;                 // no line sets it, no reset touches it
    uint8_t archived;                 // written to the file by Save
    void*   value;                    // the owner's storage; null for commands
    char    defaultValue[kMaxText];   // default as text
    uint8_t state;                    // commands: 1 idle, 0 triggered; variables: 0
};

// Open-addressing table from names (case ignored) to 32-bit values.
class CHashTable {
public:
    static constexpr int kMaxKey = 258;   // longest stored key

    struct SSlot {
        uint8_t free;               // 1 until a key is stored
        char    key[kMaxKey + 1];
        int32_t value;
    };

    CHashTable();
    ~CHashTable();

    // Allocates slotCount free slots.
    void Init(CMessageManager* messages, CMemoryManager* memory, int slotCount);
    // Frees the slots; safe when Init never ran.
    void Shutdown();
    // Stores key and value; a full table reports an Error and stores nothing.
    // Duplicate keys are not detected.
    void Insert(const char* key, int32_t value);
    // The value stored under key (case ignored), or -1.
    int32_t Find(const char* key) const;
    // Slot of key: the weighted sum of its first 32 lower-cased characters,
    // taken as signed bytes, reduced to 0..slotCount-1.
    int Hash(const char* key) const;

    int GetSlotCount() const { return slotCount; }

    CMessageManager* messages;
    CMemoryManager*  memory;
    int32_t          slotCount;
    SSlot*           slots;
};

// Storage of the engine's own variables; other managers read it through the
// engine's configuration accessor (CConfig::GetValues).
struct SEngineValues {
    bool    s_stop_engine;
    char    v_resolutin[kMaxText];
    int32_t v_bpp;
    bool    v_fullscreen;
    int32_t v_frequency;
    float   v_brightness;
    bool    v_vsync;
    bool    r_cast_shadows;
    bool    r_show_octree_nodes;
    bool    r_show_faces_edges;
    bool    r_show_faces_normals;
    float   r_texture_anisotropy;
    bool    c_invert_mouse;
    bool    c_smooth_mouse;
    float   c_mouse_sensitivity;
    int32_t sc_take_screenshot_format;
    float   t_engine_speed;
    int32_t t_max_frames;
    float   t_fixed_frame_time;
    int32_t s_random_seed;
    int32_t t_max_fps;
    char    sc_movie_codec[kMaxText];
    bool    r_log_counters;
    bool    r_static_backdrop;
};

// What the last Load found.
enum EConfigFileState : int32_t {
    kConfigFileNotLoaded  = 0,
    kConfigFileRead       = 1,
    kConfigFileMissing    = 2,   // neither in a pack nor on disk
    kConfigFileUnreadable = 3,   // there, but it could not be read
};

// One line handed on: read from the file, or to be written to it.
using ConfigLineFn = void (*)(void* target, const char* line);

// How the configuration reaches its file. The configuration knows no file
// system: its owner gives it a reader and a writer (the file manager's are
// made by ConfigFileAccess, engine/files/config_file.h). Without them no file
// is read or written.
struct SConfigFileAccess {
    void* owner;   // handed to both
    // Reads path, giving each line to line(target, ...); returns what it found.
    EConfigFileState (*read)(void* owner, const char* path, ConfigLineFn line, void* target);
    // Opens path for writing and calls lines(source, put, out), which writes
    // each line with put(out, ...). A failure throws SFileErrorExceptionStruct.
    void (*write)(void* owner, const char* path, void (*lines)(const void* source, ConfigLineFn put, void* out),
                  const void* source);
};

class CConfig {
public:
    static constexpr int kMaxEntries      = 512;
    static constexpr int kIndexSlots      = 2048;
    static constexpr int kMaxCommandLines = 64;   // further command-line lines are ignored
    static constexpr int kMaxKeptLines    = 64;   // lines naming no entry, kept for Save

    CConfig();
    ~CConfig();

    // Builds the file path ("<folder>\\<appName>.ini", or "<appName>.ini"
    // without a folder), allocates the tables and adds the engine's entries.
    void Init(CMessageManager* messages, CMemoryManager* memory, const SConfigFileAccess& file,
              const char* configFolder, const char* appName);
    // Releases the tables; safe after a failed or missing Init.
    void Shutdown();

    // Adds an entry and applies its default to value. A full table reports
    // "Failed to create config command" and adds nothing.
    void Add(const char* name, int32_t kind, bool readOnly, bool archived, void* value,
             const char* defaultValue);

    // Resets every entry that is not read-only, applies each line of the
    // configuration file, then the command-line lines. A missing or
    // unreadable file ends the load silently (GetFileState tells which).
    void Load();
    // Writes every archived, writable variable in the order of adding (a
    // value that a command-line line replaced as it was before the line),
    // then the kept lines that still name no entry.
    void Save();

    // Copies the command-line lines (at most kMaxCommandLines, each cut to
    // kMaxConfigLine - 1 characters); they are applied from the next Load or
    // reset on.
    void SetCommandLines(const char* const* lines, int lineCount);
    int  GetCommandLineCount() const { return commandLineCount; }
    // Every part that adds entries has added them.
    void FinishRegistration() { registrationFinished = true; }
    // True when rewriting the file loses nothing: registration is finished and
    // the last Load read the file or found none.
    bool CanSave() const;
    EConfigFileState GetFileState() const { return fileState; }

    // Applies one "name value" line. Returns an EConfigResult; when foundName
    // is given it receives the name read from the line (empty for an empty line).
    int ExecuteLine(const char* line, char* foundName = nullptr, int foundSize = 0);

    // Triggers the named command; its owner sees it until ClearTrigger.
    // An unknown name does nothing.
    void Trigger(const char* name) { SetState(name, 0); }
    // Makes the named command idle again (its owner has carried it out).
    void ClearTrigger(const char* name) { SetState(name, 1); }
    // The named entry's state: 1 for an idle command, 0 for a triggered one
    // or an unknown name.
    bool IsIdle(const char* name) const;

    // The value in the text form of its kind, in one buffer shared by every
    // call; empty for a command or an unknown name / entry number.
    const char* ValueText(const char* name) const;
    const char* ValueText(int entry) const;

    // Entry number of name (case ignored), or -1.
    int Find(const char* name) const;

    // Re-applies the default of every entry that is not read-only; commands
    // become idle.
    void ResetAll();
    // Carries out a triggered "reset_config": every default, then the
    // command-line lines again.
    void Frame();

    SEngineValues*       GetValues() { return &values; }
    const SEngineValues* GetValues() const { return &values; }
    int                  GetCount() const { return count; }
    const SConfigCommand* GetEntry(int entry) const;
    const char*          GetFilePath() const { return filePath; }

    // Splits a line as ExecuteLine reads it into its name and value (either may
    // come back empty; each at most kMaxText bytes). False for an empty line.
    static bool SplitLine(const char* line, char* name, char* value);

private:
    // A command-line line as last applied: the variable it set (-1: none or
    // a later line took over) and its value before the lines.
    struct SAppliedLine {
        int32_t entry;
        char    replaced[kMaxText];
    };

    void ApplyDefault(SConfigCommand& entry);
    void SetState(const char* name, uint8_t state);
    void ApplyCommandLines();
    // The text Save writes for entry.
    const char* SavedText(int entry) const;
    void KeepLine(const char* line);
    static void StoreValue(const SConfigCommand& entry, const char* text);
    // Applies one line of the file (Load's reader calls it).
    static void LoadLine(void* config, const char* line);
    // Puts every line that Save writes (Save's writer calls it).
    static void SaveLines(const void* config, ConfigLineFn put, void* out);

    CMessageManager* messages;
    CMemoryManager*  memory;
    SConfigFileAccess file;
    char             filePath[kMaxText];
    int32_t          count;
    SConfigCommand*  entries;
    CHashTable       index;
    SEngineValues    values;

    char             commandLines[kMaxCommandLines][kMaxConfigLine];
    int32_t          commandLineCount;
    SAppliedLine     appliedLines[kMaxCommandLines];
    char             keptLines[kMaxKeptLines][kMaxText];
    int32_t          keptCount;
    EConfigFileState fileState;
    bool             registrationFinished;
};

// The file form of a text value: the text itself, or the text in double
// quotes when the line reader would not take it whole otherwise (it holds
// white space, a double quote, "//" or two backslashes in a row, or begins
// with a backslash).
// Inside the quotes a double quote is written \" and a run of backslashes
// that comes before a double quote (or the closing one) is doubled; every
// other backslash stands for itself, so a quoted value with no double quote
// inside, as older files wrote them, reads as it was written. At most
// kMaxText - 1 characters of text are read; out needs kMaxQuotedText bytes
// for any of them.
void ConfigQuoteText(const char* text, char* out, int size);
// Cuts line at its first "//" that does not lie inside a quoted value.
void ConfigCutComment(char* line);

// Text readers used for configuration values; both ignore the locale.
// Decimal integer: leading white space, optional sign, digits up to the first
// non-digit; 0 when there are none; saturated to the 32-bit range.
int32_t ConfigParseInteger(const char* text);
// Decimal real: optional sign, digits, point, digits, exponent; 0 when there
// is no number; kept within the finite range of float.
float ConfigParseReal(const char* text);
