// CTextureManager: shader sets, shared textures, frame animation and the
// OpenGL texture state. See texture_manager.h for the contract.
//
// A shader set is checked as it is read: a count that the file cannot hold
// (every record takes at least 62 bytes) and a name that runs past the end
// make it malformed, which gives default shaders and an error, never a read
// past the file or a huge allocation. A frame count above 64 is held at 64
// before the fixed adjustments, which may set their own counts.
//
// Upload: each side becomes its nearest power of two (a tie goes up), the
// driver's maximum where that is not below it; the image is resized
// bilinearly to that size. With mipmaps, the driver builds the levels when it
// can (GL_GENERATE_MIPMAP); otherwise the levels are halved here down to 1x1.

#include "engine/files/texture_manager.h"

#include "engine/render/opengl_api.h"

#include <cstdio>
#include <cstring>

#include "engine/core/config.h"
#include "engine/core/math.h"
#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/core/timer.h"
#include "engine/files/file.h"
#include "engine/files/file_manager.h"
#include "engine/files/image.h"
#include "engine/files/image_formats.h"
#include "engine/render/opengl_subsystem.h"

namespace {

// A layer on disk takes at least 4 bytes of flags, 1 length byte and six 4-byte fields: 4 + 1 + 24
// = 29 bytes when its name is empty.
constexpr int kMinLayerBytes   = 4 + 1 + 6 * 4;
// A record is a 4-byte layer count followed by two layers as ReadShaderSet reads them, so 4 + 2 *
// 29 = 62 bytes. A set that claims 1000 records needs 62000 bytes left after the count.
constexpr int kMinRecordBytes  = 4 + 2 * kMinLayerBytes;

// Indexed by the blend codes stored in shader files. Code 4 is GL_SRC_ALPHA, 5
// GL_ONE_MINUS_SRC_ALPHA, 9 GL_SRC_COLOR and 10 GL_ONE_MINUS_SRC_COLOR, the pairs AdjustLayer
// writes.
const GLenum kBlendFactors[] = {
    GL_ZERO,      GL_ONE,                 GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
    GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
    GL_SRC_ALPHA_SATURATE, GL_SRC_COLOR,  GL_ONE_MINUS_SRC_COLOR,
};

// Codes outside the table have no meaning of their own; they blend as GL_ONE.
GLenum BlendFactor(int32_t code) {
    // The table has 11 entries, so codes 0 to 10 map through it, while -1 or 11 give GL_ONE.
    return code >= 0 && code < int32_t(sizeof(kBlendFactors) / sizeof(kBlendFactors[0])) ? kBlendFactors[code] : GL_ONE;
}

// Format errors are thrown as the same structure the file layer throws. ReadShaderSet's single
// catch therefore handles a bad count exactly like a failed read, and snprintf cuts a long name to
// fit the message buffer.
[[noreturn]] void ThrowFormatError(const char* name) {
    SFileErrorExceptionStruct error;
    snprintf(error.message, sizeof(error.message), "Incorrect %s file format", name);
    throw error;
}

bool NameIs(const char* name, const char* fixed) { return SameTextNoCase(name, fixed); }

// The fixed corrections some shipped shader sets need, applied to each layer as it is read.
void AdjustLayer(SShaderLayer& layer, int32_t shaderCount) {
    // Layers whose texture name matches one of these get kLayerBlend with codes 4 and 5, which is
    // ordinary alpha blending.
    static const char* const kAlphaBlended[] = {"\\leaf.tga", "\\le1.tga", "\\le2.tga", "\\le3.tga",
                                                "\\Object05LightingMap.tga", "\\Rectangle03CompleteMap.tga"};
    for (const char* name : kAlphaBlended) {
        if (NameIs(layer.textureName, name)) {
            layer.flags |= kLayerBlend;
            layer.sourceBlend = 4;
            layer.destinationBlend = 5;
        }
    }
    // shaderCount is the record count of the whole set, not of this shader. Every layer of a set
    // holding exactly two shaders is alpha blended, whatever its name.
    if (shaderCount == 2) {
        layer.flags |= kLayerBlend;
        layer.sourceBlend = 4;
        layer.destinationBlend = 5;
    }
    // The two flame series get fixed counts and durations in milliseconds, 15 frames of 50 ms or
    // 59 of 60 ms. They also repeat (wrap 1) and blend with codes 9 and 10, GL_SRC_COLOR and
    // GL_ONE_MINUS_SRC_COLOR. These values are set after ReadLayer's clamp to kMaxFrames and stay
    // below it.
    if (NameIs(layer.textureName, "Fire\\flame00.jpg") || NameIs(layer.textureName, "Fire\\flameB00.jpg")) {
        const bool small = NameIs(layer.textureName, "Fire\\flame00.jpg");
        layer.frameCount = small ? 15 : 59;
        layer.frameDuration = small ? 50 : 60;
        layer.wrap = 1;
        layer.flags |= kLayerBlend;
        layer.sourceBlend = 9;
        layer.destinationBlend = 10;
    }
    // wrap 1 is the value BindLayer turns into GL_REPEAT; any other value clamps.
    if (NameIs(layer.textureName, "\\ASHSEN_2.jpg") || NameIs(layer.textureName, "\\TREEBARK2.JPG")) layer.wrap = 1;
}

// Fields are read in their file order, and the name is a length byte followed by that many bytes
// with no terminator on disk.
void ReadLayer(CFile& file, SShaderLayer& layer) {
    file.ReadValue(layer.flags);
    uint8_t length = 0;
    file.Read(&length, 1);
    // The record is a fresh local, so clearing the whole name buffer is what terminates a name
    // after its length bytes.
    memset(layer.textureName, 0, sizeof(layer.textureName));
    file.Read(layer.textureName, length);   // at most 255 bytes: the terminator stays
    file.ReadValue(layer.frameCount);
    file.ReadValue(layer.frameDuration);
    file.ReadValue(layer.wrap);
    file.ReadValue(layer.environment);
    file.ReadValue(layer.sourceBlend);
    file.ReadValue(layer.destinationBlend);
    // A longer series than the manager holds keeps its first 64 frames.
    if (layer.frameCount > uint32_t(CTextureManager::kMaxFrames)) layer.frameCount = CTextureManager::kMaxFrames;
}

// Frame count of a layer as the manager uses it: 0 counts as 1, at most 64.
int32_t FrameCount(const SShaderLayer& layer) {
    // Both the upload and the animation go through this. A stored 0 yields one frame, and a stored
    // 100 yields kMaxFrames.
    if (layer.frameCount == 0) return 1;
    return layer.frameCount > uint32_t(CTextureManager::kMaxFrames) ? CTextureManager::kMaxFrames
                                                                     : int32_t(layer.frameCount);
}

// layerCount comes straight from the file or the caller. Capping it keeps every loop over layers
// inside the fixed layers array: a count of 7 still visits only kMaxLayers layers.
int32_t UsedLayers(const SShader& shader) {
    return shader.layerCount < uint32_t(CTextureManager::kMaxLayers) ? int32_t(shader.layerCount)
                                                                      : CTextureManager::kMaxLayers;
}

// Name of frame k of a series of count frames named after frame 0: one digit
// before the four-character extension for up to 10 frames, two above.
void FrameName(char* out, const char* name, int32_t count, int32_t k) {
    // A single frame uses the name unchanged. For "Fire\flame00.jpg" (16 characters) with 15
    // frames, 6 characters are cut, leaving "Fire\flame". Frame 3 is then "Fire\flame03.jpg". With
    // 10 frames only 5 are cut, giving "Fire\flame0" plus "3", the same name. A name shorter than
    // the cut keeps no prefix.
    if (count == 1) {
        CopyText(out, kMaxText, name);
        return;
    }
    const int length = int(strlen(name));
    const int cut = count <= 10 ? 5 : 6;
    const int prefixLength = length > cut ? length - cut : 0;
    const char* suffix = name + (length > 4 ? length - 4 : 0);
    // %.1d prints at least one digit and %.2d pads to two, so frames 0 to 63 each fit their
    // pattern.
    snprintf(out, kMaxText, count <= 10 ? "%.*s%.1d%s" : "%.*s%.2d%s", prefixLength, name, int(k), suffix);
}

}  // namespace

// ---------------------------------------------------------------- CTexture

void CTexture::Create(CMessageManager* messageManager, CMemoryManager* memoryManager, COpenGLSubsystem* openGL,
                      CImage& image, bool mipmaps, bool driverMipmaps) {
    // Any OpenGL texture this slot held is released first. The slot is then marked used even if no
    // OpenGL texture follows.
    Delete();
    messages = messageManager;
    memory = memoryManager;
    opengl = openGL;
    free = 0;
    // After Delete, glName is 0, so a slot made without OpenGL is used but binds nothing.
    if (!opengl) return;   // no OpenGL: the slot holds no texture
    GLuint name = 0;
    glGenTextures(1, &name);
    glName = name;
    // Binding through the state cache before setting parameters makes the glTexParameteri calls
    // below apply to this new texture.
    opengl->GetState()->BindTexture(name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // An image without size or pixels leaves the texture generated and filtered but with no
    // storage.
    if (image.GetWidth() < 1 || image.GetHeight() < 1 || !image.GetPixels()) return;

    // For example, a 300 x 400 image becomes 256 x 512, since 400 is nearer 512. With a driver
    // maximum of 2048, a 4096-wide image stops at 2048. A maximum of 0 or below imposes no cap.
    const int maxSize = opengl->GetMaxTextureSize();
    int width = NearestPowerOfTwo(image.GetWidth());
    int height = NearestPowerOfTwo(image.GetHeight());
    if (maxSize > 0 && width >= maxSize) width = maxSize;
    if (maxSize > 0 && height >= maxSize) height = maxSize;
    // An image of the texture's size is uploaded as it is; another one is
    // resized into a copy first.
    CImage level;
    // Resizing writes into level, so the caller's image stays untouched whenever the sizes differ.
    const bool resized = width != image.GetWidth() || height != image.GetHeight();
    if (resized) image.Resize(width, height, CImage::kResizeBilinear, &level);
    const CImage& top = resized ? level : image;
    // Only a texture that samples its levels has them built: for the others
    // they would cost time and memory and never be seen.
    if (mipmaps && driverMipmaps) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    // The legacy component count (1, 3 or 4) serves as the internal format, so an 8-bit image
    // uploads with one component.
    const GLint components = top.GetDepth() / 8;
    const GLenum format = top.GetTextureFormat();
    glTexImage2D(GL_TEXTURE_2D, 0, components, width, height, 0, format, GL_UNSIGNED_BYTE, top.GetPixels());
    // Nothing remains to do when no levels are wanted or when the driver builds them from the
    // level 0 upload.
    if (!mipmaps || driverMipmaps) return;
    // Halving stops when both sides reach 1. A 256 x 64 texture gets 8 more levels: 128x32, 64x16,
    // 32x8, 16x4, 8x2, 4x1, 2x1 and 1x1.
    for (int index = 1; width > 1 || height > 1; ++index) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        // The first halving reads the uploaded image, each later one the level before.
        if (index == 1 && !resized)
            image.Resize(width, height, CImage::kResizeHalve, &level);
        else
            level.Resize(width, height, CImage::kResizeHalve);
        glTexImage2D(GL_TEXTURE_2D, index, components, width, height, 0, format, GL_UNSIGNED_BYTE,
                     level.GetPixels());
    }
}

// Deletion goes through the state cache. A slot that is already free has glName 0 and deletes
// nothing.
void CTexture::Delete() {
    if (glName && opengl) opengl->GetState()->DeleteTexture(glName);
    glName = 0;
    free = 1;
}

// ---------------------------------------------------------------- manager

CTextureManager::CTextureManager()
    : messages(nullptr), memory(nullptr), files(nullptr), timer(nullptr), config(nullptr), opengl(nullptr),
      shaders(nullptr), states(nullptr), textures(nullptr), textureNames(nullptr), referenceCounts(nullptr),
      driverMipmaps(false), parameterRevision(0), lastAnisotropy(0.0f) {}

// Shutdown clears its pointers, so the destructor after an explicit Shutdown finds no textures to
// delete.
CTextureManager::~CTextureManager() { Shutdown(); }

// Shutdown also runs from the destructor. The six services are stored before the tables are built,
// because each texture slot copies messages, memory and opengl.
void CTextureManager::Init(CMessageManager* messageManager, CMemoryManager* memoryManager, CFileManager* fileManager,
                           CTimer* timerIn, CConfig* configuration, COpenGLSubsystem* openGL) {
    messages = messageManager;
    memory = memoryManager;
    files = fileManager;
    timer = timerIn;
    config = configuration;
    opengl = openGL;
    // A software renderer builds the levels slower than the halving here does.
    driverMipmaps = opengl && opengl->HasGenerateMipmap() && !opengl->IsSoftwareRenderer();

    // Each table is cleared as soon as it exists, so a Shutdown after an
    // allocation failure half way finds only valid slots. Tables that start
    // all zero come zeroed from the allocator: their untouched pages stay free.
    shaders = static_cast<SShader*>(memory->AllocateZeroed(sizeof(SShader) * kMaxShaders));
    // States start free with a 1 flag, not zero, so this table is allocated plainly, cleared, then
    // flagged.
    states = static_cast<SShaderState*>(memory->Allocate(sizeof(SShaderState) * kMaxShaders));
    memset(states, 0, sizeof(SShaderState) * kMaxShaders);
    for (int i = 0; i < kMaxShaders; ++i) states[i].free = 1;
    // Texture slots get their fields written directly. free = 1 and glName = 0 make Shutdown,
    // FindTexture and AcquireTexture treat each slot as empty.
    textures = static_cast<CTexture*>(memory->Allocate(sizeof(CTexture) * kMaxTextures));
    for (int i = 0; i < kMaxTextures; ++i) {
        textures[i].messages = messages;
        textures[i].memory = memory;
        textures[i].opengl = opengl;
        textures[i].free = 1;
        textures[i].glName = 0;
    }
    // One kMaxText-byte row per texture slot: the name of slot i starts at i * kMaxText.
    textureNames = static_cast<char*>(memory->AllocateZeroed(size_t(kMaxText) * kMaxTextures));
    referenceCounts = static_cast<uint32_t*>(memory->AllocateZeroed(sizeof(uint32_t) * kMaxTextures));
}

// OpenGL textures are deleted while the table and opengl still exist, and only then are the tables
// freed. The null pointers afterwards make every getter report nothing.
void CTextureManager::Shutdown() {
    if (textures) {
        for (int i = 0; i < kMaxTextures; ++i) {
            if (!textures[i].free) textures[i].Delete();
        }
    }
    if (memory) {
        memory->Free(shaders);
        memory->Free(states);
        memory->Free(textures);
        memory->Free(textureNames);
        memory->Free(referenceCounts);
    }
    shaders = nullptr;
    states = nullptr;
    textures = nullptr;
    textureNames = nullptr;
    referenceCounts = nullptr;
}

// Each call clamps the anisotropy setting in place to between 1 and the driver's maximum. It also
// advances each used shader's clock by the frame time, in seconds.
void CTextureManager::Frame() {
    if (!states) return;
    if (opengl && opengl->HasAnisotropicFilter() && config) {
        float& anisotropy = config->GetValues()->r_texture_anisotropy;
        anisotropy = Clamp(anisotropy, 1.0f, float(opengl->GetMaxAnisotropy()));
    }
    // A changed anisotropy bumps parameterRevision. Since that is added into every shader
    // revision, all cached draws see the change at once. The first call after Init bumps it for
    // any value other than 0.
    if (config && config->GetValues()->r_texture_anisotropy != lastAnisotropy) {
        lastAnisotropy = config->GetValues()->r_texture_anisotropy;
        ++parameterRevision;
    }
    const float step = timer ? timer->GetFrameTime() : 0.0f;
    for (int i = 0; i < kMaxShaders; ++i) {
        SShaderState& state = states[i];
        if (state.free) continue;
        state.time += step;
        // An animated first layer that steps to another frame draws otherwise.
        if (FrameCount(shaders[i].layers[0]) > 1) {
            const int32_t frame = GetShaderFrame(i);
            if (frame != state.currentFrame[0]) {
                state.currentFrame[0] = frame;
                ++state.revision;
            }
        }
    }
}

// The sum changes whenever either the shader's own revision or the shared parameter revision
// changes. A free or invalid index gives 0.
uint32_t CTextureManager::GetShaderRevision(int32_t index) const {
    if (!states || index < 0 || index >= kMaxShaders || states[index].free) return 0;
    return states[index].revision + parameterRevision;
}

// Only layer 0 animates. For example, 15 frames of 50 ms after 1.3 s give about 26 elapsed frames,
// and 26 % 15 = 11. With a start frame of 7 that is 18, wrapped to 3. A duration of 0 or a clock
// at 0 keeps the start frame.
int32_t CTextureManager::GetShaderFrame(int32_t index) const {
    if (!states || index < 0 || index >= kMaxShaders || states[index].free) return 0;
    const SShaderState& state = states[index];
    const SShaderLayer& layer = shaders[index].layers[0];
    const int32_t frames = FrameCount(layer);
    if (frames <= 1) return 0;
    int32_t frame = state.startFrame[0];
    if (layer.frameDuration > 0 && state.time > 0.0f) {
        const float elapsedFrames = state.time / (float(layer.frameDuration) * 0.001f);
        frame = int32_t(int64_t(elapsedFrames) % frames) + state.startFrame[0];
    }
    while (frame >= frames) frame -= frames;
    return frame;
}

// Apart from the name, every field is zero. The result is one unblended, clamped, modulated layer
// without mipmaps or conversion.
void CTextureManager::DefaultShader(const char* textureName, SShader* shader) {
    memset(shader, 0, sizeof(SShader));
    shader->layerCount = 1;
    CopyText(shader->layers[0].textureName, kMaxText, textureName);
    shader->layers[0].frameCount = 1;
}

// shaderArray must hold expectedCount entries, and a negative expectation counts as 0. The count
// test is done in 64 bits, since 62 times a large count overflows 32.
bool CTextureManager::ReadShaderSet(const char* name, int32_t expectedCount, SShader* shaderArray) {
    if (expectedCount < 0) expectedCount = 0;
    CFile file;
    try {
        files->Open(&file, name, kFileReadBytes, true);
        file.ReadHeader("ZPSRF", kShaderSetVersion);
        const int32_t count = file.ReadValue<int32_t>();
        if (count < 0 || int64_t(count) * kMinRecordBytes > int64_t(file.GetSize()) - file.GetPosition())
            ThrowFormatError(name);
        // Too few records is reported, but the read goes on: the missing entries become "empty"
        // and the result is still true.
        if (count < expectedCount) messages->Error("%s does not contain required amount of shaders", name);
        for (int32_t i = 0; i < count; ++i) {
            SShader record;
            file.ReadValue(record.layerCount);
            for (SShaderLayer& layer : record.layers) {
                ReadLayer(file, layer);
                // Records past expectedCount are still read and adjusted, only so that the file
                // position reaches the next record; they are then dropped.
                AdjustLayer(layer, count);
            }
            if (i < expectedCount) shaderArray[i] = record;
        }
        for (int32_t i = count; i < expectedCount; ++i) DefaultShader("empty", &shaderArray[i]);
        file.Close();
        return true;
    } catch (const SFileErrorExceptionStruct& error) {
        messages->Error("%s", error.message);
        // On any failure, every expected entry is reset, including those already filled from
        // earlier records.
        for (int32_t i = 0; i < expectedCount; ++i) DefaultShader("empty", &shaderArray[i]);
        return false;
    }
}

// The first free state is taken. Its revision is bumped so that caches keyed by index and revision
// notice a new shader reusing the index. A frame slot of -1 means no texture.
int32_t CTextureManager::AddShader(const SShader& shader) {
    int32_t index = -1;
    for (int32_t i = 0; i < kMaxShaders && index < 0; ++i) {
        if (states[i].free) index = i;
    }
    if (index < 0) messages->Fatal("Shaders buffer is overflowed");
    SShaderState& state = states[index];
    state.free = 0;
    ++state.revision;
    state.time = 0.0f;
    for (int layer = 0; layer < kMaxLayers; ++layer) {
        state.currentFrame[layer] = 0;
        state.startFrame[layer] = 0;
        for (int frame = 0; frame < kMaxFrames; ++frame) state.frameTextures[layer][frame] = -1;
    }
    shaders[index] = shader;
    SShader& stored = shaders[index];
    for (int layer = 0; layer < UsedLayers(stored); ++layer) {
        SShaderLayer& description = stored.layers[layer];
        // Forcing the last byte to zero bounds the strlen in FrameName for names a caller passed
        // in.
        description.textureName[kMaxText - 1] = 0;
        if (description.frameCount > uint32_t(kMaxFrames)) {
            messages->Error("Shader of \"%s\" has %u frames; %d are used", description.textureName,
                            description.frameCount, kMaxFrames);
        }
        const int32_t frames = FrameCount(description);
        // The start frame is drawn between 0 and frames - 1, then truncated, so animated copies of
        // one shader are out of step. The clamp below keeps it inside the series.
        state.startFrame[layer] = int32_t(RandomRange(0.0f, float(frames - 1)));
        if (state.startFrame[layer] >= frames) state.startFrame[layer] = frames - 1;
        state.currentFrame[layer] = state.startFrame[layer];
        for (int32_t k = 0; k < frames; ++k) {
            char frameName[kMaxText];
            FrameName(frameName, description.textureName, frames, k);
            // Frames with the same name share one texture through reference counts, which
            // ReleaseShader gives back.
            state.frameTextures[layer][k] = AcquireTexture(frameName, description.flags);
        }
    }
    return index;
}

// A name already loaded only gains a reference. The flags of later requests change neither its
// conversion nor its mipmaps.
int32_t CTextureManager::AcquireTexture(const char* name, uint32_t flags) {
    int32_t slot = FindTexture(name);
    if (slot >= 0) {
        ++referenceCounts[slot];
        return slot;
    }
    for (int32_t i = 0; i < kMaxTextures && slot < 0; ++i) {
        if (textures[i].free) slot = i;
    }
    if (slot < 0) messages->Fatal("Textures buffer is overflowed");
    CImage image;
    // A failed load still yields a placeholder image. The slot is made and named as requested, so
    // later requests for that name share the placeholder.
    LoadImage(name, &image);
    // Only one conversion applies, in the order 8, then 24, then 32 bits.
    if (flags & kLayerTo8) image.Convert(8);
    else if (flags & kLayerTo24) image.Convert(24);
    else if (flags & kLayerTo32) image.Convert(32);
    CopyText(textureNames + size_t(slot) * kMaxText, kMaxText, name);
    referenceCounts[slot] = 1;
    textures[slot].Create(messages, memory, opengl, image, (flags & kLayerMipmaps) != 0, driverMipmaps);
    return slot;
}

// A count of 3 drops to 2. A count of 1 (or 0) deletes the texture, clears its name so FindTexture
// skips it, and leaves 0. Invalid or free slots are ignored.
void CTextureManager::ReleaseTexture(int32_t slot) {
    if (slot < 0 || slot >= kMaxTextures || textures[slot].free) return;
    if (referenceCounts[slot] < 2) {
        textures[slot].Delete();
        textureNames[size_t(slot) * kMaxText] = 0;
    }
    if (referenceCounts[slot] > 0) --referenceCounts[slot];
}

// shaders[index] is unchanged since AddShader, so the same UsedLayers and FrameCount walk releases
// exactly the textures it acquired.
void CTextureManager::ReleaseShader(int32_t index) {
    if (!states || index < 0 || index >= kMaxShaders || states[index].free) return;
    SShaderState& state = states[index];
    state.free = 1;
    ++state.revision;
    const SShader& shader = shaders[index];
    for (int layer = 0; layer < UsedLayers(shader); ++layer) {
        const int32_t frames = FrameCount(shader.layers[layer]);
        for (int32_t k = 0; k < frames; ++k) {
            ReleaseTexture(state.frameTextures[layer][k]);
            state.frameTextures[layer][k] = -1;
        }
    }
}

// The frame is computed now rather than taken from the last Frame call. Only layer 0 is bound.
void CTextureManager::ApplyShader(int32_t index) {
    if (!states || index < 0 || index >= kMaxShaders || states[index].free) return;
    const int32_t frame = GetShaderFrame(index);
    if (FrameCount(shaders[index].layers[0]) > 1) states[index].currentFrame[0] = frame;
    BindLayer(index, 0, frame);
}

// A frame out of range falls back to 0. Blending is switched off first, so only layers with
// kLayerBlend blend, and a slot of -1 binds texture 0.
void CTextureManager::BindLayer(int32_t index, int32_t layerIndex, int32_t frame) {
    if (!states || index < 0 || index >= kMaxShaders || states[index].free) return;
    if (layerIndex < 0 || layerIndex >= kMaxLayers) return;
    const SShaderLayer& layer = shaders[index].layers[layerIndex];
    if (frame < 0 || frame >= FrameCount(layer)) frame = 0;
    if (!opengl) return;
    CGLState* state = opengl->GetState();
    state->Enable(GL_TEXTURE_2D);
    state->Disable(GL_BLEND);
    const int32_t slot = states[index].frameTextures[layerIndex][frame];
    state->BindTexture(slot >= 0 ? textures[slot].glName : 0);
    GLint wrap = GL_REPEAT;
    // Without HasBorderClamp, the older GL_CLAMP is used for every wrap value other than 1.
    if (layer.wrap != 1) wrap = opengl->HasBorderClamp() ? GL_CLAMP_TO_EDGE : GL_CLAMP;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // A non-zero environment leaves whatever mode was set before.
    if (layer.environment == 0) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (layer.flags & kLayerBlend) {
        state->Enable(GL_BLEND);
        state->BlendFunc(BlendFactor(layer.sourceBlend), BlendFactor(layer.destinationBlend));
    }
    // The anisotropy applies to the texture just bound, so each bind picks up the current setting.
    if (opengl->HasAnisotropicFilter() && config)
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, config->GetValues()->r_texture_anisotropy);
}

// Undoes the blend and texturing that BindLayer enables.
void CTextureManager::EndTexturedDrawing() {
    if (!opengl) return;
    opengl->GetState()->Disable(GL_BLEND);
    opengl->GetState()->Disable(GL_TEXTURE_2D);
}

// "empty" gives the placeholder without touching files. Any other name is looked for under
// Data\Textures, cut to kMaxText. On failure the image is still usable, but the result is false.
bool CTextureManager::LoadImage(const char* name, CImage* image) {
    if (SameTextNoCase(name, "empty")) {
        image->MakePlaceholder(messages, memory);
        return true;
    }
    char path[kMaxText];
    snprintf(path, sizeof(path), "Data\\Textures\\%s", name);
    if (Image_Read(messages, memory, files, path, image)) return true;
    image->MakePlaceholder(messages, memory);
    return false;
}

// The name is used as given, without the texture folder, and Image_Write picks the format from its
// extension.
bool CTextureManager::SaveImage(const char* name, const CImage* image) {
    return Image_Write(messages, memory, files, name, image);
}

const SShader* CTextureManager::GetShader(int32_t index) const {
    if (!states || index < 0 || index >= kMaxShaders || states[index].free) return nullptr;
    return &shaders[index];
}

const SShaderState* CTextureManager::GetShaderState(int32_t index) const {
    if (!states || index < 0 || index >= kMaxShaders || states[index].free) return nullptr;
    return &states[index];
}

// Returns 0 for an invalid or free slot, and also for a slot created without OpenGL.
uint32_t CTextureManager::GetTextureName(int32_t slot) const {
    if (!textures || slot < 0 || slot >= kMaxTextures || textures[slot].free) return 0;
    return textures[slot].glName;
}

// The slot's free flag is not checked, so a released slot reports its count of 0.
uint32_t CTextureManager::GetReferenceCount(int32_t slot) const {
    if (!referenceCounts || slot < 0 || slot >= kMaxTextures) return 0;
    return referenceCounts[slot];
}

const char* CTextureManager::GetTextureFileName(int32_t slot) const {
    if (!textures || slot < 0 || slot >= kMaxTextures || textures[slot].free) return nullptr;
    return textureNames + size_t(slot) * kMaxText;
}

// The first matching used slot wins. Free slots are skipped, so a name that ReleaseTexture cleared
// never matches.
int32_t CTextureManager::FindTexture(const char* name) const {
    if (!textures) return -1;
    for (int32_t i = 0; i < kMaxTextures; ++i) {
        if (!textures[i].free && SameTextNoCase(textureNames + size_t(i) * kMaxText, name)) return i;
    }
    return -1;
}

// Slots without an OpenGL texture are counted too, since only free is tested.
int32_t CTextureManager::GetTextureCount() const {
    if (!textures) return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < kMaxTextures; ++i) count += textures[i].free ? 0 : 1;
    return count;
}
