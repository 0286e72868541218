#pragma once
// CLensFlare: one lens flare, a chain of textured, coloured squares drawn over
// the finished picture along the line from the screen's centre through the
// projected position of a bright light.
//
// A flare file (ZPLFF) lives under "Data\\Lens Flares\\" and is read through
// the file manager; its shader set is the file of the same path ending in
// "srf", of which the first shader textures every element. The file:
// little-endian, no padding, the engine's 13-byte header ("ZPLFF", version
// 100), the element count N (4 bytes), then N element records of 24 bytes
// (SLensFlareElement). A file that cannot be read, has the wrong header or a
// count its size cannot hold is reported as an error and the flare becomes
// the empty flare: no elements, the "empty" placeholder shader, nothing drawn.
//
// The light's position is seen as from the world origin with the camera's
// orientation, so it is in effect a direction: moving the camera does not
// move the flare on the screen, turning it does. Each frame the update decides
// whether the light is visible (in front of the camera, inside its viewport,
// not behind an occluder model) and where it lands; the draw fades the flare
// toward that decision at 0.625 per second of frame time (a full fade takes
// 1.6 s) and draws its elements in the overlay pass.
//
// Element i is a square of half-side size centred on the screen's centre plus
// position times the light's offset from the centre, in the overlay's units
// (the window is 4 wide and 3 high): position 0 sits on the centre, 1 on the
// light, -1 mirrored through the centre. Its colour is multiplied by the fade.
// The grid's units are square only on a 4:3 picture: an element keeps size
// as its half-height and takes the half-width that makes it square in pixels,
// so that a round halo stays round on a wide or a tall picture (a 4:3 one is
// drawn exactly as the size says).

#include <cstdint>

#include "engine/core/math.h"
#include "engine/files/texture_manager.h"

class CMessageManager;
class CMemoryManager;
class CFileManager;
class CTimer;
class CModelManager;
class COpenGLSubsystem;
class CCamera;
class CFile;

// One element of a flare; also its 24-byte record in the file.
struct SLensFlareElement {
    uint32_t frame;                // frame of the shader's first layer that the element shows
    float    red, green, blue;     // colour, multiplied by the fade when drawn
    float    size;                 // half the side of the square, in overlay units
    float    position;             // on the line from the centre (0) through the light (1)
};
static_assert(sizeof(SLensFlareElement) == 24, "the element is also the file record");

class CLensFlare {
public:
    static constexpr int32_t kFileVersion   = 100;
    static constexpr int32_t kElementBytes  = 24;
    static constexpr float   kFadePerSecond = 0.625f;

    CLensFlare();
    ~CLensFlare() = default;
    CLensFlare(const CLensFlare&) = delete;
    CLensFlare& operator=(const CLensFlare&) = delete;

    // The services every flare uses; not owned.
    void SetServices(CMessageManager* messageManager, CMemoryManager* memoryManager, CFileManager* fileManager,
                     CTimer* timerIn, CTextureManager* textureManager, CModelManager* modelManager,
                     COpenGLSubsystem* openGL);
    // Releases the flare, then reads "Data\\Lens Flares\\<name>" and its shader
    // set; false (reported, the flare left empty) when the file cannot be used.
    bool Load(const char* name);
    // The empty flare: no elements, the default shader of "empty"; it is
    // updated like any flare and draws nothing.
    void MakeEmpty();
    // Frees the elements and the shader; the record holds no flare afterwards.
    void Release();
    void SetPosition(const CVector3& point) { position = point; }

    // Decides visibility and the screen offset for camera (once per frame).
    void Update(const CCamera& camera);
    // Moves the fade on by the frame time and draws the elements (overlay
    // pass) over a picture of width x height pixels, each element square in
    // pixels at every aspect (see above).
    void Draw(float width, float height);

    // Services, not owned.
    CMessageManager*   messages;
    CMemoryManager*    memory;
    CFileManager*      files;
    CTimer*            timer;
    CTextureManager*   textures;
    CModelManager*     models;
    COpenGLSubsystem*  gl;

    bool               empty;          // true while the record holds no flare
    bool               visible;        // result of the last update
    CVector3           position;       // the light, seen from the origin
    CVector3           screenOffset;   // the light relative to the screen's centre (overlay units; z depth + 1)
    int32_t            elementCount;
    SLensFlareElement* elements;       // elementCount records (memory manager), owned
    SShader            shader;         // the one shader of the flare's shader set
    int32_t            shaderHandle;   // its index in the texture manager, -1 for none
    float              fade;           // brightness factor 0..1
    uint32_t           generation;     // counts releases: a new value for every flare the record holds
};

// Reads the elements of an open flare file at its start: checks the header
// (label names the file in the messages), reads the count and checks that
// the file holds that many records, then reads them into memory allocated
// from memory. Raises SFileErrorExceptionStruct through the file (open it
// with throw-on-error) with the format messages; *count stays 0 and nothing
// stays allocated after a failure. Shared by the loader and the flare tools.
SLensFlareElement* LensFlare_ReadElements(CFile& file, CMemoryManager* memory, const char* label,
                                          int32_t* count);
