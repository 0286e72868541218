/*
 * Loads a flare's element records and its one shader, decides each frame from a camera whether the
 * light shows and where, and draws the elements as coloured squares in the overlay. SetServices
 * must run before Load or MakeEmpty, since both reach the memory and texture managers through the
 * stored pointers. Each frame Update sets visible and screenOffset; Draw then moves fade toward
 * visible and draws from screenOffset. Release returns the record to empty and bumps generation on
 * every call.
 */
#include "engine/scene/lens_flare.h"

#include "engine/render/opengl_api.h"

#include <cstdio>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/core/timer.h"
#include "engine/files/file.h"
#include "engine/files/file_manager.h"
#include "engine/render/opengl_subsystem.h"
#include "engine/scene/camera.h"
#include "engine/scene/model_manager.h"

namespace {
// Prefix joined to the flare name to form the path the file manager opens.
constexpr char kFolder[] = "Data\\Lens Flares\\";
}  // namespace

SLensFlareElement* LensFlare_ReadElements(CFile& file, CMemoryManager* memory, const char* label, int32_t* count) {
    *count = 0;
    file.ReadHeader("ZPLFF", CLensFlare::kFileVersion, label);
    const int32_t n = file.ReadValue<int32_t>();
    // A count the file cannot hold is a malformed file, found before anything is allocated.
    if (n < 0 || int64_t(n) * CLensFlare::kElementBytes > int64_t(file.GetSize()) - file.GetPosition()) {
        SFileErrorExceptionStruct error;
        snprintf(error.message, sizeof(error.message), "Incorrect %s file format", label);
        throw error;
    }
    // An empty chain allocates nothing: the caller gets null with a count of 0, and Draw never
    // indexes it because its loop runs zero times.
    if (n == 0) return nullptr;
    SLensFlareElement* elements =
        static_cast<SLensFlareElement*>(memory->Allocate(size_t(n) * sizeof(SLensFlareElement)));
    // A read that throws part way would otherwise leave the block allocated, so it is freed and
    // the exception rethrown with *count still 0.
    try {
        for (int32_t i = 0; i < n; ++i) {
            SLensFlareElement& e = elements[i];
            file.ReadValue(e.frame);
            file.ReadValue(e.red);
            file.ReadValue(e.green);
            file.ReadValue(e.blue);
            file.ReadValue(e.size);
            file.ReadValue(e.position);
        }
    } catch (...) {
        memory->Free(elements);
        throw;
    }
    *count = n;
    return elements;
}

// Starts empty, with no shader handle (-1) and every service null; SetServices has to run before
// anything is loaded.
CLensFlare::CLensFlare()
    : messages(nullptr),
      memory(nullptr),
      files(nullptr),
      timer(nullptr),
      textures(nullptr),
      models(nullptr),
      gl(nullptr),
      empty(true),
      visible(false),
      position(0.0f),
      screenOffset(0.0f),
      elementCount(0),
      elements(nullptr),
      shader{},
      shaderHandle(-1),
      fade(0.0f),
      generation(0) {}

void CLensFlare::SetServices(CMessageManager* messageManager, CMemoryManager* memoryManager,
                             CFileManager* fileManager, CTimer* timerIn, CTextureManager* textureManager,
                             CModelManager* modelManager, COpenGLSubsystem* openGL) {
    messages = messageManager;
    memory = memoryManager;
    files = fileManager;
    timer = timerIn;
    textures = textureManager;
    models = modelManager;
    gl = openGL;
}

// Only a record that holds a flare, loaded or made empty, owns elements and a shader handle, so
// calling this twice frees nothing twice; the fields are reset on every call.
void CLensFlare::Release() {
    if (!empty) {
        if (elements) memory->Free(elements);
        if (shaderHandle >= 0) textures->ReleaseShader(shaderHandle);
    }
    empty = true;
    visible = false;
    // Every release, even of an already empty record, gives a new generation, which tells the
    // manager that states it keeps for other areas belong to an older flare.
    ++generation;
    elements = nullptr;
    elementCount = 0;
    shaderHandle = -1;
    position = CVector3(0.0f);
    screenOffset = CVector3(0.0f);
    fade = 0.0f;
}

bool CLensFlare::Load(const char* name) {
    // Releasing first means any failure below leaves the record empty, with no elements and no
    // shader.
    Release();
    char path[kMaxText];
    snprintf(path, sizeof(path), "%s%s", kFolder, name);
    CFile file;
    try {
        files->Open(&file, path, kFileReadBytes, true);
        int32_t count = 0;
        SLensFlareElement* read = LensFlare_ReadElements(file, memory, name, &count);
        file.Close();
        // The shader set: the same path ending in "srf"; a missing or short
        // set is reported by the texture manager and leaves the "empty" shader.
        char setPath[kMaxText];
        CopyText(setPath, path);
        size_t length = strlen(setPath);
        // The last three characters are overwritten in place, with the terminator included in the
        // four bytes; a path shorter than three characters becomes just "srf".
        CopyText(setPath + (length >= 3 ? length - 3 : 0), 4, "srf");
        textures->ReadShaderSet(setPath, 1, &shader);
        // The elements are stored only after the shader set has been read.
        elements = read;
        elementCount = count;
        shaderHandle = textures->AddShader(shader);
    } catch (const SFileErrorExceptionStruct& error) {
        messages->Error("%s", error.message);
        return false;
    }
    // A new flare starts visible with fade 0, so Draw fades it in over 1.6 s instead of showing it
    // at once.
    visible = true;
    fade = 0.0f;
    empty = false;
    return true;
}

void CLensFlare::MakeEmpty() {
    Release();
    // Clearing empty lets Update and Draw run on the record, while elementCount 0 keeps Draw from
    // emitting anything; Release later frees the registered placeholder shader.
    empty = false;
    elementCount = 0;
    CTextureManager::DefaultShader("empty", &shader);
    shaderHandle = textures->AddShader(shader);
}

void CLensFlare::Update(const CCamera& camera) {
    // Assumed visible until one of the three tests below fails.
    visible = true;
    // The light is seen from the origin with the camera's orientation.
    const CMatrix projection = camera.GetProjection();
    const CMatrix rotation = camera.GetView(CCamera::kRotationView);
    // Both matrices are in OpenGL's order, so rotation * projection holds the
    // transposed clip matrix; its near plane is clip row 2 plus row 3.
    const CMatrix clip = rotation * projection;
    const float*  m = clip.m;
    // Each coefficient adds entries one apart within a group of four, drawn from the transposed
    // clip matrix's rows 2 and 3; a negative distance puts the light behind the near plane.
    const CPlane nearPlane(m[2] + m[3], m[6] + m[7], m[10] + m[11], m[14] + m[15]);
    // When the light is hidden and the flare has already faded out there is nothing to draw, so
    // the rest is skipped; while it is still fading, the work goes on so the fading flare keeps
    // following the light.
    if (nearPlane.Distance(position) < 0.0f) {
        visible = false;
        if (fade < kEpsilon) return;
    }
    // Inside the viewport, border included (the rectangle's origin is taken
    // as the window's corner, which every camera here has).
    const SViewportRectangle rect = camera.GetViewportRectangle();
    const CVector3 s = COpenGLSubsystem::ProjectToScreen(position, rotation.m, projection.m, rect.AsArray());
    if (s.x < rect.x || s.y < rect.y || s.x > rect.width || s.y > rect.height) {
        visible = false;
        if (fade < kEpsilon) return;
    }
    // Not behind an occluder model.
    const CVector3 eye = camera.GetPosition();
    if (models && models->IsOccluderHit(CRay(eye, position - eye))) {
        visible = false;
        if (fade < kEpsilon) return;
    }
    // Maps the viewport onto the overlay's 4 x 3 grid around its centre: x runs from -2 at the
    // left to 2 at the right and y from -1.5 to 1.5; e.g. s.x = 0.75 * width gives 1. The depth is
    // shifted by 1.
    screenOffset = CVector3(4.0f * s.x / rect.width - 2.0f, 3.0f * s.y / rect.height - 1.5f, s.z + 1.0f);
}

void CLensFlare::Draw(float width, float height) {
    // Skipped only when hidden and fully faded; a hidden flare with fade left still draws, dimmer
    // each frame.
    if (!visible && fade < kEpsilon) return;
    // Grid units across per unit up that make a square in pixels: 1 at 4:3.
    const float across = width > 0.0f && height > 0.0f ? (4.0f * height) / (3.0f * width) : 1.0f;
    const float step = timer->GetFrameTime() * kFadePerSecond;
    // The fade moves by frame time times 0.625 and is clamped to 0..1; at 0.016 s per frame that
    // is 0.01 per frame.
    fade = visible ? (fade + step < 1.0f ? fade + step : 1.0f) : (fade - step > 0.0f ? fade - step : 0.0f);
    for (int32_t i = 0; i < elementCount; ++i) {
        const SLensFlareElement& e = elements[i];
        // The grid's centre is (2, 1.5); an element with position 0.5 and an offset x of 1 sits at
        // x = 2.5. z is 4 plus the scaled offset z.
        const CVector3 c = CVector3(2.0f, 1.5f, 4.0f) + screenOffset * e.position;
        // Selects the element's frame on layer 0 of the flare's one shader.
        textures->BindLayer(shaderHandle, 0, int32_t(e.frame));
        glColor3f(e.red * fade, e.green * fade, e.blue * fade);
        // The picture is mirrored left to right on the square.
        const float sx = e.size * across;
        // Four corners in a strip give the two triangles counted below; the corners with u = 0 are
        // on the right.
        glBegin(GL_TRIANGLE_STRIP);
        glTexCoord2f(0.0f, 0.0f);
        glVertex3f(c.x + sx, c.y - e.size, c.z);
        glTexCoord2f(0.0f, 1.0f);
        glVertex3f(c.x + sx, c.y + e.size, c.z);
        glTexCoord2f(1.0f, 0.0f);
        glVertex3f(c.x - sx, c.y - e.size, c.z);
        glTexCoord2f(1.0f, 1.0f);
        glVertex3f(c.x - sx, c.y + e.size, c.z);
        glEnd();
        textures->EndTexturedDrawing();
        // Two triangles per element, matching the manager's statistics.
        if (gl) gl->GetState()->AddTriangles(2);
    }
}
