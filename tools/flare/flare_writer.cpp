/*
 * Turns an SWriterFlare into the engine's binary flare layout, and converts it to and from the
 * text list. FlareWriter_Check gates both FlareWriter_Encode and FlareWriter_Write, so a flare
 * with a non-finite value or too many elements gives empty bytes or false with a reason, never a
 * partial file. FlareWriter_Encode builds the body first (the count and the 24-byte records) so
 * that the leading size field can be set to the 13 header bytes plus the body's length.
 * FlareWriter_Parse and FlareWriter_Format handle only text; FloatText prints each float with
 * enough digits for the parser to read back the same value.
 */
#include "tools/flare/flare_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The engine measures files in 32-bit signed sizes.
constexpr uint64_t kMaxFileBytes = 0x7FFFFFFF;

// Appends the four bytes lowest first, whatever the host's byte order; 100 becomes 64 00 00 00 in
// hex.
void Put32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += char((value >> (8 * i)) & 0xFF);
}

// The shortest of six or nine significant digits that reads back as the same float.
std::string FloatText(float value) {
    char text[32];
    snprintf(text, sizeof(text), "%.6g", double(value));
    // Six significant digits are tried first for readability; nine are enough for any finite float
    // to read back unchanged. 0.1f prints as "0.1", and strtof("0.1") gives 0.1f back, so the
    // short form is kept.
    if (strtof(text, nullptr) != value) snprintf(text, sizeof(text), "%.9g", double(value));
    return text;
}

void PutFloat(std::string& out, float value) {
    uint32_t bits;
    // memcpy takes the float's bit pattern without breaking aliasing rules, so the file holds the
    // value's exact bits.
    memcpy(&bits, &value, 4);
    Put32(out, bits);
}

}  // namespace

std::string FlareWriter_Check(const SWriterFlare& flare) {
    // The sum is done in 64 bits so a huge count cannot wrap. At 17 + 24 per element, at most
    // 89,478,484 elements fit under the limit.
    const uint64_t bytes = kFlareHeaderBytes + uint64_t(flare.elements.size()) * kFlareElementBytes;
    if (bytes > kMaxFileBytes) return "too many elements for one file";
    for (size_t i = 0; i < flare.elements.size(); ++i) {
        const SWriterFlareElement& e = flare.elements[i];
        const float values[] = {e.red, e.green, e.blue, e.size, e.position};
        for (float value : values) {
            // Elements are counted from 1 in the message.
            if (!std::isfinite(value)) return "element " + std::to_string(i + 1) + " holds a value that is not a number";
        }
    }
    return "";
}

std::string FlareWriter_Encode(const SWriterFlare& flare) {
    if (!FlareWriter_Check(flare).empty()) return "";
    std::string body;
    Put32(body, uint32_t(flare.elements.size()));
    for (const SWriterFlareElement& e : flare.elements) {
        Put32(body, e.frame);
        PutFloat(body, e.red);
        PutFloat(body, e.green);
        PutFloat(body, e.blue);
        PutFloat(body, e.size);
        PutFloat(body, e.position);
    }
    std::string out;
    // The size counts the whole file: the size field itself (4), the magic (5), the version (4)
    // and the body. Two elements give a body of 4 + 48 = 52 and a size of 65.
    Put32(out, uint32_t(13 + body.size()));
    out += "ZPLFF";
    Put32(out, kFlareFileVersion);
    return out + body;
}

bool FlareWriter_Write(const SWriterFlare& flare, const std::string& path, std::string* error) {
    std::string why = FlareWriter_Check(flare);
    if (!why.empty()) {
        *error = why;
        return false;
    }
    const std::string bytes = FlareWriter_Encode(flare);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Both the write and the flush are checked, so an error while the buffer is being emptied is
    // still reported.
    if (!out.write(bytes.data(), std::streamsize(bytes.size())) || !out.flush()) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

bool FlareWriter_Parse(const std::string& text, SWriterFlare* flare, std::string* error) {
    flare->elements.clear();
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        // Drops everything from '#' on; when there is no '#', find gives npos and the whole line
        // is kept.
        line = line.substr(0, line.find('#'));
        // Lines with only blanks are skipped but still counted, so error line numbers match the
        // text.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        const char* p = line.c_str();
        char* end = nullptr;
        SWriterFlareElement e;
        // The frame: a whole number that fits the file's 32 bits.
        while (*p == ' ' || *p == '\t') ++p;
        // strtoull would accept a leading '-' and wrap the value. Here end stays null instead, so
        // the check below fails. An overflowing number returns the largest value, which is also
        // above the 32-bit limit.
        const unsigned long long frame = (*p == '-') ? ~0ull : strtoull(p, &end, 10);
        // end == p means no digits were read.
        bool ok = end && end != p && frame <= 0xFFFFFFFFull;
        e.frame = uint32_t(frame);
        // When the frame failed, p may become null, but it is only read again when ok is still
        // true.
        p = end;
        float* fields[] = {&e.red, &e.green, &e.blue, &e.size, &e.position};
        for (float* field : fields) {
            if (!ok) break;
            *field = strtof(p, &end);
            // strtof skips leading blanks itself. The isfinite test rejects "inf", "nan" and
            // values too large for a float.
            ok = end != p && std::isfinite(*field);
            p = end;
        }
        if (ok) {
            while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
            // Trailing blanks and '\r' are allowed, so CRLF files read cleanly; a seventh field or
            // stray text fails.
            ok = *p == 0;
        }
        if (!ok) {
            *error = "line " + std::to_string(number) +
                     ": expected a frame number and five numbers (red green blue size position)";
            return false;
        }
        flare->elements.push_back(e);
    }
    return true;
}

std::string FlareWriter_Format(const SWriterFlare& flare) {
    // The heading line starts with '#', so FlareWriter_Parse skips it when the output is read
    // back.
    std::string out = "# frame red green blue size position\n";
    for (const SWriterFlareElement& e : flare.elements) {
        out += std::to_string(e.frame);
        for (float value : {e.red, e.green, e.blue, e.size, e.position}) out += " " + FloatText(value);
        out += "\n";
    }
    return out;
}
