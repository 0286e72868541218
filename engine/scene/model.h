#pragma once
// CModel: one triangle mesh of the scene, with texture coordinates, material
// groups, optional whole-mesh vertex animation, one model-to-world matrix and
// one colour.
//
// A record is empty after construction and after Reset. Load fills it from a
// model file under "Data\\Models\\" and the shader set beside it (the same
// name with "srf" as its last three characters); Copy fills it from another
// record; Build and Finish from arrays in memory (the built-in cube). Every
// array of a record comes from the memory manager in one block and goes back
// on Reset; each group's shader is registered with the texture manager and
// released on Reset.
//
// A model file is outside input and is checked before anything is allocated
// or drawn: the size field must equal the file's size and the counts must fit
// in it, every face must name existing vertices and texture coordinates,
// every group must lie inside the faces, an animated file needs at least one
// frame and a positive, finite rate, no vertex may be infinite or not a
// number, and the groups (one shader each) must fit the shader table. A file
// that fails is reported as "Incorrect %s file format" (a wrong version as
// "Incorrect %s format version, current is 112"), a file that cannot be
// opened with the file's own failure text; either way the record stays empty
// and Load returns false, and the model manager puts the built-in cube in its
// place. A missing or short shader set only gives default shaders of "empty".
//
// Model file, little-endian, no padding: total size (4), "ZPMLF", version 112
// (4), flags (4; bit 0 animated), faces A, vertices B, groups C, coordinates D
// (4 each); animated only: extra coordinates E, frames F (4 each), frames per
// second (float); then A faces (vertex0..2, coord0..2; 4 bytes each), F x B
// vertices (x, y, z), C groups (first face, face count), D coordinates (u, v)
// and, animated only, E extra coordinates (u, v), kept but never drawn.
//
// Each frame the model manager calls Update, which culls the faces by the
// model's octree, plays the animation and brings the vertices of the displayed
// frame into world space on the CPU (a still model only when its transform has
// changed); the renderer calls Draw and the debug views with the OpenGL state
// already set. Without a texture manager (tools and the fuzzer) no shader is
// read, registered or applied.

#include <cstdint>

#include "engine/core/math.h"
#include "engine/base/types.h"
#include "engine/files/texture_manager.h"
#include "engine/render/octree.h"

class CMessageManager;
class CMemoryManager;
class CFileManager;
class CTimer;
class CFrustum;

// Corner k is vertex[k] with coord[k]; front faces are counter-clockwise.
struct SModelFace {
    uint32_t vertex[3];
    uint32_t coord[3];
};
static_assert(sizeof(SModelFace) == 24, "a face is six packed 32-bit indices");

// Faces firstFace .. firstFace + faceCount - 1 are drawn with the group's shader.
struct SModelGroup {
    uint32_t firstFace;
    uint32_t faceCount;
};

// The 17 header bytes of a model file, as read.
struct SModelFileHeader {
    uint32_t size;        // total size of the file
    char     magic[5];    // "ZPMLF"
    uint32_t version;     // 112
    uint32_t flags;       // bit 0: animated
};

// The services a record uses; none is owned.
struct SModelServices {
    CMessageManager* messages;
    CMemoryManager*  memory;
    CFileManager*    files;
    CTimer*          timer;          // drives the animation
    CTextureManager* textures;       // owns the shaders; null: no shaders
    COctreeBuilder*  octreeBuilder;  // builds the octree
};

class CModel {
public:
    static constexpr uint32_t kVersion    = 112;
    static constexpr uint32_t kAnimated   = 1;     // header flags bit 0

    CModel();
    ~CModel();
    CModel(const CModel&) = delete;
    CModel& operator=(const CModel&) = delete;

    // Loads "Data\\Models\\<fileName>"; false (record empty) when it cannot.
    bool Load(const SModelServices& services, const char* fileName, bool singleNode);
    // Loads the file at path under the record name fileName (Load's work; tools name files directly).
    bool LoadPath(const SModelServices& services, const char* fileName, const char* path, bool singleNode);
    // Fills the record from source ("Copy of \"<name>\" model"); the octree is copied, not rebuilt.
    bool Copy(const SModelServices& services, const CModel& source);
    // Begins an in-memory model; fill the arrays, name it, then Finish.
    void Build(const SModelServices& services, uint32_t flags, uint32_t faceCount, uint32_t vertexCount,
               uint32_t groupCount, uint32_t texCoordCount, uint32_t extraCoordCount, uint32_t frameCount);
    // Builds the octree (one node with singleNode), shows frame 0 and registers the shaders.
    void Finish(bool singleNode);
    // Releases everything the record holds and empties it.
    void Reset();
    // The built-in cube "Internal model - Cube": edge 1 around the origin, one
    // group with the default shader of "empty", one octree node.
    void BuildCube(const SModelServices& services);

    // Owners' operations; each takes effect at once.
    void SetAnimationRate(float rate) { framesPerSecond = rate; ++revision; }
    void SetColor(float r, float g, float b, float a) { colour = CColor(r, g, b, a); ++revision; }
    // transform = transform * m (m acts on points first).
    void AppendTransform(const CMatrix& m);
    void SetName(const char* text) { CopyText(name, text); }

    // Filled between Build and Finish.
    SModelFace*  GetFaces() { return faces; }
    CVector3*    GetFrameVertices() { return frameVertices; }
    SModelGroup* GetGroups() { return groups; }
    CVector2*    GetTexCoords() { return texCoords; }
    CVector2*    GetExtraCoords() { return extraCoords; }
    SShader*     GetShaders() { return shaders; }

    bool                    IsEmpty() const { return empty; }
    const char*             GetName() const { return name; }
    const SModelFileHeader& GetHeader() const { return header; }
    bool                    IsAnimated() const { return (header.flags & kAnimated) != 0; }
    const CVector3&         GetPosition() const { return centre; }
    uint32_t                GetFaceCount() const { return faceCount; }
    uint32_t                GetVertexCount() const { return vertexCount; }
    uint32_t                GetGroupCount() const { return groupCount; }
    uint32_t                GetTexCoordCount() const { return texCoordCount; }
    uint32_t                GetExtraCoordCount() const { return extraCoordCount; }
    uint32_t                GetFrameCount() const { return frameCount; }
    float                   GetFramesPerSecond() const { return framesPerSecond; }
    float                   GetAnimationTime() const { return animationTime; }
    const CColor&           GetColor() const { return colour; }
    const CMatrix&          GetTransform() const { return transform; }
    bool                    IsTransformChanged() const { return transformChanged; }
    const SModelFace*       GetFaces() const { return faces; }
    const CVector3*         GetFrameVertices() const { return frameVertices; }
    const CVector3*         GetWorldVertices() const { return worldVertices; }
    const CVector3*         GetFaceNormals() const { return faceNormals; }
    const SModelGroup*      GetGroups() const { return groups; }
    const CVector2*         GetTexCoords() const { return texCoords; }
    const CVector2*         GetExtraCoords() const { return extraCoords; }
    const SShader*          GetShaders() const { return shaders; }
    const int32_t*          GetShaderHandles() const { return shaderHandles; }
    const uint8_t*          GetFaceVisible() const { return faceVisible; }
    int32_t                 GetVisibleFaceCount() const { return visibleFaceCount; }
    int32_t                 GetVisibleNodeCount() const { return visibleNodeCount; }
    // Counts every change of what the record draws: a load, copy, build or
    // reset, a new transform, colour or animation rate, and each update that
    // moves an animation on. Never goes back, so an unchanged value means an
    // unchanged model (the camera aside).
    uint32_t                GetRevision() const { return revision; }

    // Once per frame: culls the faces by the octree against frustum, advances
    // the animation clock and, for a model in view, brings the displayed frame
    // into world space (a still model only when its transform has changed).
    void Update(const CFrustum& frustum);

    // True when the ray (its direction normalised here) meets one of the
    // faces, visible or not, in world space in front of its origin.
    bool IntersectsRay(const CRay& ray) const;

    // Draws the visible faces with each group's shader, or, with
    // sortFacePairs, face pairs (2j, 2j + 1) far to near from cameraPosition.
    // Returns the number of triangles sent.
    int32_t Draw(const CVector3& cameraPosition, bool sortFacePairs);
    // Debug views of every face: white outlines, normals 0.1 long from the centroids.
    void DrawFaceEdges() const;
    void DrawFaceNormals() const;
    // Every octree node's box as white lines.
    void DrawOctreeNodes() const;

    const CModelOctree&     GetOctree() const { return octree; }

private:
    void LoadFile(const char* path);
    void AllocateArrays();
    void ReleaseArrays();
    void AllocateVisibleNodes();
    void MarkEmpty(bool on);
    void ShowFrameZero();
    void RegisterShaders();
    void ComputeFaceNormals();

    // Sorting arrays of the face-pair draw.
    int32_t*          faceShader;       // A: shader of each face
    float*            faceDistance;     // A: distance of each face from the camera
    int32_t*          pairOrder;        // A (A / 2 used): pairs far to near
    SModelServices    services;
    bool              empty;
    SModelFileHeader  header;
    char              name[kMaxText];
    uint32_t          faceCount;        // A
    uint32_t          vertexCount;      // B, per frame
    uint32_t          groupCount;       // C, also the number of shaders
    uint32_t          texCoordCount;    // D
    uint32_t          extraCoordCount;  // E, animated files only
    uint32_t          frameCount;       // F, 1 for a still model
    float             framesPerSecond;
    SModelFace*       faces;            // A
    CVector3*         frameVertices;    // F x B, model space
    SModelGroup*      groups;           // C
    CVector2*         texCoords;        // D
    CVector2*         extraCoords;      // E, animated only
    SShader*          shaders;          // C, as read from the shader set
    CVector3*         faceNormals;      // A, world space, unit length
    bool              transformChanged;
    CMatrix           transform;        // model to world
    CVector3          centre;           // world-space centre of the displayed vertices
    CModelOctree      octree;           // the faces cut into cubes, for culling
    int32_t*          shaderHandles;    // C, in the texture manager
    CVector3*         worldVertices;    // B, the displayed frame in world space
    bool              animationOn;
    float             animationTime;    // seconds into the cycle
    CColor            colour;
    int32_t           visibleNodeCount;
    int32_t           visibleFaceCount;
    int32_t*          visibleNodes;     // the octree's visible leaves this frame (one entry per node)
    uint8_t*          faceVisible;      // A: 1 for a face in a visible leaf this frame
    // The leaves that faceVisible and visibleFaceCount were made from; the
    // same leaves in the next frame give the same faces, which are kept.
    int32_t           previousNodeCount;   // -1: none yet
    int32_t*          previousNodes;
    void*             block;            // the one allocation that holds every array
    uint32_t          revision;         // see GetRevision
};
