/*
 * Turns generated content into files and keeps each file's bytes in memory. Init creates the
 * staging folder and starts the message, memory and file services in that order, each taking the
 * ones before it, and Shutdown stops them in reverse. AddImage converts a float picture to bytes,
 * writes it with the engine's image writer, then reads the written file back through AddWritten.
 * AddBytes appends every file to the list with one progress line, timed from the constructor or
 * the last Begin.
 */
#include "content/output.h"

#include <cstdio>

#include "engine/base/types.h"
#include "engine/files/file.h"
#include "engine/files/image.h"
#include "engine/files/image_formats.h"
#include "engine/platform/sys_files.h"

// Each forward or back slash in the engine name becomes the platform separator: folder "stage" and
// name "Data\Textures\sky.jpg" give "stage/Data/Textures/sky.jpg" where the separator is '/'.
std::string DiskPath(const std::string& folder, const std::string& name) {
    const char separator = Sys_PathSeparator();
    std::string path = folder + separator;
    for (char c : name) path += c == '\\' || c == '/' ? separator : c;
    return path;
}

// Reads the whole file in 64 KiB chunks, replacing what the vector held. If opening fails the
// vector is untouched; a read error returns false and leaves the bytes read so far.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes.clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

CContentOutput::CContentOutput() : up(false), started(std::chrono::steady_clock::now()) {}

CContentOutput::~CContentOutput() { Shutdown(); }

bool CContentOutput::Init(const std::string& stagingFolder) {
    staging = stagingFolder;
    if (!Sys_CreateFolder(staging.c_str())) return false;
    messages.Init(staging.c_str(), "content");
    memory.Init(&messages);
    // No packs are read here: the staging folder holds none.
    files.Init(&messages, &memory, staging.c_str());
    CFile::SetBaseFolder(staging.c_str());
    up = true;
    return true;
}

void CContentOutput::Shutdown() {
    // The flag keeps the destructor from stopping the services a second time after an explicit
    // Shutdown.
    if (!up) return;
    files.Shutdown();
    memory.Shutdown();
    messages.Shutdown();
    up = false;
}

bool CContentOutput::HadError() const {
    for (int i = 0; i < messages.GetStoreCount(); ++i) {
        if (messages.GetStoredKind(i) == 2) return true;
    }
    return false;
}

void CContentOutput::Report(const std::string& name, size_t size) {
    // Time since the constructor or the last Begin, so without Begin the times keep adding up.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    printf("  %-40s %9zu bytes %6.2f s\n", name.c_str(), size, seconds);
    fflush(stdout);
}

bool CContentOutput::AddImage(const std::string& textureName, const CPicture& picture, int depth) {
    CImage image;
    image.Create(&messages, &memory, picture.width, picture.height, depth);
    uint8_t* out = image.GetPixels();
    // Depth 8 gives one grey channel taken from red alone, 24 gives RGB and 32 gives RGBA; each
    // value is clamped to 0..1 and rounded, so 0.5 becomes 128.
    const int channels = depth / 8;
    for (int y = 0; y < picture.height; ++y) {
        // The image keeps its bottom row first.
        const int row = picture.height - 1 - y;
        for (int x = 0; x < picture.width; ++x) {
            const SRGBA& c = picture.At(x, y);
            const float values[4] = {c.r, c.g, c.b, c.a};
            uint8_t* p = out + (size_t(row) * size_t(picture.width) + size_t(x)) * size_t(channels);
            if (channels == 1) {
                p[0] = uint8_t(Clamp(c.r, 0.0f, 1.0f) * 255.0f + 0.5f);
                continue;
            }
            for (int k = 0; k < channels; ++k) p[k] = uint8_t(Clamp(values[k], 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    }
    const std::string name = "Data\\Textures\\" + textureName;
    // The JPEG writer opens its file directly, without making its folders.
    files.CreateFolders(name.c_str());
    if (!Image_Write(&messages, &memory, &files, name.c_str(), &image)) {
        fprintf(stderr, "content: cannot write %s (see %s/content.html)\n", name.c_str(), staging.c_str());
        return false;
    }
    // Reading the file back keeps exactly the bytes the writer produced.
    return AddWritten(name);
}

bool CContentOutput::AddBytes(const std::string& name, std::vector<uint8_t> bytes) {
    // The size is taken before the bytes are moved into the list.
    size_t size = bytes.size();
    generated.push_back(SGeneratedFile{name, std::move(bytes)});
    Report(name, size);
    return true;
}

bool CContentOutput::AddWritten(const std::string& name) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(DiskPath(staging, name), bytes)) {
        fprintf(stderr, "content: %s was not written\n", name.c_str());
        return false;
    }
    return AddBytes(name, std::move(bytes));
}
