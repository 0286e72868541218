// The model octree and its builder; see octree.h for the contract.
//
// Children are made one after another but all eight are clipped before the
// first is subdivided, so a split that would overflow the scratch array or
// lose a face can still be given up, leaving the node a leaf. Node numbers
// are still handed out in pre-order: each child takes the next number just
// before its own subtree is built. A node's triangles are freed as soon as it
// is split; the leaves' triangles go when the build ends.
//
// Every node's face numbers are in ascending order (the root's are 0, 1, ...,
// and a child's pieces follow its parent's triangles in order), which lets
// the check for lost faces walk the parent and its children side by side.

#include "engine/render/octree.h"

#include "engine/render/opengl_api.h"

#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/render/frustum.h"

namespace {

// True when every corner lies within kEpsilon of plane. Such a piece lies on
// a face of the box being clipped to and is kept, whichever way it faces.
bool LiesOnPlane(const CPolygon& polygon, const CPlane& plane) {
    for (int32_t i = 0; i < polygon.count; ++i) {
        const float d = plane.Distance(polygon.positions[i]);
        if (!(d > -kEpsilon && d < kEpsilon)) return false;
    }
    return polygon.count > 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// CModelOctree

CModelOctree::CModelOctree()
    : log(nullptr), memory(nullptr), nodeCount(0), indexCount(0), nodes(nullptr), indices(nullptr) {}

CModelOctree::~CModelOctree() {}

void CModelOctree::Init(CMessageManager* logManager, CMemoryManager* memoryManager, int32_t nodeTotal,
                        int32_t indexTotal, const SOctreeNode* sourceNodes, const int32_t* sourceIndices) {
    Shutdown();
    log = logManager;
    memory = memoryManager;
    nodeCount = nodeTotal > 0 ? nodeTotal : 0;
    indexCount = indexTotal > 0 ? indexTotal : 0;
    nodes = static_cast<SOctreeNode*>(memory->Allocate(sizeof(SOctreeNode) * size_t(nodeCount)));
    indices = static_cast<int32_t*>(memory->Allocate(sizeof(int32_t) * size_t(indexCount)));
    if (sourceNodes)
        for (int32_t i = 0; i < nodeCount; ++i) nodes[i] = sourceNodes[i];
    if (sourceIndices && indexCount > 0) memcpy(indices, sourceIndices, sizeof(int32_t) * size_t(indexCount));
}

void CModelOctree::Shutdown() {
    if (memory) {
        memory->Free(nodes);
        memory->Free(indices);
    }
    nodes = nullptr;
    indices = nullptr;
    nodeCount = 0;
    indexCount = 0;
}

void CModelOctree::SetTransform(const CMatrix& m) {
    for (int32_t i = 0; i < nodeCount; ++i) nodes[i].box.SetTransform(m);
}

void CModelOctree::CollectVisibleLeaves(const CFrustum& frustum, int32_t* count, int32_t* list) const {
    int32_t found = 0;
    int32_t i = 0;
    while (i < nodeCount) {
        const SOctreeNode& node = nodes[i];
        if (frustum.TestSphere(node.box.GetCentre(), node.box.GetRadius())) {
            if (node.isLeaf) list[found++] = i;
            ++i;
        } else {
            // A leaf's last is itself; an inner node's skips its subtree.
            i = (node.last > i ? node.last : i) + 1;
        }
    }
    *count = found;
}

void CModelOctree::DrawNodes() const {
    glColor3f(1.0f, 1.0f, 1.0f);
    for (int32_t i = 0; i < nodeCount; ++i) nodes[i].box.DrawOutline();
}

// ---------------------------------------------------------------------------
// COctreeBuilder

COctreeBuilder::COctreeBuilder()
    : log(nullptr), memory(nullptr), nodeCount(0), leafTriangleTotal(0), pool(nullptr), scratch(nullptr),
      scratchFaces(nullptr), pendingChildren(0), workPerBuild(kWorkPerBuild), workPerFace(kWorkPerFace), workLeft(0),
      poolFull(false), scratchFull(false), faceLost(false), workSpent(false) {}

COctreeBuilder::~COctreeBuilder() {}

void COctreeBuilder::Init(CMessageManager* logManager, CMemoryManager* memoryManager) {
    log = logManager;
    memory = memoryManager;
    pool = static_cast<SBuildNode*>(memory->Allocate(sizeof(SBuildNode) * kPoolNodes));
    scratch = static_cast<STriangle*>(memory->Allocate(sizeof(STriangle) * kScratchTriangles));
    scratchFaces = static_cast<int32_t*>(memory->Allocate(sizeof(int32_t) * kScratchTriangles));
    nodeCount = 0;
    leafTriangleTotal = 0;
}

void COctreeBuilder::Shutdown() {
    if (memory) {
        memory->Free(pool);
        memory->Free(scratch);
        memory->Free(scratchFaces);
    }
    pool = nullptr;
    scratch = nullptr;
    scratchFaces = nullptr;
}

void COctreeBuilder::SetWorkLimit(int64_t perBuild, int64_t perFace) {
    workPerBuild = perBuild > 0 ? perBuild : 0;
    workPerFace = perFace > 0 ? perFace : 0;
}

// One block holds a node's triangles and then their face numbers; an empty
// node (most children, deep down) has none.
void COctreeBuilder::AllocateTriangles(SBuildNode& node, int32_t count) {
    node.triangleCount = count;
    node.triangles = nullptr;
    node.faces = nullptr;
    if (count <= 0) return;
    node.triangles = static_cast<STriangle*>(memory->Allocate((sizeof(STriangle) + sizeof(int32_t)) * size_t(count)));
    node.faces = reinterpret_cast<int32_t*>(node.triangles + count);
}

void COctreeBuilder::FreeTriangles(SBuildNode& node) {
    memory->Free(node.triangles);
    node.triangles = nullptr;
    node.faces = nullptr;
}

void COctreeBuilder::Build(CModelOctree* octree, bool noSubdivide, int32_t faceCount, int32_t vertexCount,
                           const int32_t* faces, const CVector3* positions, const CVector2* texCoords) {
    if (faceCount < 0) faceCount = 0;
    poolFull = scratchFull = faceLost = workSpent = false;
    pendingChildren = 0;
    workLeft = workPerBuild + workPerFace * int64_t(faceCount);

    // 1. The root: the cube around every vertex, widened on every side.
    nodeCount = 1;
    SBuildNode& root = pool[0];
    root = SBuildNode{};
    root.box.FromPoints(vertexCount, positions);
    const CVector3 half = root.box.GetHalfExtents();
    float s = half.x > half.y ? half.x : half.y;
    if (half.z > s) s = half.z;
    const CVector3 centre = root.box.GetCentre();
    root.box.SetBounds(centre - CVector3(s + kEpsilon), centre + CVector3(s + kEpsilon));
    root.box.SetBounds(root.box.GetWorldMin() - CVector3(kEpsilon), root.box.GetWorldMax() + CVector3(kEpsilon));

    // 2. Every face as a triangle, in face order.
    AllocateTriangles(root, faceCount);
    for (int32_t k = 0; k < faceCount; ++k) {
        const int32_t* f = faces + 6 * k;
        root.triangles[k].Set(positions[f[0]], texCoords[f[3]], positions[f[1]], texCoords[f[4]], positions[f[2]],
                              texCoords[f[5]]);
        root.faces[k] = k;
    }

    // 3. The tree.
    Subdivide(0, noSubdivide);
    if (poolFull)
        log->Warning("Octree builder: the node pool of %d nodes is full, some nodes are left unsplit", kPoolNodes);
    if (scratchFull)
        log->Warning("Octree builder: more than %d triangles in one cube, some nodes are left unsplit",
                     kScratchTriangles);
    if (faceLost)
        log->Warning("Octree builder: clipping would lose faces (coordinates that are not numbers or out of "
                     "range), some nodes are left unsplit");
    if (workSpent)
        log->Warning("Octree builder: the work allowed for one model is spent (triangles clipped over and over), "
                     "some nodes are left unsplit");

    // 4. The pieces in all leaves.
    leafTriangleTotal = 0;
    for (int32_t i = 0; i < nodeCount; ++i)
        if (pool[i].isLeaf) leafTriangleTotal += pool[i].triangleCount;

    // 5. The finished nodes, and each leaf's range of face numbers.
    octree->Init(log, memory, nodeCount, leafTriangleTotal, nullptr, nullptr);
    SOctreeNode* nodes = octree->GetNodes();
    int32_t*     indices = octree->GetIndices();
    int32_t      next = 0;
    for (int32_t i = 0; i < nodeCount; ++i) {
        const SBuildNode& source = pool[i];
        SOctreeNode&      node = nodes[i];
        node.box = source.box;
        node.isLeaf = source.isLeaf;
        node.last = source.last;
        node.indexCount = source.triangleCount;
        node.firstIndex = 0;
        if (!source.isLeaf) continue;
        node.firstIndex = next;
        for (int32_t k = 0; k < source.triangleCount; ++k) indices[next++] = source.faces[k];
    }

    // 6. The triangles are not kept, nor the clipped pieces (the scratch
    // arrays stay allocated, but not resident, until the next model).
    for (int32_t i = 0; i < nodeCount; ++i) FreeTriangles(pool[i]);
    memory->Discard(scratch);
    memory->Discard(scratchFaces);
}

bool COctreeBuilder::ClipToBox(const SBuildNode& node, const CBoundingBox& box, int32_t* count) {
    CPlane planes[6];
    for (int i = 0; i < 6; ++i) planes[i] = box.FacePlane(i);
    int32_t written = 0;
    for (int32_t k = 0; k < node.triangleCount; ++k) {
        const STriangle& triangle = node.triangles[k];
        if (!box.OverlapsTriangle(triangle)) continue;
        CPolygon inside(triangle);
        CPolygon outside;
        for (int i = 0; i < 6 && inside.count > 0; ++i) {
            if (LiesOnPlane(inside, planes[i])) continue;
            inside.Split(planes[i], &outside);
        }
        int32_t pieces = 0;
        inside.Triangulate(&pieces, nullptr);
        if (pieces > kScratchTriangles - written) return false;
        inside.Triangulate(&pieces, scratch + written);
        for (int32_t p = 0; p < pieces; ++p) scratchFaces[written + p] = node.faces[k];
        written += pieces;
    }
    *count = written;
    return true;
}

void COctreeBuilder::Subdivide(int32_t index, bool noSubdivide) {
    SBuildNode& node = pool[index];
    const float h = node.box.GetHalfExtents().x;
    bool split = !noSubdivide && h > kMinSplitHalfExtent && node.triangleCount > 1;
    // Children of nodes on the way down that have no number yet hold their places.
    if (split && nodeCount + pendingChildren + 8 > kPoolNodes) {
        poolFull = true;
        split = false;
    }
    // Each split tests every triangle of the node against eight cubes. Faces
    // piled on one another can keep every node crowded all the way down, so
    // the tests of one build are counted and bounded.
    if (split) {
        const int64_t tests = 8 * int64_t(node.triangleCount);
        if (tests > workLeft) {
            workSpent = true;
            split = false;
        } else {
            workLeft -= tests;
        }
    }

    // Clip into all eight children first; any of them may give the split up.
    SBuildNode children[8];
    int        made = 0;
    if (split) {
        const CVector3 m = node.box.GetWorldMin();
        for (int ox = 0; ox < 2 && split; ++ox) {
            for (int oy = 0; oy < 2 && split; ++oy) {
                for (int oz = 0; oz < 2 && split; ++oz) {
                    SBuildNode& child = children[made];
                    child = SBuildNode{};
                    child.box.SetBounds(m + CVector3(float(ox) * h, float(oy) * h, float(oz) * h),
                                        m + CVector3(float(ox + 1) * h, float(oy + 1) * h, float(oz + 1) * h));
                    int32_t count = 0;
                    if (!ClipToBox(node, child.box, &count)) {
                        scratchFull = true;
                        split = false;
                        break;
                    }
                    AllocateTriangles(child, count);
                    if (count > 0) {
                        memcpy(child.triangles, scratch, sizeof(STriangle) * size_t(count));
                        memcpy(child.faces, scratchFaces, sizeof(int32_t) * size_t(count));
                    }
                    ++made;
                }
            }
        }
    }
    if (split && !ChildrenHoldEveryFace(node, children)) {
        faceLost = true;
        split = false;
    }
    if (!split) {
        for (int c = 0; c < made; ++c) FreeTriangles(children[c]);
        node.isLeaf = true;
        node.last = index;
        return;
    }

    node.isLeaf = false;
    FreeTriangles(node);
    pendingChildren += 8;
    for (int c = 0; c < 8; ++c) {
        --pendingChildren;
        const int32_t number = nodeCount++;
        pool[number] = children[c];
        Subdivide(number, false);
    }
    pool[index].last = nodeCount - 1;
}

bool COctreeBuilder::ChildrenHoldEveryFace(const SBuildNode& node, const SBuildNode* children) const {
    int32_t cursor[8] = {};
    for (int32_t k = 0; k < node.triangleCount; ++k) {
        const int32_t face = node.faces[k];
        if (k > 0 && node.faces[k - 1] == face) continue;
        bool held = false;
        for (int c = 0; c < 8; ++c) {
            const SBuildNode& child = children[c];
            while (cursor[c] < child.triangleCount && child.faces[cursor[c]] < face) ++cursor[c];
            held = held || (cursor[c] < child.triangleCount && child.faces[cursor[c]] == face);
        }
        if (!held) return false;
    }
    return true;
}
