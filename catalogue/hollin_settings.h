#pragma once
// The companion programs' settings: "<system>/Hollin/hollin.conf".
//
// Lines of a name and a value separated by white space: "site" (the vendor's
// web-site base address), "store" (the online store's base address), "vendor"
// (the vendor number) and "referrer" (the referrer tag). Lines beginning with
// '#' are comments; unknown names, lines without a value and values of more
// than 255 characters are skipped. A setting without a line (or without the
// file) keeps its built-in default.
//
// "site" and "store" are the bases of every address the companion programs
// open, so they must be web addresses (HollinIsWebAddress): another value is
// refused, the default stays, and when the file is loaded one line on
// standard error names the refused value.

#include "engine/base/types.h"

struct SHollinSettings {
    char site[kMaxText];
    char store[kMaxText];
    char vendor[kMaxText];
    char referrer[kMaxText];
};

// True for an address that begins with "http://" or "https://" and holds no
// control characters or white space.
bool HollinIsWebAddress(const char* address);

// The built-in defaults, under the reserved .example domain.
void HollinDefaultSettings(SHollinSettings* settings);
// Defaults, then the lines of the file at path, refusals reported on standard
// error. False when the file could not be read (the defaults stand).
bool HollinLoadSettings(const char* path, SHollinSettings* settings);
// The same from text already in memory (length bytes, need not be
// terminated), silently; returns how many values were refused.
int HollinParseSettings(const char* text, int length, SHollinSettings* settings,
                        bool reportRefusals = false);
// The value field for a name ("site", "store", "vendor", "referrer"), or null.
char* HollinSettingField(SHollinSettings* settings, const char* name);
// Writes the four lines; false when the file cannot be written.
bool HollinSaveSettings(const char* path, const SHollinSettings* settings);
// "<system>/Hollin/hollin.conf"; false when the folder cannot be found.
bool HollinSettingsPath(char* out, int size);
// The suite's own settings: hollin.conf in the suite's folder, or the
// defaults when that folder cannot be found.
void HollinLoadSuiteSettings(SHollinSettings* settings);
