#pragma once
// The per-model octree: built once from a model's faces, then walked every
// frame to find the leaves that the view frustum can see.
//
// COctreeBuilder (one per engine) cuts a model's triangles into cubes. The
// root is the cube around every vertex, widened a little; a node with more
// than one triangle and a half extent above kMinSplitHalfExtent is halved
// into eight children (x outermost, z innermost), and each triangle that
// touches a child is clipped to the child's cube (a piece lying on one of the
// cube's faces stays in it, so a triangle on the face shared by two children
// goes to both). The builder keeps a pool of kPoolNodes build nodes and a
// scratch array of kScratchTriangles clipped triangles for its whole run;
// a node whose split would need more nodes than the pool has left, more
// clipped triangles in one child than the scratch holds, more
// triangle-against-cube tests than the build has left (kWorkPerBuild, and
// kWorkPerFace for each face: faces piled on one another would otherwise
// keep thousands of nodes crowded), or would lose a face (one whose clipping
// leaves nothing in any child, as happens to corners that are not numbers)
// stays a leaf, with a warning in the log. So every face of the model is
// named by at least one leaf.
//
// CModelOctree (one per model) holds the finished nodes in pre-order (node 0
// is the root; a node's subtree is the numbers from itself to its `last`)
// and one list of face numbers, in which each leaf owns a range: the model's
// own face number of every clipped piece in the leaf, so a face cut into
// several pieces may be named more than once. CollectVisibleLeaves is a
// linear walk that skips the whole subtree of a node whose sphere is outside
// the frustum; it allocates nothing. Node boxes follow the model's transform
// through SetTransform.
//
// Faces are six 32-bit ints: three indices into the positions, then three
// into the texture coordinates; the caller (the model loader) checks that
// every index names an existing entry. The builder reports only the warnings
// above; allocation failures are the memory manager's fatal error.

#include <cstdint>

#include "engine/core/math.h"
#include "engine/render/bounding_box.h"
#include "engine/render/polygon.h"

class CMessageManager;
class CMemoryManager;
class CFrustum;

struct SOctreeNode {
    CBoundingBox box;
    bool         isLeaf;
    int32_t      last;         // the last node of this node's subtree
    int32_t      firstIndex;   // leaves: start of the range in the face list
    int32_t      indexCount;   // the node's triangle count (a leaf's range length)
};

class CModelOctree {
public:
    CModelOctree();
    ~CModelOctree();

    // Allocates nodeCount nodes and indexCount face numbers and, when the
    // sources are given, copies them (any earlier arrays are freed first).
    void  Init(CMessageManager* log, CMemoryManager* memory, int32_t nodeCount, int32_t indexCount,
               const SOctreeNode* sourceNodes, const int32_t* sourceIndices);
    // Frees both arrays (safe when Init never ran).
    void  Shutdown();

    int32_t            GetNodeCount() const { return nodeCount; }
    int32_t            GetIndexCount() const { return indexCount; }
    SOctreeNode*       GetNodes() { return nodes; }
    const SOctreeNode* GetNodes() const { return nodes; }
    int32_t*           GetIndices() { return indices; }
    const int32_t*     GetIndices() const { return indices; }

    // Moves every node's box by m (the model's transform).
    void  SetTransform(const CMatrix& m);
    // The leaves whose spheres pass the frustum, in node order. list must
    // hold GetNodeCount() entries; count gets how many were written.
    void  CollectVisibleLeaves(const CFrustum& frustum, int32_t* count, int32_t* list) const;
    // Every node's box as white lines (debug view).
    void  DrawNodes() const;

private:
    CMessageManager* log;
    CMemoryManager*  memory;
    int32_t          nodeCount;
    int32_t          indexCount;
    SOctreeNode*     nodes;
    int32_t*         indices;
};

class COctreeBuilder {
public:
    static constexpr int   kPoolNodes = 4096;
    static constexpr int   kScratchTriangles = 65536;
    static constexpr float kMinSplitHalfExtent = 0.6f;
    // Triangle-against-cube tests allowed in one build: a base and a share per face.
    static constexpr int64_t kWorkPerBuild = int64_t(1) << 19;
    static constexpr int64_t kWorkPerFace = 128;

    COctreeBuilder();
    ~COctreeBuilder();

    // Allocates the node pool and the scratch arrays.
    void Init(CMessageManager* log, CMemoryManager* memory);
    // Frees them (safe when Init never ran).
    void Shutdown();

    // Lowers or restores the triangle-against-cube tests a build may make
    // (kWorkPerBuild and kWorkPerFace unless set). The fuzz harnesses keep it
    // small, so that piled faces cost milliseconds rather than seconds.
    void SetWorkLimit(int64_t perBuild, int64_t perFace);

    // Builds octree from the model's faces (see the contract above). With
    // noSubdivide the root is the only node.
    void Build(CModelOctree* octree, bool noSubdivide, int32_t faceCount, int32_t vertexCount,
               const int32_t* faces, const CVector3* positions, const CVector2* texCoords);

    // Of the last build: its nodes and the pieces in all its leaves.
    int32_t GetNodeCount() const { return nodeCount; }
    int32_t GetLeafTriangleTotal() const { return leafTriangleTotal; }

private:
    // A node while it is built: its triangles with the face each came from.
    struct SBuildNode {
        CBoundingBox box;
        bool         isLeaf;
        int32_t      last;
        int32_t      triangleCount;
        STriangle*   triangles;   // freed once the node is split
        int32_t*     faces;       // face number of each triangle (in the same block)
    };

    void Subdivide(int32_t node, bool noSubdivide);
    // Clips the node's triangles into the scratch arrays for box; false when
    // the scratch would overflow. count gets the pieces written.
    bool ClipToBox(const SBuildNode& node, const CBoundingBox& box, int32_t* count);
    // True when every face of node has a piece in at least one child.
    bool ChildrenHoldEveryFace(const SBuildNode& node, const SBuildNode* children) const;
    void AllocateTriangles(SBuildNode& node, int32_t count);
    void FreeTriangles(SBuildNode& node);

    CMessageManager* log;
    CMemoryManager*  memory;
    int32_t          nodeCount;
    int32_t          leafTriangleTotal;
    SBuildNode*      pool;             // kPoolNodes
    STriangle*       scratch;          // kScratchTriangles
    int32_t*         scratchFaces;     // face number of each scratch triangle
    int32_t          pendingChildren;  // children of splits in progress not yet numbered
    int64_t          workPerBuild;     // the work limit: a base and a share per face
    int64_t          workPerFace;
    int64_t          workLeft;         // triangle-against-cube tests the build may still make
    // Why nodes of the current build were left unsplit (one warning each).
    bool             poolFull;
    bool             scratchFull;
    bool             faceLost;
    bool             workSpent;
};
