#include "content/garden.h"

#include "content/output.h"
#include "content/paint.h"
#include "content/terrain.h"

bool MakeGarden(CContentOutput& output, unsigned seed) {
    CTerrain terrain(seed);
    bool ok = true;

    output.Begin();
    ok = ok && output.AddImage("floor.tga", PaintFloor(terrain, seed + 100, 2048, 512), 24);
    output.Begin();
    ok = ok && output.AddImage("sky.tga", PaintSky(512, 256), 24);
    output.Begin();
    ok = ok && output.AddImage("clouds.tga", PaintClouds(seed + 200, 512, 512), 24);
    output.Begin();
    ok = ok && output.AddImage("grass.tga", PaintGrass(seed + 300, 512, 256), 32);
    for (int species = 0; species < kSpeciesCount && ok; ++species) {
        output.Begin();
        char name[64];
        snprintf(name, sizeof(name), "butterfly%d.tga", species);
        ok = output.AddImage(name, PaintButterfly(species, seed + 400 + unsigned(species), 256, 128), 32);
    }
    for (int frame = 0; frame < kFlareFrames && ok; ++frame) {
        output.Begin();
        char name[64];
        snprintf(name, sizeof(name), "Lens Flares\\sun%d.tga", frame);
        ok = output.AddImage(name, PaintFlareFrame(frame, 128), 8);
    }
    return ok;
}
