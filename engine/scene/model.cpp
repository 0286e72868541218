// CModel: the record, the model-file loader, copy, build and reset. See
// model.h for the contract and the file layout; the per-frame update and the
// drawing are in model_draw.cpp.

#include "engine/scene/model.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file.h"
#include "engine/files/file_manager.h"

namespace {

// Builds the shared message naming the file and throws it; noreturn lets the validation calls
// below end a path without a return.
[[noreturn]] void ThrowFormatError(const char* name) {
    SFileErrorExceptionStruct error;
    snprintf(error.message, sizeof(error.message), "Incorrect %s file format", name);
    throw error;
}

// Reads count little-endian 32-bit words (integers or floats) into dst.
void ReadWords(CFile& file, void* dst, uint64_t count) {
    // A zero count reads nothing, which keeps an empty destination out of the read.
    if (count == 0) return;
    file.Read(dst, int32_t(count * 4));   // the caller has checked that the file holds them
    // On a big-endian machine each word read as raw bytes is rebuilt from little-endian order in
    // place; on a little-endian one the bytes are already right.
    if constexpr (std::endian::native != std::endian::little) {
        uint32_t* words = static_cast<uint32_t*>(dst);
        for (uint64_t i = 0; i < count; ++i) words[i] = LoadLittle<uint32_t>(reinterpret_cast<uint8_t*>(&words[i]));
    }
}

constexpr size_t kAlign = 16;
// Rounds up to a multiple of 16: 0 stays 0, 16 stays 16, 20 becomes 32. The mask works because
// kAlign is a power of two.
size_t Aligned(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

}  // namespace

// Starts empty with the identity transform, white colour and no arrays; previousNodeCount -1 marks
// that no earlier list of visible nodes exists.
CModel::CModel()
    : faceShader(nullptr), faceDistance(nullptr), pairOrder(nullptr), services{}, empty(true), header{}, name{},
      faceCount(0), vertexCount(0), groupCount(0), texCoordCount(0), extraCoordCount(0), frameCount(0),
      framesPerSecond(0.0f), faces(nullptr), frameVertices(nullptr), groups(nullptr), texCoords(nullptr),
      extraCoords(nullptr), shaders(nullptr), faceNormals(nullptr), transformChanged(false),
      transform(CMatrix::Identity()), centre(0.0f), shaderHandles(nullptr), worldVertices(nullptr),
      animationOn(true), animationTime(0.0f), colour(1.0f, 1.0f, 1.0f, 1.0f), visibleNodeCount(0),
      visibleFaceCount(0), visibleNodes(nullptr), faceVisible(nullptr), previousNodeCount(-1),
      previousNodes(nullptr), block(nullptr), revision(0) {
    CopyText(name, "Generated Model");
}

// Reset releases the shader handles and the array block, so a destroyed model gives back what it
// took.
CModel::~CModel() { Reset(); }

// ---------------------------------------------------------------- arrays

void CModel::AllocateArrays() {
    // Every array lives in one block: each size is rounded up to 16, the sizes are summed, and the
    // block is carved in list order, so an entry's index in parts fixes which pointer gets that
    // piece.
    const bool animated = IsAnimated();
    const size_t a = faceCount, b = vertexCount, c = groupCount, d = texCoordCount;
    // Extra coordinates get space only for animated models; frame vertices take frameCount copies
    // of the vertex array.
    const size_t e = animated ? extraCoordCount : 0, f = frameCount;
    size_t sizes[] = {
        a * sizeof(SModelFace), f * b * sizeof(CVector3), b * sizeof(CVector3), c * sizeof(SModelGroup),
        d * sizeof(CVector2),   c * sizeof(SShader),      c * sizeof(int32_t),  a * sizeof(int32_t),
        a * sizeof(float),      a * sizeof(int32_t),      a,                    a * sizeof(CVector3),
        e * sizeof(CVector2),
    };
    size_t total = 0;
    for (size_t size : sizes) total += Aligned(size);
    // At least one byte is requested, so block is non-null even when every count is 0 and
    // ReleaseArrays always has something to free.
    block = services.memory->Allocate(total > 0 ? total : 1);
    uint8_t* next = static_cast<uint8_t*>(block);
    void* parts[sizeof(sizes) / sizeof(sizes[0])];
    for (size_t i = 0; i < sizeof(sizes) / sizeof(sizes[0]); ++i) {
        parts[i] = next;
        next += Aligned(sizes[i]);
    }
    faces = static_cast<SModelFace*>(parts[0]);
    frameVertices = static_cast<CVector3*>(parts[1]);
    worldVertices = static_cast<CVector3*>(parts[2]);
    groups = static_cast<SModelGroup*>(parts[3]);
    texCoords = static_cast<CVector2*>(parts[4]);
    shaders = static_cast<SShader*>(parts[5]);
    shaderHandles = static_cast<int32_t*>(parts[6]);
    faceShader = static_cast<int32_t*>(parts[7]);
    faceDistance = static_cast<float*>(parts[8]);
    pairOrder = static_cast<int32_t*>(parts[9]);
    faceVisible = static_cast<uint8_t*>(parts[10]);
    faceNormals = static_cast<CVector3*>(parts[11]);
    extraCoords = animated ? static_cast<CVector2*>(parts[12]) : nullptr;
    // Every byte, padding included, starts as 0.
    memset(block, 0, total > 0 ? total : 1);
    // Handle -1 means unregistered, so Reset never releases a handle this model did not add.
    for (size_t g = 0; g < c; ++g) shaderHandles[g] = -1;
    transformChanged = true;
}

void CModel::ReleaseArrays() {
    // Freeing the visible-node block frees previousNodes too, since both halves are one
    // allocation.
    if (block) services.memory->Free(block);
    block = nullptr;
    if (visibleNodes) services.memory->Free(visibleNodes);
    visibleNodes = previousNodes = nullptr;
    previousNodeCount = -1;
    // The octree is shut down here as well, so its nodes go with the arrays.
    octree.Shutdown();
}

void CModel::AllocateVisibleNodes() {
    // This frame's visible leaves, then last frame's.
    const size_t nodes = size_t(octree.GetNodeCount() > 0 ? octree.GetNodeCount() : 1);
    visibleNodes = static_cast<int32_t*>(services.memory->Allocate(2 * nodes * sizeof(int32_t)));
    previousNodes = visibleNodes + nodes;
    visibleNodeCount = 0;
    previousNodeCount = -1;
}

void CModel::MarkEmpty(bool on) {
    // Revision changes on every call, whether the model is emptied or not.
    ++revision;
    empty = on;
    // Clearing the flag changes nothing else; the pointers are nulled only when the model becomes
    // empty, after ReleaseArrays has freed what they pointed into.
    if (!on) return;
    centre = CVector3(0.0f);
    faceShader = pairOrder = shaderHandles = visibleNodes = nullptr;
    faceDistance = nullptr;
    faces = nullptr;
    frameVertices = worldVertices = faceNormals = nullptr;
    groups = nullptr;
    texCoords = extraCoords = nullptr;
    shaders = nullptr;
    faceVisible = nullptr;
    visibleNodeCount = visibleFaceCount = 0;
}

void CModel::Reset() {
    ++revision;
    if (!empty) {
        // Handles exist only once RegisterShaders has run; unregistered ones are -1 from
        // AllocateArrays.
        if (services.textures && shaderHandles) {
            for (uint32_t g = 0; g < groupCount; ++g)
                if (shaderHandles[g] >= 0) services.textures->ReleaseShader(shaderHandles[g]);
        }
        ReleaseArrays();
        MarkEmpty(true);
    }
    // Counts and settings return to a generated model's defaults whether or not anything was held.
    faceCount = vertexCount = groupCount = texCoordCount = extraCoordCount = frameCount = 0;
    framesPerSecond = 0.0f;
    transform = CMatrix::Identity();
    animationOn = true;
    animationTime = 0.0f;
    CopyText(name, "Generated Model");
    colour = CColor(1.0f, 1.0f, 1.0f, 1.0f);
}

// ---------------------------------------------------------------- load

bool CModel::Load(const SModelServices& serviceSet, const char* fileName, bool singleNode) {
    char path[kMaxText];
    // Models are looked up under this folder; the bare file name becomes the model's name.
    snprintf(path, sizeof(path), "%s%s", "Data\\Models\\", fileName);
    return LoadPath(serviceSet, fileName, path, singleNode);
}

bool CModel::LoadPath(const SModelServices& serviceSet, const char* fileName, const char* path, bool singleNode) {
    Reset();
    services = serviceSet;
    // Marking the model non-empty before anything is allocated lets the Reset in the catch below
    // free whatever LoadFile had already allocated.
    empty = false;
    CopyText(name, fileName);
    try {
        LoadFile(path);
        // The shader set: the model's path with "srf" as its last three characters.
        const size_t length = strlen(path);
        char shaderPath[kMaxText];
        CopyText(shaderPath, path);
        // Four bytes copy "srf" and its terminator over the last three characters.
        memcpy(shaderPath + (length >= 3 ? length - 3 : 0), "srf", 4);
        if (services.textures) {
            services.textures->ReadShaderSet(shaderPath, int32_t(groupCount), shaders);
        } else {
            // Without a texture manager every group gets the placeholder shader, and
            // RegisterShaders will leave their handles at -1.
            for (uint32_t g = 0; g < groupCount; ++g) CTextureManager::DefaultShader("empty", &shaders[g]);
        }
    } catch (const SFileErrorExceptionStruct& error) {
        services.messages->Error("%s", error.message);
        Reset();
        return false;
    }
    // Reached only on success; builds the octree, visible-node lists, frame 0 and shader handles
    // from the loaded arrays.
    Finish(singleNode);
    return true;
}

void CModel::LoadFile(const char* path) {
    CFile file;
    // Opened to throw on error, so a missing or short file raises the exception LoadPath catches.
    services.files->Open(&file, path, kFileReadBytes, true);
    file.ReadHeader("ZPMLF", int32_t(kVersion), path);
    // The header is rebuilt from the file's size and the magic and version just checked; only the
    // flags come from the file.
    header.size = uint32_t(file.GetSize());
    memcpy(header.magic, "ZPMLF", 5);
    header.version = kVersion;
    header.flags = file.ReadValue<uint32_t>();

    faceCount = file.ReadValue<uint32_t>();
    vertexCount = file.ReadValue<uint32_t>();
    groupCount = file.ReadValue<uint32_t>();
    texCoordCount = file.ReadValue<uint32_t>();
    const bool animated = IsAnimated();
    // Only animated files carry extra coordinates, a frame count and a rate; the others have
    // exactly one frame.
    if (animated) {
        extraCoordCount = file.ReadValue<uint32_t>();
        frameCount = file.ReadValue<uint32_t>();
        framesPerSecond = file.ReadValue<float>();
        // Without a frame the animation has nothing to show; without a
        // positive, finite rate it has no defined frame.
        if (frameCount == 0 || !(framesPerSecond > 0.0f) || !std::isfinite(framesPerSecond)) ThrowFormatError(path);
    } else {
        frameCount = 1;
    }
    // The counts must fit in the file before anything is allocated for them,
    // and every group's shader must fit in the shader table.
    const uint64_t needed = uint64_t(file.GetPosition()) + 24 * uint64_t(faceCount) +
                            12 * uint64_t(frameCount) * vertexCount + 8 * uint64_t(groupCount) +
                            8 * uint64_t(texCoordCount) + (animated ? 8 * uint64_t(extraCoordCount) : 0);
    if (needed > uint64_t(file.GetSize()) || groupCount > uint32_t(CTextureManager::kMaxShaders))
        ThrowFormatError(path);

    // Only after the check do the counts drive allocation; a throw from here on leaves the arrays
    // for LoadPath's Reset to free.
    AllocateArrays();
    // Six words per face, three per vertex per frame, two per group and two per coordinate, in
    // file order.
    ReadWords(file, faces, 6 * uint64_t(faceCount));
    ReadWords(file, frameVertices, 3 * uint64_t(frameCount) * vertexCount);
    ReadWords(file, groups, 2 * uint64_t(groupCount));
    ReadWords(file, texCoords, 2 * uint64_t(texCoordCount));
    if (animated) ReadWords(file, extraCoords, 2 * uint64_t(extraCoordCount));
    file.Close();

    // Every index must name something that exists, and every vertex must be a finite point.
    for (uint32_t f = 0; f < faceCount; ++f) {
        // Each of a face's three vertex and coordinate indices must be below its count; with 8
        // vertices an index of 8 is rejected.
        for (int k = 0; k < 3; ++k)
            if (faces[f].vertex[k] >= vertexCount || faces[f].coord[k] >= texCoordCount) ThrowFormatError(path);
    }
    for (uint32_t g = 0; g < groupCount; ++g) {
        // Summed in 64 bits so a large firstFace plus faceCount cannot wrap past the check.
        if (uint64_t(groups[g].firstFace) + groups[g].faceCount > faceCount) ThrowFormatError(path);
    }
    const uint64_t points = uint64_t(frameCount) * vertexCount;
    // All frameCount x vertexCount points are checked: a NaN or infinity anywhere fails the load.
    for (uint64_t i = 0; i < points; ++i) {
        const CVector3& p = frameVertices[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) ThrowFormatError(path);
    }
}

// ---------------------------------------------------------------- build, finish, copy

void CModel::Build(const SModelServices& serviceSet, uint32_t flags, uint32_t a, uint32_t b, uint32_t c,
                   uint32_t d, uint32_t e, uint32_t f) {
    // Counts come from the arguments in the order faces, vertices, groups, coordinates, extra
    // coordinates, frames; the caller fills the zeroed arrays and must then call Finish, as
    // BuildCube does.
    Reset();
    services = serviceSet;
    empty = false;
    // A built model has no file, so its header size is 0.
    header.size = 0;
    memcpy(header.magic, "ZPMLF", 5);
    header.version = kVersion;
    header.flags = flags;
    faceCount = a;
    vertexCount = b;
    groupCount = c;
    texCoordCount = d;
    extraCoordCount = e;
    frameCount = f;
    AllocateArrays();
}

void CModel::Finish(bool singleNode) {
    // The octree is built before AllocateVisibleNodes because that sizes its lists by the node
    // count.
    if (services.octreeBuilder) {
        services.octreeBuilder->Build(&octree, singleNode, int32_t(faceCount), int32_t(vertexCount),
                                      reinterpret_cast<const int32_t*>(faces), frameVertices, texCoords);
    }
    AllocateVisibleNodes();
    // World vertices start as a copy of frame 0.
    ShowFrameZero();
    RegisterShaders();
}

void CModel::ShowFrameZero() {
    if (vertexCount) memcpy(worldVertices, frameVertices, size_t(vertexCount) * sizeof(CVector3));
}

void CModel::RegisterShaders() {
    // Revision changes because the handles are about to change.
    ++revision;
    for (uint32_t g = 0; g < groupCount; ++g)
        shaderHandles[g] = services.textures ? services.textures->AddShader(shaders[g]) : -1;
}

bool CModel::Copy(const SModelServices& serviceSet, const CModel& source) {
    // Reset first, so a model that held data gives it back before the copy's arrays are allocated.
    Reset();
    services = serviceSet;
    empty = false;
    // E.g. a source named Tree gives Copy of "Tree" model; snprintf cuts an overlong result at the
    // buffer size.
    snprintf(name, sizeof(name), "Copy of \"%s\" model", source.name);
    header = source.header;
    faceCount = source.faceCount;
    vertexCount = source.vertexCount;
    groupCount = source.groupCount;
    texCoordCount = source.texCoordCount;
    extraCoordCount = source.extraCoordCount;
    frameCount = source.frameCount;
    framesPerSecond = source.framesPerSecond;
    AllocateArrays();
    memcpy(faces, source.faces, size_t(faceCount) * sizeof(SModelFace));
    memcpy(frameVertices, source.frameVertices, size_t(frameCount) * vertexCount * sizeof(CVector3));
    memcpy(groups, source.groups, size_t(groupCount) * sizeof(SModelGroup));
    memcpy(texCoords, source.texCoords, size_t(texCoordCount) * sizeof(CVector2));
    if (IsAnimated() && extraCoordCount) memcpy(extraCoords, source.extraCoords, size_t(extraCoordCount) * sizeof(CVector2));
    memcpy(shaders, source.shaders, size_t(groupCount) * sizeof(SShader));
    // The source's octree is copied node for node rather than rebuilt; a source without nodes
    // leaves this octree as Reset left it.
    if (source.octree.GetNodeCount() > 0) {
        octree.Init(services.messages, services.memory, source.octree.GetNodeCount(), source.octree.GetIndexCount(),
                    source.octree.GetNodes(), source.octree.GetIndices());
    }
    // transform is the identity set by Reset rather than the source's, so the copy starts
    // untransformed.
    octree.SetTransform(transform);   // the source's boxes may have followed its own transform
    AllocateVisibleNodes();
    ShowFrameZero();
    // Handles are registered anew, so the copy and the source each release only their own.
    RegisterShaders();
    return true;
}

void CModel::AppendTransform(const CMatrix& m) {
    // Bumps revision and the changed flag and hands the octree the combined matrix.
    transform *= m;
    transformChanged = true;
    ++revision;
    octree.SetTransform(transform);
}

void CModel::BuildCube(const SModelServices& serviceSet) {
    // A unit cube centred on the origin, corners at plus or minus 0.5.
    static const CVector3 kVertices[8] = {
        CVector3(-0.5f, -0.5f, -0.5f), CVector3(0.5f, -0.5f, -0.5f), CVector3(0.5f, -0.5f, 0.5f),
        CVector3(-0.5f, -0.5f, 0.5f),  CVector3(-0.5f, 0.5f, -0.5f), CVector3(-0.5f, 0.5f, 0.5f),
        CVector3(0.5f, 0.5f, 0.5f),    CVector3(0.5f, 0.5f, -0.5f),
    };
    static const CVector2 kCoords[4] = {CVector2(0, 0), CVector2(1, 0), CVector2(1, 1), CVector2(0, 1)};
    // Twelve triangles, two per side, each pairing its corners with the four texture corners.
    static const SModelFace kFaces[12] = {
        {{1, 2, 3}, {1, 2, 3}}, {{1, 3, 0}, {1, 3, 0}}, {{4, 5, 6}, {1, 2, 3}}, {{4, 6, 7}, {1, 3, 0}},
        {{0, 4, 7}, {1, 2, 3}}, {{0, 7, 1}, {1, 3, 0}}, {{2, 6, 5}, {3, 0, 1}}, {{2, 5, 3}, {3, 1, 2}},
        {{3, 5, 4}, {2, 3, 0}}, {{3, 4, 0}, {2, 0, 1}}, {{1, 7, 6}, {0, 1, 2}}, {{1, 6, 2}, {0, 2, 3}},
    };
    // Flags 0, 12 faces, 8 vertices, 1 group, 4 coordinates, no extra coordinates, 1 frame.
    Build(serviceSet, 0, 12, 8, 1, 4, 0, 1);
    CTextureManager::DefaultShader("empty", &shaders[0]);
    // One group covers all 12 faces from face 0.
    groups[0] = SModelGroup{0, 12};
    memcpy(texCoords, kCoords, sizeof(kCoords));
    memcpy(frameVertices, kVertices, sizeof(kVertices));
    memcpy(faces, kFaces, sizeof(kFaces));
    SetName("Internal model - Cube");
    // A single-node octree; Finish also registers the placeholder shader.
    Finish(true);
}
