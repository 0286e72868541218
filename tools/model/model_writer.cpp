// The model writer: model files, shader sets, OBJ frames and the text
// description. See model_writer.h for the formats and the rules.

#include "tools/model/model_writer.h"
#include "engine/base/printf_format.h"

#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/platform/sys_files.h"
#include "engine/platform/sys_paths.h"

namespace {

constexpr uint64_t kMaxFileSize = 0x7FFFFFFF;   // the engine measures files in 32-bit signed sizes
constexpr size_t   kMaxNameLength = 255;        // the engine's texts hold 255 characters

// Appends the value lowest byte first (little-endian), as every field of both formats is stored.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    Put32(out, bits);
}

// Copies exactly five characters and no terminator, matching the five-byte magic in each header.
void PutMagic(std::vector<uint8_t>& out, const char* magic) { out.insert(out.end(), magic, magic + 5); }

// Writes the total size into the first four bytes.
void PatchSize(std::vector<uint8_t>& out) {
    // Must run last, over a buffer that begins with a four-byte placeholder. The model check caps
    // the size at 0x7FFFFFFF, so the cast keeps every bit.
    const uint32_t size = uint32_t(out.size());
    for (int i = 0; i < 4; ++i) out[size_t(i)] = uint8_t(size >> (8 * i));
}

std::string Format(const char* format, ...) ZEPHRA_PRINTF(1, 2);
std::string Format(const char* format, ...) {
    // vsnprintf always terminates the text, so longer messages are cut to 511 characters rather
    // than overflowing.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

bool Finite(const SWriterPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Mirrors ModelWriter_EncodeModel byte for byte. The header is size 4, magic 5, version 4, flags 4
// and four counts of 4 each, which makes 33; animated models add the extra-coordinate count, the
// frame count and the rate for 45. A still model with 1 face, 3 vertices, 1 group and 3
// coordinates takes 33 + 24 + 36 + 8 + 24 = 125 bytes.
uint64_t ModelFileSize(const SWriterModel& model) {
    const uint64_t frames = model.frames.size();
    // With no frames the vertex count is 0, so the size can be computed before the frames are
    // checked.
    const uint64_t vertices = frames ? model.frames[0].size() : 0;
    uint64_t size = model.animated ? 45 : 33;
    size += 24 * uint64_t(model.faces.size()) + 12 * frames * vertices + 8 * uint64_t(model.groups.size()) +
            8 * uint64_t(model.texCoords.size());
    if (model.animated) size += 8 * uint64_t(model.extraCoords.size());
    return size;
}

std::string CheckShader(const SWriterShader& shader, size_t index) {
    if (shader.layers.empty() || shader.layers.size() > 2)
        return Format("shader %zu has %zu layers (one or two are allowed)", index, shader.layers.size());
    for (const SWriterLayer& layer : shader.layers) {
        if (layer.texture.size() > kMaxNameLength)
            return Format("shader %zu: texture name longer than %zu characters", index, kMaxNameLength);
        if (layer.frameCount > kWriterMaxFrames)
            return Format("shader %zu: %u texture frames (at most %u)", index, layer.frameCount, kWriterMaxFrames);
        if (layer.wrap != 0 && layer.wrap != 1) return Format("shader %zu: wrap %d is neither 0 nor 1", index, layer.wrap);
        // kBlendOneMinusSrcColor is the highest code, the last of BlendCode's eleven names, so
        // codes run from 0 to 10.
        if (layer.sourceBlend < 0 || layer.sourceBlend > kBlendOneMinusSrcColor || layer.destinationBlend < 0 ||
            layer.destinationBlend > kBlendOneMinusSrcColor)
            return Format("shader %zu: blend codes run from 0 to 10", index);
    }
    return "";
}

}  // namespace

// ---------------------------------------------------------------------------
// Model file and shader set

std::string ModelWriter_Check(const SWriterModel& model) {
    // This test comes first because the lines below index frames[0].
    if (model.frames.empty()) return "the model has no frame of vertices";
    if (!model.animated && model.frames.size() != 1) return "a still model has exactly one frame";
    // Written as !(x > 0) so that NaN is rejected too, since every comparison with NaN is false.
    if (model.animated && !(model.framesPerSecond > 0.0f && std::isfinite(model.framesPerSecond)))
        return "an animated model needs a positive, finite frames_per_second";
    if (!model.animated && !model.extraCoords.empty()) return "only an animated model carries extra coordinates";
    const size_t vertexCount = model.frames[0].size();
    for (size_t f = 0; f < model.frames.size(); ++f) {
        if (model.frames[f].size() != vertexCount)
            return Format("frame %zu has %zu vertices, frame 0 has %zu", f, model.frames[f].size(), vertexCount);
        for (const SWriterPoint& p : model.frames[f])
            if (!Finite(p)) return Format("frame %zu has a vertex that is not a finite number", f);
    }
    for (size_t i = 0; i < model.faces.size(); ++i) {
        const SWriterFace& face = model.faces[i];
        for (int k = 0; k < 3; ++k) {
            // The indices are unsigned, so only the upper bound needs testing.
            if (face.vertex[k] >= vertexCount)
                return Format("face %zu names vertex %u of %zu", i, face.vertex[k], vertexCount);
            if (face.coord[k] >= model.texCoords.size())
                return Format("face %zu names texture coordinate %u of %zu", i, face.coord[k], model.texCoords.size());
        }
    }
    for (size_t g = 0; g < model.groups.size(); ++g) {
        const SWriterGroup& group = model.groups[g];
        // Adding in 64 bits keeps firstFace + faceCount from wrapping around 32 bits and slipping
        // past the test.
        if (uint64_t(group.firstFace) + group.faceCount > model.faces.size())
            return Format("group %zu runs past the %zu faces", g, model.faces.size());
    }
    if (model.groups.size() > kWriterMaxShaders)
        return Format("%zu groups (the engine holds at most %u shaders)", model.groups.size(), kWriterMaxShaders);
    if (model.shaders.size() != model.groups.size())
        return Format("%zu shaders for %zu groups (one shader per group)", model.shaders.size(), model.groups.size());
    for (size_t s = 0; s < model.shaders.size(); ++s) {
        std::string problem = CheckShader(model.shaders[s], s);
        if (!problem.empty()) return problem;
    }
    // The size test comes last, after the counts it multiplies have been checked.
    if (ModelFileSize(model) > kMaxFileSize) return "the model file would be larger than 2 GiB";
    return "";
}

// Produces warnings that do not stop the write, one per line.
std::string ModelWriter_Notes(const SWriterModel& model) {
    std::string notes;
    bool blendsOtherwise = false;
    // Becomes true if any layer of any shader lacks the blend flag or uses other factors than
    // src_alpha and one_minus_src_alpha.
    for (const SWriterShader& shader : model.shaders)
        for (const SWriterLayer& layer : shader.layers)
            blendsOtherwise |= !(layer.flags & kWriterLayerBlend) || layer.sourceBlend != kBlendSrcAlpha ||
                               layer.destinationBlend != kBlendOneMinusSrcAlpha;
    if (model.shaders.size() == 2 && blendsOtherwise)
        notes += "a shader set of exactly two shaders is drawn with alpha blending "
                 "(src_alpha one_minus_src_alpha) on every layer\n";
    std::vector<uint8_t> covered(model.faces.size(), 0);
    for (const SWriterGroup& group : model.groups)
        for (uint32_t f = 0; f < group.faceCount && group.firstFace + f < covered.size(); ++f)
            covered[group.firstFace + f] = 1;
    size_t loose = 0;
    for (uint8_t c : covered) loose += c ? 0 : 1;
    if (loose) notes += Format("%zu faces belong to no group and are never drawn\n", loose);
    return notes;
}

std::vector<uint8_t> ModelWriter_EncodeModel(const SWriterModel& model) {
    std::vector<uint8_t> out;
    out.reserve(size_t(ModelFileSize(model)));
    // A placeholder for the total size, which PatchSize fills in at the end.
    Put32(out, 0);
    PutMagic(out, "ZPMLF");
    Put32(out, kModelFileVersion);
    Put32(out, model.animated ? kModelAnimated : 0);
    Put32(out, uint32_t(model.faces.size()));
    // Vertex counts come from frame 0; the check requires every other frame to match it.
    Put32(out, uint32_t(model.frames.empty() ? 0 : model.frames[0].size()));
    Put32(out, uint32_t(model.groups.size()));
    Put32(out, uint32_t(model.texCoords.size()));
    // These three fields exist only in animated files and account for the 45-byte header that
    // ModelFileSize reckons.
    if (model.animated) {
        Put32(out, uint32_t(model.extraCoords.size()));
        Put32(out, uint32_t(model.frames.size()));
        PutFloat(out, model.framesPerSecond);
    }
    // Each face takes six words: its three vertex indices, then its three texture-coordinate
    // indices.
    for (const SWriterFace& face : model.faces) {
        for (uint32_t v : face.vertex) Put32(out, v);
        for (uint32_t c : face.coord) Put32(out, c);
    }
    // Frames are written one after another, frame 0 first, each vertex as x, y, z.
    for (const std::vector<SWriterPoint>& frame : model.frames) {
        for (const SWriterPoint& p : frame) {
            PutFloat(out, p.x);
            PutFloat(out, p.y);
            PutFloat(out, p.z);
        }
    }
    for (const SWriterGroup& group : model.groups) {
        Put32(out, group.firstFace);
        Put32(out, group.faceCount);
    }
    for (const SWriterCoord& c : model.texCoords) {
        PutFloat(out, c.u);
        PutFloat(out, c.v);
    }
    // Extra coordinates are written only when their count was written in the header.
    if (model.animated) {
        for (const SWriterCoord& c : model.extraCoords) {
            PutFloat(out, c.u);
            PutFloat(out, c.v);
        }
    }
    PatchSize(out);
    return out;
}

std::vector<uint8_t> ModelWriter_EncodeShaderSet(const std::vector<SWriterShader>& shaders) {
    std::vector<uint8_t> out;
    Put32(out, 0);
    PutMagic(out, "ZPSRF");
    Put32(out, kShaderSetVersion);
    Put32(out, uint32_t(shaders.size()));
    for (const SWriterShader& shader : shaders) {
        Put32(out, uint32_t(shader.layers.size()));
        // Every shader takes two layer records whatever its layer count, so all records in the set
        // have the same layout.
        for (size_t i = 0; i < 2; ++i) {
            // The second record of a one-layer shader is written but never used.
            const SWriterLayer layer = i < shader.layers.size() ? shader.layers[i] : SWriterLayer{};
            // The name is clipped to 255 characters so its length fits the single length byte,
            // which precedes the name bytes with no terminator.
            const size_t length = layer.texture.size() < kMaxNameLength ? layer.texture.size() : kMaxNameLength;
            Put32(out, layer.flags);
            out.push_back(uint8_t(length));
            out.insert(out.end(), layer.texture.begin(), layer.texture.begin() + std::ptrdiff_t(length));
            Put32(out, layer.frameCount);
            Put32(out, layer.frameDuration);
            Put32(out, uint32_t(layer.wrap));
            Put32(out, uint32_t(layer.environment));
            Put32(out, uint32_t(layer.sourceBlend));
            Put32(out, uint32_t(layer.destinationBlend));
        }
    }
    PatchSize(out);
    return out;
}

std::string ModelWriter_ShaderSetPath(const std::string& modelPath) {
    std::string path = modelPath;
    // Replaces the last three characters with "srf": "ship.mdl" becomes "ship.srf". A path shorter
    // than three characters becomes just "srf".
    const size_t keep = path.size() >= 3 ? path.size() - 3 : 0;
    return path.substr(0, keep) + "srf";
}

namespace {

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    // fclose's result is checked as well as fwrite's, since buffered data may only fail to reach
    // the file when it is closed.
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        *error = Format("cannot write %s: %s", path.c_str(), strerror(errno));
        return false;
    }
    const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (fclose(f) != 0 || !written) {
        *error = Format("cannot write %s", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool ModelWriter_Write(const SWriterModel& model, const std::string& modelPath, std::string* error) {
    std::string ignored;
    // A null error is allowed; the reason is then written to a local and dropped.
    if (!error) error = &ignored;
    *error = ModelWriter_Check(model);
    if (!error->empty()) return false;
    const std::string shaderPath = ModelWriter_ShaderSetPath(modelPath);
    // A model path already ending in "srf" would make both files the same path, and the shader set
    // would overwrite the model.
    if (shaderPath == modelPath) {
        *error = "the model file's name must not end in \"srf\"";
        return false;
    }
    // The && means the shader set is written only after the model file succeeds. When the shader
    // set fails, the model file is left in place.
    return WriteBytes(modelPath, ModelWriter_EncodeModel(model), error) &&
           WriteBytes(shaderPath, ModelWriter_EncodeShaderSet(model.shaders), error);
}

// ---------------------------------------------------------------------------
// OBJ

namespace {

// Splits a line into blank-separated words; a word in double quotes may hold blanks.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        std::string word;
        // A quoted word runs to the next quote, or to the end of the line when none follows. The
        // character after the closing quote is skipped, so in "a b"c the words are a b and c.
        if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) end = line.size();
            word = line.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

bool ParseFloat(const std::string& word, float* value) {
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const float v = strtof(word.c_str(), &end);
    // The whole word must be a number: "1.5x" fails. Range limits are left to the callers.
    if (*end != 0) return false;
    *value = v;
    return true;
}

bool ParseInt(const std::string& word, long* value) {
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = strtol(word.c_str(), &end, 10);
    // Rejects trailing characters and values that do not fit a long.
    if (*end != 0 || errno == ERANGE) return false;
    *value = v;
    return true;
}

// An OBJ index (1-based, or negative from the end) to a 0-based one below count.
bool ObjIndex(const std::string& word, size_t count, uint32_t* index) {
    long value;
    if (!ParseInt(word, &value) || value == 0) return false;
    // With count 5: "2" gives 1, "-1" gives 4, "6" gives 5 and "-6" gives -1, and the last two are
    // rejected below. count is what has been defined so far, so an index may only name earlier
    // lines.
    const long resolved = value > 0 ? value - 1 : long(count) + value;
    if (resolved < 0 || size_t(resolved) >= count) return false;
    *index = uint32_t(resolved);
    return true;
}

// A line's words without its comment, with its number from 1.
struct SStatement {
    int                      line;
    std::vector<std::string> words;
};

// The lines of text that hold anything but a comment ('#' to the end of the line).
std::vector<SStatement> Statements(const std::string& text) {
    std::vector<SStatement> statements;
    size_t start = 0;
    // Using <= reads a last line that has no newline. A text ending in a newline yields one extra
    // empty line, which makes no statement. Line numbers count every line.
    for (int number = 1; start <= text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        const size_t hash = line.find('#');
        // A '#' anywhere, even inside quotes, ends the line.
        if (hash != std::string::npos) line.resize(hash);
        std::vector<std::string> words = Words(line);
        // Only lines with words are kept, so callers can always read words[0].
        if (!words.empty()) statements.push_back(SStatement{number, words});
        start = end + 1;
    }
    return statements;
}

}  // namespace

bool ModelWriter_ParseObj(const std::string& text, SWriterObj* obj, std::string* error) {
    *obj = SWriterObj{};
    std::string material;
    // Corners without a texture coordinate are marked and get the shared one once the file is read.
    constexpr uint32_t kNoCoord = uint32_t(-1);
    bool sharedCoordNeeded = false;
    for (const SStatement& statement : Statements(text)) {
        const std::vector<std::string>& w = statement.words;
        const int lineNumber = statement.line;
        if (w[0] == "v") {
            SWriterPoint p;
            if (w.size() < 4 || !ParseFloat(w[1], &p.x) || !ParseFloat(w[2], &p.y) || !ParseFloat(w[3], &p.z)) {
                *error = Format("line %d: a vertex needs three numbers", lineNumber);
                return false;
            }
            obj->positions.push_back(p);
        } else if (w[0] == "vt") {
            SWriterCoord c{0.0f, 0.0f};
            // A coordinate with one number keeps v at 0; words after the first two numbers are
            // ignored, as are words after a vertex's third number.
            if (w.size() < 2 || !ParseFloat(w[1], &c.u) || (w.size() > 2 && !ParseFloat(w[2], &c.v))) {
                *error = Format("line %d: a texture coordinate needs one or two numbers", lineNumber);
                return false;
            }
            obj->texCoords.push_back(c);
        } else if (w[0] == "usemtl") {
            // A bare "usemtl" clears the material, so the following faces carry an empty name.
            material = w.size() > 1 ? w[1] : "";
        } else if (w[0] == "f") {
            if (w.size() < 4) {
                *error = Format("line %d: a face needs at least three corners", lineNumber);
                return false;
            }
            std::vector<uint32_t> vertices, coords;
            std::vector<bool> hasCoord;
            for (size_t k = 1; k < w.size(); ++k) {
                const std::string& corner = w[k];
                const size_t slash = corner.find('/');
                const std::string vertexWord = corner.substr(0, slash);
                std::string coordWord;
                if (slash != std::string::npos) {
                    const size_t second = corner.find('/', slash + 1);
                    // Handles "v", "v/t", "v//n" and "v/t/n": the coordinate is the text between
                    // the first and second slash, and normals are dropped. In "3//2" it is empty,
                    // so the corner has no coordinate.
                    coordWord = corner.substr(slash + 1, second == std::string::npos ? std::string::npos
                                                                                      : second - slash - 1);
                }
                uint32_t v = 0, c = 0;
                if (!ObjIndex(vertexWord, obj->positions.size(), &v)) {
                    *error = Format("line %d: corner \"%s\" names no defined vertex", lineNumber, corner.c_str());
                    return false;
                }
                // When the corner has no coordinate, c stays 0 and is replaced by kNoCoord below.
                if (!coordWord.empty() && !ObjIndex(coordWord, obj->texCoords.size(), &c)) {
                    *error = Format("line %d: corner \"%s\" names no defined texture coordinate", lineNumber,
                                    corner.c_str());
                    return false;
                }
                vertices.push_back(v);
                coords.push_back(c);
                hasCoord.push_back(!coordWord.empty());
            }
            for (size_t k = 0; k < hasCoord.size(); ++k) {
                if (hasCoord[k]) continue;
                sharedCoordNeeded = true;
                coords[k] = kNoCoord;
            }
            // Fans the polygon from its first corner: corners a b c d give faces (a, b, c) and (a,
            // c, d), so n corners make n − 2 faces, all with the current material.
            for (size_t k = 1; k + 1 < vertices.size(); ++k) {
                SWriterFace face{{vertices[0], vertices[k], vertices[k + 1]}, {coords[0], coords[k], coords[k + 1]}};
                obj->faces.push_back(face);
                obj->faceMaterials.push_back(material);
            }
        }
        // Normals, objects, groups, smoothing groups, material libraries, lines and points are ignored.
    }
    if (sharedCoordNeeded) {
        // The shared (0, 0) coordinate is appended after all read ones, so their indices are
        // unchanged, and it is added once however many corners need it.
        const uint32_t shared = uint32_t(obj->texCoords.size());
        obj->texCoords.push_back(SWriterCoord{0.0f, 0.0f});
        for (SWriterFace& face : obj->faces)
            for (uint32_t& c : face.coord)
                if (c == kNoCoord) c = shared;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The text description

namespace {

bool ReadText(const std::string& path, std::string* text) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    // The text is cleared only once the file has opened, and it is then filled in 64 KiB chunks;
    // any read error makes the result false.
    text->clear();
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), f)) > 0) text->append(chunk, got);
    const bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool BlendCode(const std::string& word, int32_t* code) {
    static const char* const kNames[] = {
        "zero",      "one",           "dst_color", "one_minus_dst_color", "src_alpha", "one_minus_src_alpha",
        "dst_alpha", "one_minus_dst_alpha", "src_alpha_saturate", "src_color", "one_minus_src_color",
    };
    // A name's code is its position in the table, so "src_alpha" gives 4. Numbers from 0 to 10 are
    // accepted as well.
    for (int32_t i = 0; i < int32_t(sizeof(kNames) / sizeof(kNames[0])); ++i) {
        if (word == kNames[i]) {
            *code = i;
            return true;
        }
    }
    long value;
    if (!ParseInt(word, &value) || value < 0 || value > kBlendOneMinusSrcColor) return false;
    *code = int32_t(value);
    return true;
}

// A layer's texture and options from words[first...].
bool ParseLayer(const std::vector<std::string>& w, size_t first, SWriterLayer* layer, std::string* problem) {
    if (first >= w.size()) {
        *problem = "a texture name is missing";
        return false;
    }
    layer->texture = w[first];
    // Forward slashes in the texture name are stored as backslashes.
    for (char& c : layer->texture)
        if (c == '/') c = '\\';
    for (size_t i = first + 1; i < w.size(); ++i) {
        const std::string& option = w[i];
        const bool hasValue = i + 1 < w.size();
        // Options may come in any order. "wrap" followed by anything but clamp or repeat falls
        // through to the unknown-option error.
        if (option == "wrap" && hasValue && (w[i + 1] == "clamp" || w[i + 1] == "repeat")) {
            layer->wrap = w[++i] == "repeat" ? 1 : 0;
        } else if (option == "blend" && i + 2 < w.size()) {
            // "blend" takes the next two words as the source and destination factors and also sets
            // the blend flag.
            if (!BlendCode(w[i + 1], &layer->sourceBlend) || !BlendCode(w[i + 2], &layer->destinationBlend)) {
                *problem = "unknown blend factor \"" + w[i + 1] + "\" or \"" + w[i + 2] + "\"";
                return false;
            }
            layer->flags |= kWriterLayerBlend;
            i += 2;
        } else if (option == "mipmaps") {
            layer->flags |= kWriterLayerMipmaps;
        } else if (option == "bits" && hasValue && (w[i + 1] == "8" || w[i + 1] == "24" || w[i + 1] == "32")) {
            layer->flags |= w[i + 1] == "8" ? kWriterLayerTo8 : w[i + 1] == "24" ? kWriterLayerTo24 : kWriterLayerTo32;
            ++i;
        } else if (option == "series" && i + 2 < w.size()) {
            long frames, duration;
            // The duration must fit 31 bits because it is stored in a 32-bit field that the writer
            // casts from long.
            if (!ParseInt(w[i + 1], &frames) || !ParseInt(w[i + 2], &duration) || frames < 1 ||
                frames > long(kWriterMaxFrames) || duration < 0 || duration > 0x7FFFFFFF) {
                *problem = "series needs a frame count from 1 to 64 and a duration in milliseconds";
                return false;
            }
            layer->frameCount = uint32_t(frames);
            layer->frameDuration = uint32_t(duration);
            i += 2;
        } else if (option == "keep_environment") {
            layer->environment = 1;
        } else {
            *problem = "unknown or incomplete option \"" + option + "\"";
            return false;
        }
    }
    return true;
}

}  // namespace

bool ModelWriter_ParseDescription(const std::string& text, const std::string& folder, SWriterModel* model,
                                  std::string* error) {
    *model = SWriterModel{};
    std::vector<std::string> frameFiles;
    std::vector<std::string> materials;
    bool rateGiven = false, animatedGiven = false;
    for (const SStatement& statement : Statements(text)) {
        const std::vector<std::string>& w = statement.words;
        const int lineNumber = statement.line;
        std::string problem;
        // A known keyword with the wrong number of words falls through to the unknown-statement
        // error.
        if (w[0] == "frame" && w.size() == 2) {
            frameFiles.push_back(w[1]);
        } else if (w[0] == "frames_per_second" && w.size() == 2) {
            if (!ParseFloat(w[1], &model->framesPerSecond) || !(model->framesPerSecond > 0.0f) ||
                !std::isfinite(model->framesPerSecond))
                problem = "frames_per_second needs a positive number";
            rateGiven = true;
        } else if (w[0] == "animated" && w.size() == 1) {
            animatedGiven = true;
        } else if (w[0] == "shader" && w.size() >= 3) {
            SWriterShader shader;
            shader.layers.emplace_back();
            // The shader's name becomes the material it serves, and its position in the list
            // becomes its group's number.
            if (ParseLayer(w, 2, &shader.layers[0], &problem)) {
                for (const std::string& known : materials)
                    if (known == w[1]) problem = "shader \"" + w[1] + "\" is named twice";
                materials.push_back(w[1]);
                model->shaders.push_back(shader);
            }
        } else if (w[0] == "layer" && w.size() >= 2) {
            // A layer line attaches to the most recent shader while that shader still has only one
            // layer, so each shader gets at most two layers.
            if (model->shaders.empty() || model->shaders.back().layers.size() != 1) {
                problem = "a layer line follows a shader line, once";
            } else {
                SWriterLayer layer;
                if (ParseLayer(w, 1, &layer, &problem)) model->shaders.back().layers.push_back(layer);
            }
        } else {
            problem = "unknown or incomplete statement \"" + w[0] + "\"";
        }
        if (!problem.empty()) {
            *error = Format("line %d: %s", lineNumber, problem.c_str());
            return false;
        }
    }
    if (frameFiles.empty()) {
        *error = "no frame: name at least one OBJ file with \"frame\"";
        return false;
    }
    if (model->shaders.empty()) {
        *error = "no shader: name at least one with \"shader\"";
        return false;
    }
    // Any of the three makes the model animated; a single frame together with frames_per_second
    // gives a one-frame animated model.
    model->animated = rateGiven || animatedGiven || frameFiles.size() > 1;
    if (model->animated && !rateGiven) {
        *error = "an animated model needs frames_per_second";
        return false;
    }

    SWriterObj first;
    for (size_t f = 0; f < frameFiles.size(); ++f) {
        // Relative frame paths are taken from the description's folder; with no folder they stay
        // as written.
        const std::string path = Sys_IsAbsolutePath(frameFiles[f].c_str()) || folder.empty()
                                     ? frameFiles[f]
                                     : folder + Sys_PathSeparator() + frameFiles[f];
        std::string text2;
        if (!ReadText(path, &text2)) {
            *error = Format("cannot read %s", path.c_str());
            return false;
        }
        SWriterObj obj;
        std::string problem;
        if (!ModelWriter_ParseObj(text2, &obj, &problem)) {
            *error = path + ": " + problem;
            return false;
        }
        if (f == 0) {
            first = obj;
        } else {
            // Later frames must match the first in vertex count, face count and each face's vertex
            // indices. Only their positions are kept; coordinates and materials come from the
            // first frame.
            bool same = obj.positions.size() == first.positions.size() && obj.faces.size() == first.faces.size();
            for (size_t i = 0; same && i < obj.faces.size(); ++i)
                same = memcmp(obj.faces[i].vertex, first.faces[i].vertex, sizeof(obj.faces[i].vertex)) == 0;
            if (!same) {
                *error = path + ": its vertices and faces differ from those of the first frame";
                return false;
            }
        }
        model->frames.push_back(obj.positions);
    }

    // Faces sorted into one group per shader, in shader order; OBJ order inside a group.
    std::vector<size_t> faceShader(first.faces.size(), 0);
    for (size_t i = 0; i < first.faces.size(); ++i) {
        const std::string& name = first.faceMaterials[i];
        // A face with no material keeps shader 0 and so joins the first group.
        if (name.empty()) continue;
        size_t s = 0;
        while (s < materials.size() && materials[s] != name) ++s;
        if (s == materials.size()) {
            *error = "material \"" + name + "\" of " + frameFiles[0] + " has no shader line";
            return false;
        }
        faceShader[i] = s;
    }
    model->texCoords = first.texCoords;
    for (size_t s = 0; s < materials.size(); ++s) {
        // Each group starts where the faces placed so far end, so groups are contiguous. With
        // materials a, b and faces [b, a, b], the faces become [a, b, b] with groups {0, 1} and
        // {1, 2}. A shader that no face uses still gets an empty group, keeping one group per
        // shader.
        SWriterGroup group{uint32_t(model->faces.size()), 0};
        for (size_t i = 0; i < first.faces.size(); ++i) {
            if (faceShader[i] != s) continue;
            model->faces.push_back(first.faces[i]);
            ++group.faceCount;
        }
        model->groups.push_back(group);
    }
    *error = ModelWriter_Check(*model);
    return error->empty();
}

bool ModelWriter_ReadDescription(const std::string& path, SWriterModel* model, std::string* error) {
    std::string text;
    if (!ReadText(path, &text)) {
        *error = Format("cannot read %s", path.c_str());
        return false;
    }
    // Where '/' is the separator only it splits the path; elsewhere either slash does. A path with
    // no separator gives an empty folder.
    const size_t slash = path.find_last_of(Sys_PathSeparator() == '/' ? "/" : "/\\");
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
    return ModelWriter_ParseDescription(text, folder, model, error);
}
