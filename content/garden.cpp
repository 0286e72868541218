#include "content/garden.h"

#include <cstdio>

#include "content/meshes.h"
#include "content/noise.h"
#include "content/output.h"
#include "content/paint.h"
#include "content/soundtrack.h"
#include "content/terrain.h"

namespace {

// A model file and its shader set under Data\Models\.
bool AddModel(CContentOutput& output, const std::string& name, const SWriterModel& model) {
    std::string problem = ModelWriter_Check(model);
    if (!problem.empty()) {
        fprintf(stderr, "content: %s: %s\n", name.c_str(), problem.c_str());
        return false;
    }
    const std::string path = "Data\\Models\\" + name;
    output.AddBytes(path, ModelWriter_EncodeModel(model));
    output.Begin();
    return output.AddBytes(ModelWriter_ShaderSetPath(path), ModelWriter_EncodeShaderSet(model.shaders));
}

}  // namespace

bool MakeGarden(CContentOutput& output, unsigned seed) {
    CTerrain terrain(seed);
    bool ok = true;

    output.Begin();
    ok = ok && output.AddImage("floor.jpg", PaintFloor(terrain, seed + 100, 2048, 512), 24);
    output.Begin();
    ok = ok && AddModel(output, "floor.mlf", MakeFloor(terrain));

    output.Begin();
    ok = ok && output.AddImage("sky.tga", PaintSky(512, 256), 24);
    output.Begin();
    ok = ok && AddModel(output, "sky_1.mlf", MakeSkyDome(terrain));
    output.Begin();
    ok = ok && output.AddImage("clouds.tga", PaintClouds(seed + 200, 512, 512), 24);
    output.Begin();
    ok = ok && AddModel(output, "sky_0.mlf", MakeCloudLayer(seed + 210));

    output.Begin();
    ok = ok && output.AddImage("grass.tga", PaintGrass(seed + 300, 512, 256), 32);
    output.Begin();
    ok = ok && AddModel(output, "grass.mlf", MakeGrass(terrain, seed + 310));

    for (int species = 0; species < kSpeciesCount && ok; ++species) {
        char name[64];
        output.Begin();
        snprintf(name, sizeof(name), "butterfly%d.tga", species);
        ok = output.AddImage(name, PaintButterfly(species, seed + 400 + unsigned(species), 256, 128), 32);
        output.Begin();
        snprintf(name, sizeof(name), "butterfly%d.mlf", species);
        ok = ok && AddModel(output, name, MakeButterfly(species));
    }

    for (int frame = 0; frame < kFlareFrames && ok; ++frame) {
        output.Begin();
        char name[64];
        snprintf(name, sizeof(name), "Lens Flares\\sun%d.tga", frame);
        ok = output.AddImage(name, PaintFlareFrame(frame, 128), 8);
    }

    output.Begin();
    ok = ok && output.AddBytes("Data\\Music\\soundtrack.mp3", MakeSoundtrack(seed + 500));
    return ok;
}

bool MakeReferenceLayer(CContentOutput& output, unsigned seed) {
    // One textured layer over the whole window, the way the art budget was
    // measured: a 256 x 256 texture, mipmapped, on a quad in front of the
    // camera wider than any window. Everything else is a speck out of sight.
    bool ok = true;
    CPicture picture(256, 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            float n = 0.5f + 0.5f * Fbm2(float(x) / 32.0f, float(y) / 32.0f, seed, 4, 0.5f, 8, 8);
            picture.At(x, y) = Mix(Rgb(0x5f8f3a), Rgb(0xa9c6e2), n);
        }
    }
    output.Begin();
    ok = ok && output.AddImage("layer.tga", picture, 24);

    SWriterModel layer;
    layer.frames.resize(1);
    const float distance = 50.0f, t = SGardenView::HalfHeight(16.0f / 9.0f);
    const float corners[4][2] = {{-1.2f, -1.2f}, {1.2f, -1.2f}, {1.2f, 1.2f}, {-1.2f, 1.2f}};
    for (const auto& c : corners) {
        CVector3 eye(c[0] * 16.0f / 9.0f * t * distance, c[1] * t * distance, -distance);
        CVector3 p = SGardenView::Position() + SGardenView::EyeDirectionToWorld(eye);
        layer.frames[0].push_back(SWriterPoint{p.x, p.y, p.z});
        layer.texCoords.push_back(SWriterCoord{(c[0] + 1.2f) / 2.4f * 4.0f, (c[1] + 1.2f) / 2.4f * 3.0f});
    }
    AddQuad(layer, 0, 1, 2, 3);
    layer.groups.push_back(SWriterGroup{0, 2});
    SWriterShader shader;
    SWriterLayer textured;
    textured.texture = "layer.tga";
    textured.flags = kWriterLayerMipmaps;
    textured.wrap = 1;
    shader.layers.push_back(textured);
    layer.shaders.push_back(shader);
    output.Begin();
    ok = ok && AddModel(output, "floor.mlf", layer);

    // A tiny triangle far behind the camera for every other model.
    SWriterModel speck;
    speck.frames.resize(1);
    speck.frames[0] = {SWriterPoint{0, -500, 0}, SWriterPoint{0.01f, -500, 0}, SWriterPoint{0, -500, 0.01f}};
    speck.texCoords = {SWriterCoord{0, 0}, SWriterCoord{1, 0}, SWriterCoord{0, 1}};
    speck.faces.push_back(SWriterFace{{0, 1, 2}, {0, 1, 2}});
    speck.groups.push_back(SWriterGroup{0, 1});
    speck.shaders.push_back(shader);
    SWriterModel animated = speck;
    animated.animated = true;
    animated.framesPerSecond = 1.0f;
    for (const char* name : {"sky_1.mlf", "sky_0.mlf"}) {
        output.Begin();
        ok = ok && AddModel(output, name, speck);
    }
    output.Begin();
    ok = ok && AddModel(output, "grass.mlf", animated);
    for (int species = 0; species < kSpeciesCount && ok; ++species) {
        char name[64];
        snprintf(name, sizeof(name), "butterfly%d.mlf", species);
        output.Begin();
        ok = AddModel(output, name, animated);
    }
    output.Begin();
    ok = ok && output.AddBytes("Data\\Music\\soundtrack.mp3", MakeSoundtrack(seed + 500));
    return ok;
}
