// Reading and writing hollin.conf; the format is in hollin_settings.h.
#include "catalogue/hollin_settings.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "catalogue/catalogue_file.h"
#include "catalogue/hollin_paths.h"

// Holds the suite's four settings and moves them between memory and the settings file. Loading
// first sets the defaults, then lays the file's lines over them through HollinParseSettings. That
// function finds each field by name with HollinSettingField and checks site and store with
// HollinIsWebAddress. Saving writes the same name-value lines that the parser reads back.
void HollinDefaultSettings(SHollinSettings* settings) {
    CopyText(settings->site, "https://www.hollin.example");
    CopyText(settings->store, "https://store.hollin.example");
    CopyText(settings->vendor, "1187");
    CopyText(settings->referrer, "hollin");
}

// Returns a pointer into settings itself, so the parser writes straight into the matching field;
// an unknown name gives null and the line is skipped.
char* HollinSettingField(SHollinSettings* settings, const char* name) {
    if (!name) return nullptr;
    if (strcmp(name, "site") == 0) return settings->site;
    if (strcmp(name, "store") == 0) return settings->store;
    if (strcmp(name, "vendor") == 0) return settings->vendor;
    if (strcmp(name, "referrer") == 0) return settings->referrer;
    return nullptr;
}

bool HollinIsWebAddress(const char* address) {
    if (!address) return false;
    if (strncmp(address, "http://", 7) != 0 && strncmp(address, "https://", 8) != 0) return false;
    // Bytes up to and including the space, and the byte 0x7f, are refused; bytes of 0x80 and above
    // pass.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(address); *p; ++p)
        if (*p <= ' ' || *p == 0x7f) return false;
    return true;
}

// The newline is not blank, because it ends a line. Because '\r' counts as blank, lines ending in
// CRLF are trimmed.
static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

int HollinParseSettings(const char* text, int length, SHollinSettings* settings, bool reportRefusals) {
    int refused = 0;
    int i = 0;
    while (i < length) {
        int end = i;
        while (end < length && text[end] != '\n') ++end;
        // One line: [i, end).
        int p = i;
        while (p < end && IsBlank(text[p])) ++p;
        int nameStart = p;
        while (p < end && !IsBlank(text[p])) ++p;
        int nameLength = p - nameStart;
        while (p < end && IsBlank(text[p])) ++p;
        // The value runs to the end of the line with only its trailing blanks removed, so
        // "referrer  my tag \r" gives the value "my tag".
        int valueStart = p;
        int valueEnd = end;
        while (valueEnd > valueStart && IsBlank(text[valueEnd - 1])) --valueEnd;
        int valueLength = valueEnd - valueStart;

        // A length below 16 leaves room for the terminator in name. The '#' test looks at the
        // name's first character, so "#site x" is skipped.
        if (nameLength > 0 && nameLength < 16 && text[nameStart] != '#' && valueLength > 0 &&
            valueLength < kMaxText) {
            char name[16];
            memcpy(name, text + nameStart, size_t(nameLength));
            name[nameLength] = 0;
            char* field = HollinSettingField(settings, name);
            char  value[kMaxText];
            memcpy(value, text + valueStart, size_t(valueLength));
            value[valueLength] = 0;
            bool isBase = field == settings->site || field == settings->store;
            // A refused value leaves the field as it was, either the default or an earlier
            // accepted line; among duplicate lines, the last accepted one wins.
            if (field && isBase && !HollinIsWebAddress(value)) {
                ++refused;
                if (reportRefusals)
                    fprintf(stderr, "hollin.conf: %s refused, not an http:// or https:// address\n", name);
            } else if (field) {
                CopyText(field, kMaxText, value);
            }
        }
        i = end + 1;
    }
    return refused;
}

bool HollinLoadSettings(const char* path, SHollinSettings* settings) {
    HollinDefaultSettings(settings);
    CCatalogueFile file;
    // Defaults are set before the open, so a missing file leaves them in place.
    if (!path || !file.Open(path, CCatalogueFile::kModeRead, false)) return false;
    // A settings file has four short lines; only its first 64 KiB are read.
    static char text[65536];
    int32_t length = file.size < int32_t(sizeof(text)) ? file.size : int32_t(sizeof(text));
    // An empty file reads zero bytes, succeeds, and parses nothing.
    if (!file.Read(text, length)) return false;
    HollinParseSettings(text, length, settings, true);
    return true;
}

bool HollinSaveSettings(const char* path, const SHollinSettings* settings) {
    FILE* out = fopen(path, "wt");
    if (!out) return false;
    // Values are written as stored, without the web-address check.
    fprintf(out, "site %s\nstore %s\nvendor %s\nreferrer %s\n", settings->site, settings->store,
            settings->vendor, settings->referrer);
    // Buffered write errors show up only at fclose, so its result decides success.
    return fclose(out) == 0;
}

bool HollinSettingsPath(char* out, int size) {
    char suite[kMaxText];
    if (!Hollin_GetSuiteFolder(suite, kMaxText)) {
        if (size > 0) out[0] = 0;
        return false;
    }
    return Hollin_JoinPath(out, size, suite, "hollin.conf");
}

void HollinLoadSuiteSettings(SHollinSettings* settings) {
    char path[kMaxText];
    if (HollinSettingsPath(path, kMaxText))
        HollinLoadSettings(path, settings);
    else
        HollinDefaultSettings(settings);
}
