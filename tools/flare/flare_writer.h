#pragma once
// The lens-flare writer: makes the engine's flare files (ZPLFF, ".lff") for
// content makers. A generator fills an SWriterFlare in code and calls
// FlareWriter_Write; the zflare tool reads the same record from a text list.
//
// Flare file, little-endian, no padding: total size (4), "ZPLFF", version 100
// (4), element count N (4), then N records of 24 bytes: the frame of the flare
// shader's first layer (4, unsigned), red, green, blue, size and position
// (floats). Size is half the side of the element's square in overlay units
// (the window is 4 units wide and 3 high); position places the element on the
// line from the screen's centre (0) through the light (1).
//
// The flare's texture comes from the shader set of the same name ending in
// ".srf" (one shader), which the model writer's shader-set support makes.
//
// Text list: one element per line, six fields separated by blanks:
//
//     # frame  red  green  blue  size  position
//     0        1.0  0.95   0.8   0.40  1.0
//
// '#' starts a comment; blank lines are skipped. FlareWriter_Format writes the
// same form, so a printed flare reads back unchanged.
//
// The writer refuses what the engine could not use (FlareWriter_Check says
// why): a value that is not a finite number, or more elements than a file
// the engine can open may hold. Nothing here uses the engine.

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kFlareFileVersion  = 100;
constexpr uint32_t kFlareHeaderBytes  = 17;    // header (13) and the count (4)
constexpr uint32_t kFlareElementBytes = 24;

struct SWriterFlareElement {
    uint32_t frame = 0;        // frame of the shader's first layer
    float    red = 1.0f;       // colour 0..1 (multiplied by the fade when drawn)
    float    green = 1.0f;
    float    blue = 1.0f;
    float    size = 0.1f;      // half the side of the square, overlay units
    float    position = 1.0f;  // 0 the screen's centre, 1 the light
};

struct SWriterFlare {
    std::vector<SWriterFlareElement> elements;
};

// Empty when the engine can use the flare, else the reason it cannot.
std::string FlareWriter_Check(const SWriterFlare& flare);
// The file's bytes (empty when FlareWriter_Check fails).
std::string FlareWriter_Encode(const SWriterFlare& flare);
// Writes the file at path; false with the reason in *error.
bool        FlareWriter_Write(const SWriterFlare& flare, const std::string& path, std::string* error);

// Reads a text list; false with the line and the reason in *error.
bool        FlareWriter_Parse(const std::string& text, SWriterFlare* flare, std::string* error);
// The text list of a flare, with a comment line naming the fields.
std::string FlareWriter_Format(const SWriterFlare& flare);
