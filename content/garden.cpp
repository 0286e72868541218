#include "content/garden.h"

#include <cstdio>

#include "content/meshes.h"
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
