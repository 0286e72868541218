// Bounding boxes and the model octree: face planes, the triangle/box test,
// the builder's node layout and face numbers, its limits, and culling with
// subtree skipping.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/bounding_box.h"
#include "engine/render/octree.h"
#include "engine/render/frustum.h"
#include "tests/support/core_managers.h"

namespace {

// A model's faces as the builder takes them.
struct SModel {
    // Six numbers per face: three indices into positions, then three into texCoords; Add always
    // writes 0, 1, 2 as the last three.
    std::vector<int32_t>  faces;
    // Each face appends its own three corners, so faces share no position and the position count
    // is always three times the face count.
    std::vector<CVector3> positions;
    std::vector<CVector2> texCoords{CVector2(0, 0), CVector2(1, 0), CVector2(0, 1)};

    // Appends three new corners and numbers them from the old position count, so the second face
    // added gets positions 3, 4, 5 and the record {3, 4, 5, 0, 1, 2}.
    void Add(const CVector3& a, const CVector3& b, const CVector3& c) {
        const int32_t first = int32_t(positions.size());
        positions.insert(positions.end(), {a, b, c});
        faces.insert(faces.end(), {first, first + 1, first + 2, 0, 1, 2});
    }
    int32_t FaceCount() const { return int32_t(faces.size() / 6); }
    // Rebuilds face f from its three position indices; every face gets texCoords[0], [1] and [2]
    // in that order.
    STriangle Triangle(int32_t f) const {
        STriangle t;
        t.Set(positions[faces[6 * f]], texCoords[0], positions[faces[6 * f + 1]], texCoords[1],
              positions[faces[6 * f + 2]], texCoords[2]);
        return t;
    }
    // The mean of the three corners, which ExpectFacesInTheirLeaves and the culling test use to
    // pick the one leaf a face must be in.
    CVector3 Centroid(int32_t f) const {
        const STriangle t = Triangle(f);
        return (t.positions[0] + t.positions[1] + t.positions[2]) / 3.0f;
    }
};

// n x n squares of a bumpy ground, size units wide, two triangles each.
SModel Ground(int n, float size) {
    // Faces come out two per square in square order, so square (i, j) holds faces 2 * (i * n + j)
    // and the one after it; Ground(12, 10) gives 288 faces.
    SModel model;
    // Heights stay within ±0.7, so the ground is much wider than it is high and the builder's root
    // cube is mostly empty above and below it.
    auto at = [&](int i, int j) {
        const float x = size * float(i) / float(n), y = size * float(j) / float(n);
        return CVector3(x, y, 0.7f * std::sin(x * 0.9f) * std::cos(y * 0.7f));
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Each square is cut along its diagonal from (i, j) to (i + 1, j + 1).
            model.Add(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            model.Add(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    return model;
}

// A frustum that sees the box centre +- half on every axis.
CFrustum BoxFrustum(const CVector3& centre, float half) {
    // Moves the centre to the origin and then divides by half, so a point lies within ±1 on every
    // axis exactly when it lies within half of the centre; centre (2, 2, 0) with half 2 gives x
    // and y in 0..4 and z in -2..2.
    CMatrix view = CMatrix::Scaling(CVector3(1.0f / half)) * CMatrix::Translation(-centre);
    view.Transpose();
    CFrustum frustum;
    frustum.Build(CMatrix::Identity(), view);
    return frustum;
}

TEST(BoundingBoxTest, FacePlanesPointInwardAndTransformsGrowTheBox) {
    CBoundingBox box;
    box.SetBounds(CVector3(-1, -1, -1), CVector3(1, 1, 1));
    // Face 1 is the +X side, and its normal points back into the box along -X.
    const CPlane right = box.FacePlane(1);
    EXPECT_EQ(right.normal.x, -1.0f);
    EXPECT_EQ(right.normal.y, 0.0f);
    EXPECT_EQ(right.normal.z, 0.0f);
    EXPECT_FLOAT_EQ(right.Distance(CVector3(0, 0, 0)), 1.0f);
    EXPECT_FLOAT_EQ(right.Distance(CVector3(1, 5, 5)), 0.0f);
    // Each face plane lies 1 from the centre on the inside, and it is negative at twice kAxes[i],
    // so kAxes[i] gives the outward side of face i.
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(box.FacePlane(i).Distance(CVector3(0, 0, 0)), 1.0f) << "face " << i;
        EXPECT_LT(box.FacePlane(i).Distance(kAxes[i] * 2.0f), 0.0f) << "face " << i;
    }

    // Turned by 45 degrees about Z and moved: the world box holds the turned corners.
    CMatrix m = CMatrix::Translation(CVector3(10, 0, 0)) * CMatrix::RotationZ(kPi / 4);
    // After the 45-degree turn, the corners (±1, ±1) land at (±√2, 0) and (0, ±√2), and the
    // translation adds 10 to x. That gives a world x range of 10 ± √2, a y range of ±√2, z
    // unchanged, and a radius of √(2 + 2 + 1).
    box.SetTransform(m);
    EXPECT_NEAR(box.GetWorldMin().x, 10 - std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(box.GetWorldMax().y, std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(box.GetWorldMax().z, 1.0f, 1e-6f);
    EXPECT_NEAR(box.GetCentre().x, 10.0f, 1e-5f);
    EXPECT_NEAR(box.GetRadius(), std::sqrt(2.0f + 2.0f + 1.0f), 1e-5f);
    // The transform changes only the world bounds; the local bounds stay -1..1.
    EXPECT_EQ(box.GetLocalMin().x, -1.0f);
    box.Update(false);
    EXPECT_EQ(box.GetWorldMin().x, -1.0f);

    CBoundingBox empty;
    // With no points the box keeps its starting values: a minimum of 100000 above its maximum of
    // -100000, so it is inside out and holds nothing.
    empty.FromPoints(0, nullptr);
    EXPECT_EQ(empty.GetWorldMin().y, 100000.0f);
    EXPECT_EQ(empty.GetWorldMax().z, -100000.0f);
}

TEST(BoundingBoxTest, TriangleOverlapSeparatesOnEveryKindOfAxis) {
    CBoundingBox box;
    box.SetBounds(CVector3(-1, -1, -1), CVector3(1, 1, 1));
    // The false cases are each separated by a different kind of axis. "far away" is separated by a
    // box axis. In "plane passes the corner" the plane x + y + z = 3.5 misses the corner (1, 1,
    // 1), whose sum is 3, so only the triangle's normal separates them. "beyond an edge" overlaps
    // the box on x, y and z, and only an axis from an edge cross product separates them. "around
    // the box" has no corner inside the box, yet it overlaps.
    struct Case {
        const char* what;
        CVector3    a, b, c;
        bool        overlaps;
    } cases[] = {
        {"inside", {0, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}, true},
        {"far away", {5, 5, 5}, {6, 5, 5}, {5, 6, 5}, false},
        {"lying on a face", {1, -0.5f, -0.5f}, {1, 0.5f, -0.5f}, {1, 0, 0.5f}, true},
        {"touching a corner", {1, 1, 1}, {2, 1, 1}, {1, 2, 1}, true},
        {"plane passes the corner", {3.5f, 0, 0}, {0, 3.5f, 0}, {0, 0, 3.5f}, false},
        {"beyond an edge", {1.5f, 0.8f, 0}, {0.8f, 1.5f, 0}, {1.5f, 1.5f, 0}, false},
        {"around the box", {-10, -10, 0}, {10, -10, 0}, {0, 10, 0}, true},
    };
    for (const Case& c : cases) {
        STriangle t;
        t.Set(c.a, CVector2(0, 0), c.b, CVector2(0, 0), c.c, CVector2(0, 0));
        EXPECT_EQ(box.OverlapsTriangle(t), c.overlaps) << c.what;
    }
}

class OctreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        core.Start("OctreeTest", 0);
        builder.Init(&messages, &memory);
    }
    // The octree and the builder were given core's message and memory managers, so both shut down
    // before core.Stop.
    void TearDown() override {
        octree.Shutdown();
        builder.Shutdown();
        core.Stop();
    }
    // Tests build into the same octree again and again, with no Shutdown in between.
    void Build(const SModel& model, bool noSubdivide = false) {
        builder.Build(&octree, noSubdivide, model.FaceCount(), int32_t(model.positions.size()), model.faces.data(),
                      model.positions.data(), model.texCoords.data());
    }
    int Warnings(const std::string& text = "") const { return core.CountReports(text, 1); }
    // The faces named by the leaves, each leaf's range inside the list.
    std::set<int32_t> NamedFaces() const {
        // A face split over several leaves is counted once, so a set as large as FaceCount means
        // no face was lost.
        std::set<int32_t> named;
        const SOctreeNode* nodes = octree.GetNodes();
        for (int32_t i = 0; i < octree.GetNodeCount(); ++i) {
            if (!nodes[i].isLeaf) continue;
            EXPECT_GE(nodes[i].firstIndex, 0);
            EXPECT_LE(nodes[i].firstIndex + nodes[i].indexCount, octree.GetIndexCount());
            for (int32_t k = 0; k < nodes[i].indexCount; ++k) named.insert(octree.GetIndices()[nodes[i].firstIndex + k]);
        }
        return named;
    }
    // Pre-order: every inner node has eight children, one subtree after
    // another, and its subtree ends at its last; leaf ranges follow each
    // other in node order and fill the list.
    void ExpectPreOrder() const {
        // The child walk jumps over each subtree with last + 1. For a root with eight leaf
        // children, child runs 1, 2, …, 9, and the root's last must be 8. Leaf ranges are checked
        // to be contiguous through next.
        const SOctreeNode* nodes = octree.GetNodes();
        int32_t next = 0;
        for (int32_t i = 0; i < octree.GetNodeCount(); ++i) {
            if (nodes[i].isLeaf) {
                EXPECT_EQ(nodes[i].last, i);
                EXPECT_EQ(nodes[i].firstIndex, next);
                next += nodes[i].indexCount;
                continue;
            }
            int32_t child = i + 1;
            for (int c = 0; c < 8; ++c) {
                ASSERT_LT(child, octree.GetNodeCount());
                EXPECT_NEAR(nodes[child].box.GetHalfExtents().x, nodes[i].box.GetHalfExtents().x / 2, 1e-4f);
                child = nodes[child].last + 1;
            }
            EXPECT_EQ(nodes[i].last, child - 1) << "node " << i;
        }
        EXPECT_EQ(next, octree.GetIndexCount());
    }
    // Every face is named only by leaves its triangle touches, and by the
    // leaf that holds its centroid.
    void ExpectFacesInTheirLeaves(const SModel& model) const {
        // Each leaf's faces must overlap its box; the centroid's holder is the first leaf, in node
        // order, whose box holds the centroid strictly inside, so a centroid lying exactly on a
        // cell wall fails the ASSERT.
        const SOctreeNode* nodes = octree.GetNodes();
        std::vector<std::set<int32_t>> leavesOf(size_t(model.FaceCount()));
        for (int32_t i = 0; i < octree.GetNodeCount(); ++i) {
            if (!nodes[i].isLeaf) continue;
            for (int32_t k = 0; k < nodes[i].indexCount; ++k) {
                const int32_t face = octree.GetIndices()[nodes[i].firstIndex + k];
                ASSERT_GE(face, 0);
                ASSERT_LT(face, model.FaceCount());
                EXPECT_TRUE(nodes[i].box.OverlapsTriangle(model.Triangle(face))) << "face " << face << " leaf " << i;
                leavesOf[size_t(face)].insert(i);
            }
        }
        for (int32_t f = 0; f < model.FaceCount(); ++f) {
            const CVector3 c = model.Centroid(f);
            int32_t holder = -1;
            for (int32_t i = 0; i < octree.GetNodeCount() && holder < 0; ++i) {
                const CVector3 lo = nodes[i].box.GetWorldMin(), hi = nodes[i].box.GetWorldMax();
                if (nodes[i].isLeaf && c.x > lo.x && c.x < hi.x && c.y > lo.y && c.y < hi.y && c.z > lo.z && c.z < hi.z)
                    holder = i;
            }
            ASSERT_GE(holder, 0) << "face " << f;
            EXPECT_EQ(leavesOf[size_t(f)].count(holder), 1u) << "face " << f << " missing from leaf " << holder;
        }
    }

    CCoreManagers   core;
    // These references are declared after core, so they bind to managers that already exist.
    CMessageManager& messages = core.messages;
    CMemoryManager&  memory = core.memory;
    COctreeBuilder  builder;
    CModelOctree    octree;
};

TEST_F(OctreeTest, UnsplitModelsAreOneLeafOfTheirFacesInOrder) {
    SModel single;
    single.Add(CVector3(0, 0, 0), CVector3(10, 0, 0), CVector3(0, 10, 3));
    // In each case the root stays a leaf: one face, subdivision turned off, or 32 faces inside a
    // cube too small to split. Its face list must be 0..n-1 unchanged.
    struct Case {
        const char* what;
        SModel      model;
        bool        noSubdivide;
    } cases[] = {
        {"a single face", single, false},
        {"not to be subdivided", Ground(6, 20.0f), true},
        {"too small to split", Ground(4, 1.0f), false},
    };
    for (const Case& c : cases) {
        Build(c.model, c.noSubdivide);
        ASSERT_EQ(octree.GetNodeCount(), 1) << c.what;
        const SOctreeNode& root = octree.GetNodes()[0];
        EXPECT_TRUE(root.isLeaf) << c.what;
        EXPECT_EQ(root.last, 0) << c.what;
        EXPECT_EQ(root.firstIndex, 0) << c.what;
        ASSERT_EQ(root.indexCount, c.model.FaceCount()) << c.what;
        ASSERT_EQ(octree.GetIndexCount(), c.model.FaceCount()) << c.what;
        for (int32_t f = 0; f < c.model.FaceCount(); ++f) EXPECT_EQ(octree.GetIndices()[f], f) << c.what;
        // The root is the cube around the vertices, a little wider.
        const CVector3 lo = root.box.GetWorldMin(), hi = root.box.GetWorldMax();
        // Equal extents on all three axes, and every vertex strictly inside, make the root a
        // slightly widened cube.
        EXPECT_NEAR(hi.x - lo.x, hi.y - lo.y, 1e-5f) << c.what;
        EXPECT_NEAR(hi.x - lo.x, hi.z - lo.z, 1e-5f) << c.what;
        for (const CVector3& p : c.model.positions) {
            EXPECT_TRUE(p.x > lo.x && p.y > lo.y && p.z > lo.z && p.x < hi.x && p.y < hi.y && p.z < hi.z) << c.what;
        }
    }
    EXPECT_EQ(Warnings(), 0);
}

TEST_F(OctreeTest, SplitModelKeepsPreOrderAndItsOwnFaceNumbers) {
    const SModel ground = Ground(12, 10.0f);
    Build(ground);
    const int32_t nodes = octree.GetNodeCount();
    ASSERT_GT(nodes, 1);
    // Each split adds exactly eight nodes, so the node count is always 1 + 8k.
    EXPECT_EQ((nodes - 1) % 8, 0);
    EXPECT_EQ(builder.GetNodeCount(), nodes);
    EXPECT_EQ(builder.GetLeafTriangleTotal(), octree.GetIndexCount());
    // Node 1 is the child at (0, 0, 0): it shares the root's lowest corner.
    const CBoundingBox& root = octree.GetNodes()[0].box;
    const CBoundingBox& first = octree.GetNodes()[1].box;
    EXPECT_FLOAT_EQ(first.GetWorldMin().x, root.GetWorldMin().x);
    EXPECT_FLOAT_EQ(first.GetWorldMin().y, root.GetWorldMin().y);
    EXPECT_FLOAT_EQ(first.GetWorldMin().z, root.GetWorldMin().z);
    ExpectPreOrder();
    ExpectFacesInTheirLeaves(ground);
    // Clipping adds pieces but every face is still there, and only those.
    const std::set<int32_t> named = NamedFaces();
    EXPECT_EQ(named.size(), size_t(ground.FaceCount()));
    EXPECT_EQ(*named.begin(), 0);
    EXPECT_EQ(*named.rbegin(), ground.FaceCount() - 1);
    // A face crossing leaf walls is listed in each leaf it touches, so the index list is longer
    // than the face count.
    EXPECT_GT(octree.GetIndexCount(), ground.FaceCount());
    EXPECT_EQ(Warnings(), 0);
}

TEST_F(OctreeTest, TriangleOnASharedFaceGoesToBothChildren) {
    // The root is the cube -2..2 (and a little), so its children meet at x = 0.
    SModel model;
    // Two corner faces, at (-2, -2, -2) and (2, 2, 2), stretch the root to that cube, so the first
    // split lies on x = 0. Faces 0 and 1 lie in that plane with opposite windings. The ±0.001
    // margins below let a leaf count as left or right when its wall lies on x = 0.
    model.Add(CVector3(0, -1, -1), CVector3(0, 1, -1), CVector3(0, 0, 1));   // on x = 0, facing +X
    model.Add(CVector3(0, -1, -1), CVector3(0, 0, 1), CVector3(0, 1, -1));   // the same, facing -X
    model.Add(CVector3(-2, -2, -2), CVector3(-1.9f, -2, -2), CVector3(-2, -1.9f, -2));
    model.Add(CVector3(2, 2, 2), CVector3(1.9f, 2, 2), CVector3(2, 1.9f, 2));
    Build(model);
    for (int32_t face : {0, 1}) {
        bool left = false, right = false;
        const SOctreeNode* nodes = octree.GetNodes();
        for (int32_t i = 0; i < octree.GetNodeCount(); ++i) {
            if (!nodes[i].isLeaf) continue;
            for (int32_t k = 0; k < nodes[i].indexCount; ++k) {
                if (octree.GetIndices()[nodes[i].firstIndex + k] != face) continue;
                left = left || nodes[i].box.GetWorldMax().x < 0.001f;
                right = right || nodes[i].box.GetWorldMin().x > -0.001f;
            }
        }
        EXPECT_TRUE(left) << "face " << face;
        EXPECT_TRUE(right) << "face " << face;
    }
}

TEST_F(OctreeTest, LimitsLeaveNodesWholeWithAWarningAndLoseNoFace) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Tiny triangles on a lattice through a large cube: far more nodes than the pool.
    SModel lattice;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            for (int k = 0; k < 16; ++k) {
                const CVector3 p(float(i) * 2.5f, float(j) * 2.5f, float(k) * 2.5f);
                lattice.Add(p, p + CVector3(0.1f, 0, 0), p + CVector3(0, 0.1f, 0));
            }
    // More clipped triangles in one child than the scratch array holds.
    SModel crowd;
    // A 50 × 50 grid with spacing 0.01, layered in z, keeps every tiny face inside one child. The
    // single face at 100 stretches the root so that child holds them all, and nodes == 1 means the
    // root's split was given up.
    for (int i = 0; i < COctreeBuilder::kScratchTriangles + 10; ++i) {
        const CVector3 p(float(i % 50) * 0.01f, float(i / 50 % 50) * 0.01f, float(i / 2500) * 0.01f);
        crowd.Add(p, p + CVector3(0.005f, 0, 0), p + CVector3(0, 0.005f, 0));
    }
    crowd.Add(CVector3(100, 100, 100), CVector3(100.1f, 100, 100), CVector3(100, 100.1f, 100));
    // The same large triangle a thousand times over: every node it crosses
    // stays crowded all the way down.
    SModel pile;
    for (int i = 0; i < 1000; ++i) pile.Add(CVector3(1, 2, 3.3f), CVector3(97, 5, 7.1f), CVector3(4, 93, 11.9f));
    // A face whose corners are not numbers.
    SModel broken = Ground(6, 10.0f);
    broken.Add(CVector3(nan, 0, 0), CVector3(1, nan, 0), CVector3(1, 1, nan));

    // After any limit is reached, the build must keep the tree in pre-order, keep every face and
    // report exactly one warning.
    struct Case {
        const char* what;
        SModel*     model;
        const char* warning;
        int32_t     nodes;   // 0: nearly the whole pool; -1: more than the root
    } cases[] = {
        {"pool", &lattice, "node pool of 4096 nodes is full", 0},
        {"scratch", &crowd, "more than 65536 triangles in one cube", 1},
        {"work", &pile, "the work allowed for one model is spent", -1},
        {"not a number", &broken, "clipping would lose faces", 1},
    };
    for (const Case& c : cases) {
        // The count is taken per case, so each build's warning is counted alone.
        const int before = messages.GetStoreCount();
        Build(*c.model);
        if (c.nodes > 0) EXPECT_EQ(octree.GetNodeCount(), c.nodes) << c.what;
        else if (c.nodes == 0) EXPECT_GT(octree.GetNodeCount(), COctreeBuilder::kPoolNodes - 8) << c.what;
        else EXPECT_GT(octree.GetNodeCount(), 1) << c.what << ": split until the work ran out";
        EXPECT_LE(octree.GetNodeCount(), COctreeBuilder::kPoolNodes) << c.what;
        EXPECT_EQ(core.CountReports(c.warning, 1, before), 1) << c.what;
        EXPECT_EQ(messages.GetStoreCount() - before, 1) << c.what << ": one warning per build";
        EXPECT_EQ(NamedFaces().size(), size_t(c.model->FaceCount())) << c.what;
        ExpectPreOrder();
    }
    // The message names what is still allocated after the builds: the builder's buffers and one
    // octree.
    EXPECT_EQ(memory.GetLiveBlockCount(), memory.GetPoolCount() + 3 + 2) << "builder buffers and one octree remain";
}

// The per-face share alone pays for the root's split; the children, still
// crowded, stay leaves. The program's limits come back when set again.
TEST_F(OctreeTest, TheWorkLimitCanBeLowered) {
    // With no work for the build as a whole and 8 per face, the ten faces pay for one split: the
    // root plus eight children, 9 nodes. The later Build with the restored limits goes further.
    SModel pile;
    for (int i = 0; i < 10; ++i) pile.Add(CVector3(1, 2, 3.3f), CVector3(97, 5, 7.1f), CVector3(4, 93, 11.9f));
    builder.SetWorkLimit(0, 8);
    const int before = messages.GetStoreCount();
    Build(pile);
    EXPECT_EQ(octree.GetNodeCount(), 9);
    EXPECT_EQ(core.CountReports("the work allowed for one model is spent", 1, before), 1);
    EXPECT_EQ(NamedFaces().size(), size_t(pile.FaceCount()));
    ExpectPreOrder();

    builder.SetWorkLimit(COctreeBuilder::kWorkPerBuild, COctreeBuilder::kWorkPerFace);
    Build(pile);
    EXPECT_GT(octree.GetNodeCount(), 9);
}

TEST_F(OctreeTest, CullingSkipsTheSubtreeOfAHiddenNode) {
    // Hand-made nodes: a box far outside the unit frustum and one inside.
    auto node = [](bool inside, bool isLeaf, int32_t last) {
        SOctreeNode n{};
        const CVector3 c = inside ? CVector3(0, 0, 0) : CVector3(50, 0, 0);
        n.box.SetBounds(c - CVector3(0.5f), c + CVector3(0.5f));
        n.isLeaf = isLeaf;
        n.last = last;
        return n;
    };
    const CFrustum unit = BoxFrustum(CVector3(0, 0, 0), 1.0f);
    // When a hidden node is not a leaf, its whole subtree is skipped, even with visible boxes
    // inside it. In "hidden inner node", nodes 1..3 are dropped and only leaf 4 is listed. Visible
    // leaves are listed by node number.
    struct Case {
        const char*              what;
        std::vector<SOctreeNode> nodes;
        std::vector<int32_t>     visible;
    } cases[] = {
        {"hidden root", {node(false, false, 2), node(true, true, 1), node(true, true, 2)}, {}},
        {"hidden inner node",
         {node(true, false, 4), node(false, false, 3), node(true, true, 2), node(true, true, 3), node(true, true, 4)},
         {4}},
        {"hidden leaf", {node(true, false, 2), node(false, true, 1), node(true, true, 2)}, {2}},
    };
    for (const Case& c : cases) {
        // The hand-made nodes name no faces, so the index count is zero and the indices are null.
        octree.Init(&messages, &memory, int32_t(c.nodes.size()), 0, c.nodes.data(), nullptr);
        std::vector<int32_t> list(c.nodes.size(), -1);
        // count starts at -1, so a call that did not set it would fail the resize or the
        // comparison.
        int32_t count = -1;
        octree.CollectVisibleLeaves(unit, &count, list.data());
        list.resize(size_t(count));
        EXPECT_EQ(list, c.visible) << c.what;
    }
}

TEST_F(OctreeTest, CullingKeepsEveryFaceInViewAndFollowsTheTransform) {
    const SModel ground = Ground(12, 10.0f);
    Build(ground);
    const int32_t n = octree.GetNodeCount();
    int32_t leaves = 0;
    // Leaves are counted so the check below can tell the view dropped some, not all.
    for (int32_t i = 0; i < n; ++i) leaves += octree.GetNodes()[i].isLeaf;

    // A view of one corner of the ground.
    const CVector3 centre(2, 2, 0);
    const float    half = 2.0f;
    // This view covers x and y from 0 to 4 and z from -2 to 2, one corner of the 10-wide ground.
    const CFrustum frustum = BoxFrustum(centre, half);
    std::vector<int32_t> list(static_cast<size_t>(n), -1);
    int32_t count = 0;
    octree.CollectVisibleLeaves(frustum, &count, list.data());
    ASSERT_GT(count, 0);
    EXPECT_LT(count, leaves);
    std::set<int32_t> shown;
    for (int32_t j = 0; j < count; ++j) {
        const SOctreeNode& leaf = octree.GetNodes()[list[size_t(j)]];
        ASSERT_TRUE(leaf.isLeaf);
        for (int32_t k = 0; k < leaf.indexCount; ++k) shown.insert(octree.GetIndices()[leaf.firstIndex + k]);
    }
    for (int32_t f = 0; f < ground.FaceCount(); ++f) {
        const CVector3 c = ground.Centroid(f) - centre;
        // Only faces whose centroid is strictly inside the view are required; faces at the edge of
        // the view may be listed or not.
        if (std::fabs(c.x) < half && std::fabs(c.y) < half && std::fabs(c.z) < half) {
            EXPECT_EQ(shown.count(f), 1u) << "face " << f << " in view but culled";
        }
    }

    // A copy moved far away is seen nowhere in that view; moved back, as before.
    CModelOctree copy;
    // The copy is built from the first octree's nodes and indices, so moving it leaves the
    // original's boxes where they were, as the centre check compares.
    copy.Init(&messages, &memory, n, octree.GetIndexCount(), octree.GetNodes(), octree.GetIndices());
    copy.SetTransform(CMatrix::Translation(CVector3(100, 0, 0)));
    // The tolerance allows for float error in a box centre moved 100 units.
    EXPECT_NEAR(copy.GetNodes()[0].box.GetCentre().x, octree.GetNodes()[0].box.GetCentre().x + 100, 1e-3f);
    int32_t moved = -1;
    copy.CollectVisibleLeaves(frustum, &moved, list.data());
    EXPECT_EQ(moved, 0);
    copy.SetTransform(CMatrix::Identity());
    copy.CollectVisibleLeaves(frustum, &moved, list.data());
    EXPECT_EQ(moved, count);
    copy.Shutdown();
}

}  // namespace
