// CModel: the per-frame update, the drawing, the debug views and the ray
// test. See model.h for the contract.
//
// Geometry is kept in world space on the CPU, so OpenGL's model-view matrix
// holds only the camera's view. Drawing is immediate mode: one glBegin/glEnd
// per shader group, or one per run of faces sharing a shader in the face-pair
// mode, which sorts pairs far to near by their distance from the camera
// measured on frame 0 in model space (meant for models whose transform is the
// identity, like grass).

#include "engine/render/opengl_api.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/timer.h"
#include "engine/render/frustum.h"
#include "engine/scene/model.h"

void CModel::ComputeFaceNormals() {
    for (uint32_t f = 0; f < faceCount; ++f) {
        const CVector3& p0 = worldVertices[faces[f].vertex[0]];
        const CVector3& p1 = worldVertices[faces[f].vertex[1]];
        const CVector3& p2 = worldVertices[faces[f].vertex[2]];
        faceNormals[f] = Cross(p1 - p0, p2 - p0).Normalized();
    }
}

// ---------------------------------------------------------------- update

void CModel::Update(const CFrustum& frustum) {
    if (empty) return;
    // The faces of the leaves in view. One visible leaf counts its whole
    // range (a face cut into several pieces counts for each); several leaves
    // count each face once. The same leaves as last frame name the same
    // faces, so a still scene under a still camera skips this walk.
    visibleNodeCount = 0;
    if (octree.GetNodeCount() > 0) octree.CollectVisibleLeaves(frustum, &visibleNodeCount, visibleNodes);
    const bool sameLeaves = visibleNodeCount == previousNodeCount &&
                            memcmp(visibleNodes, previousNodes, size_t(visibleNodeCount) * sizeof(int32_t)) == 0;
    if (!sameLeaves) {
        if (faceCount) memset(faceVisible, 0, faceCount);
        visibleFaceCount = 0;
        const SOctreeNode* nodes = octree.GetNodes();
        const int32_t* indices = octree.GetIndices();
        for (int32_t i = 0; i < visibleNodeCount; ++i) {
            const SOctreeNode& node = nodes[visibleNodes[i]];
            const int32_t* entry = indices + node.firstIndex;
            for (int32_t e = 0; e < node.indexCount; ++e) {
                uint8_t& visible = faceVisible[entry[e]];
                if (visibleNodeCount > 1 && !visible) ++visibleFaceCount;
                visible = 1;
            }
            if (visibleNodeCount == 1) visibleFaceCount += node.indexCount;
        }
        if (visibleNodeCount > 0) memcpy(previousNodes, visibleNodes, size_t(visibleNodeCount) * sizeof(int32_t));
        previousNodeCount = visibleNodeCount;
    }

    // The animation clock runs whether or not the model is in view.
    const bool animated = IsAnimated() && animationOn;
    if (animated && services.timer && services.timer->GetFrameTime() != 0.0f) {
        animationTime += services.timer->GetFrameTime();
        ++revision;
    }
    if (visibleNodeCount == 0) return;

    if (animated) {
        // The clock is wrapped into one cycle in a single step (the same
        // result as taking whole cycles off one by one, however long the
        // model was out of view).
        uint32_t frame = 0, next = 0;
        float fraction = 0.0f;
        if (framesPerSecond > 0.0f && std::isfinite(animationTime)) {
            const float cycle = float(frameCount) / framesPerSecond;
            if (animationTime >= cycle) animationTime = std::fmod(animationTime, cycle);
            const float position = framesPerSecond * animationTime;
            frame = position < float(frameCount) ? uint32_t(position) : frameCount - 1;
            fraction = (animationTime - float(frame) / framesPerSecond) * framesPerSecond;
        } else {
            animationTime = 0.0f;
        }
        next = frame + 1 == frameCount ? 0 : frame + 1;
        const CVector3* a = frameVertices + size_t(frame) * vertexCount;
        const CVector3* b = frameVertices + size_t(next) * vertexCount;
        CVector3 sum(0.0f);
        for (uint32_t i = 0; i < vertexCount; ++i) {
            const CVector3 p = transform.TransformPoint(a[i] + (b[i] - a[i]) * fraction);
            worldVertices[i] = p;
            sum += p;
        }
        if (vertexCount) centre = sum / float(vertexCount);
        ComputeFaceNormals();
        return;
    }
    if (!transformChanged) return;
    CVector3 sum(0.0f);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const CVector3 p = transform.TransformPoint(frameVertices[i]);
        worldVertices[i] = p;
        sum += p;
    }
    if (vertexCount) centre = sum / float(vertexCount);
    ComputeFaceNormals();
    transformChanged = false;
}

// ---------------------------------------------------------------- drawing

int32_t CModel::Draw(const CVector3& cameraPosition, bool sortFacePairs) {
    if (empty) return 0;
    int32_t sent = 0;
    glColor4fv(colour.AsArray());
    CTextureManager* textures = services.textures;
    if (!sortFacePairs) {
        for (uint32_t g = 0; g < groupCount; ++g) {
            if (textures) textures->ApplyShader(shaderHandles[g]);
            glBegin(GL_TRIANGLES);
            const uint32_t end = groups[g].firstFace + groups[g].faceCount;
            for (uint32_t f = groups[g].firstFace; f < end; ++f) {
                if (!faceVisible[f]) continue;
                ++sent;
                glNormal3fv(&faceNormals[f].x);
                for (int k = 0; k < 3; ++k) {
                    glTexCoord2fv(&texCoords[faces[f].coord[k]].x);
                    glVertex3fv(&worldVertices[faces[f].vertex[k]].x);
                }
            }
            glEnd();
            if (textures) textures->EndTexturedDrawing();
        }
        return sent;
    }

    // Face pairs far to near; distances from frame 0 in model space.
    for (uint32_t f = 0; f < faceCount; ++f) {
        const CVector3 c = (frameVertices[faces[f].vertex[0]] + frameVertices[faces[f].vertex[1]] +
                            frameVertices[faces[f].vertex[2]]) / 3.0f;
        faceDistance[f] = (cameraPosition - c).Length();
        if (f % 2 == 0) pairOrder[f / 2] = int32_t(f);
    }
    for (uint32_t g = 0; g < groupCount; ++g) {
        const uint32_t end = groups[g].firstFace + groups[g].faceCount;
        for (uint32_t f = groups[g].firstFace; f < end; ++f) faceShader[f] = shaderHandles[g];
    }
    const uint32_t pairs = faceCount / 2;
    const float* distance = faceDistance;
    std::sort(pairOrder, pairOrder + pairs, [distance](int32_t a, int32_t b) { return distance[a] > distance[b]; });
    // Faces that follow one another in that order with the same shader share
    // one glBegin/glEnd and one shader set-up: the triangles reach OpenGL in
    // the same order, and a model of one shader costs one draw, not one per
    // face (each draw has a fixed cost of its own under software rendering).
    bool open = false;
    int32_t current = -1;
    for (uint32_t j = 0; j < pairs; ++j) {
        for (uint32_t f = uint32_t(pairOrder[j]); f < uint32_t(pairOrder[j]) + 2; ++f) {
            if (!open || faceShader[f] != current) {
                if (open) {
                    glEnd();
                    if (textures) textures->EndTexturedDrawing();
                }
                current = faceShader[f];
                if (textures) textures->ApplyShader(current);
                glBegin(GL_TRIANGLES);
                open = true;
            }
            if (faceVisible[f]) {
                ++sent;
                for (int k = 0; k < 3; ++k) {
                    glTexCoord2fv(&texCoords[faces[f].coord[k]].x);
                    glVertex3fv(&worldVertices[faces[f].vertex[k]].x);
                }
            }
        }
    }
    if (open) {
        glEnd();
        if (textures) textures->EndTexturedDrawing();
    }
    return sent;
}

void CModel::DrawFaceEdges() const {
    if (empty) return;
    glColor3f(1.0f, 1.0f, 1.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBegin(GL_TRIANGLES);
    for (uint32_t f = 0; f < faceCount; ++f)
        for (int k = 0; k < 3; ++k) glVertex3fv(&worldVertices[faces[f].vertex[k]].x);
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void CModel::DrawFaceNormals() const {
    if (empty) return;
    glBegin(GL_LINES);
    for (uint32_t f = 0; f < faceCount; ++f) {
        const CVector3& p0 = worldVertices[faces[f].vertex[0]];
        const CVector3& p1 = worldVertices[faces[f].vertex[1]];
        const CVector3& p2 = worldVertices[faces[f].vertex[2]];
        const CVector3 c = (p0 + p1 + p2) / 3.0f;
        CVector3 n = Cross(p1 - p0, p2 - p0);
        n.SetLength(0.1f);
        const CVector3 tip = c + n;
        glVertex3fv(&c.x);
        glVertex3fv(&tip.x);
    }
    glEnd();
    glColor3f(1.0f, 1.0f, 1.0f);
}

void CModel::DrawOctreeNodes() const {
    if (empty) return;
    glColor3f(1.0f, 1.0f, 1.0f);
    octree.DrawNodes();
}

// ---------------------------------------------------------------- ray test

bool CModel::IntersectsRay(const CRay& rayIn) const {
    if (empty) return false;
    CRay ray = rayIn;
    ray.NormalizeDirection();
    for (uint32_t f = 0; f < faceCount; ++f) {
        const CVector3& p0 = worldVertices[faces[f].vertex[0]];
        const CVector3& p1 = worldVertices[faces[f].vertex[1]];
        const CVector3& p2 = worldVertices[faces[f].vertex[2]];
        float t = 0.0f;
        if (RayHitsTriangle(ray, p0, p1, p2, t)) return true;
    }
    return false;
}
