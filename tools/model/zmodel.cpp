// zmodel: the content maker's model writer.
//
//   zmodel DESCRIPTION OUT.mlf   write OUT.mlf and its shader set OUT.srf from
//                                a text description (model_writer.h)
//   zmodel info FILE.mlf         read FILE.mlf and its shader set with the
//                                engine's own loader and print the counts, the
//                                frame rate and each group with its shader
//
// Paths are taken as typed. Notes about a model that is valid but may not
// look as meant go to standard error; so do the errors the engine's loader
// reports (its log goes to a temporary folder that is removed on exit).
// Exit status: 0 done, 1 a file could not be read, checked or written, 2 usage.


#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file_manager.h"
#include "engine/files/texture_manager.h"
#include "engine/platform/sys_files.h"
#include "engine/platform/sys_paths.h"
#include "engine/render/octree.h"
#include "engine/scene/model.h"
#include "tools/model/model_writer.h"

namespace {

int Usage() {
    fprintf(stderr,
            "usage: zmodel DESCRIPTION OUT.mlf   write a model file and its shader set\n"
            "       zmodel info FILE.mlf         print what the engine reads from it\n");
    return 2;
}

const char* const kBlendNames[] = {
    "zero",      "one",           "dst_color", "one_minus_dst_color", "src_alpha", "one_minus_src_alpha",
    "dst_alpha", "one_minus_dst_alpha", "src_alpha_saturate", "src_color", "one_minus_src_color",
};

const char* BlendName(int32_t code) {
    return code >= 0 && code < int32_t(sizeof(kBlendNames) / sizeof(kBlendNames[0])) ? kBlendNames[code] : "?";
}

// The engine's message, memory and file managers with the log in a temporary folder.
class CEngineServices {
public:
    CEngineServices() : logFolder{} {}
    ~CEngineServices() {
        octreeBuilder.Shutdown();
        textures.Shutdown();
        files.Shutdown();
        memory.Shutdown();
        messages.Shutdown();
        if (logFolder[0]) {
            char log[kMaxText * 2];
            if (Sys_JoinPath(logFolder, "zmodel.html", log, int(sizeof(log)))) Sys_RemoveFile(log);
            Sys_RemoveFolder(logFolder);
        }
    }

    bool Init() {
        if (!Sys_CreateTempFolder("zmodel", logFolder, int(sizeof(logFolder)))) {
            logFolder[0] = 0;
            fprintf(stderr, "zmodel: cannot create a temporary folder\n");
            return false;
        }
        char cwd[kMaxText];
        if (!Sys_GetCurrentFolder(cwd, int(sizeof(cwd)))) {
            fprintf(stderr, "zmodel: cannot find the current folder\n");
            return false;
        }
        messages.Init(logFolder, "zmodel");
        memory.Init(&messages);
        files.SetBaseFolder(cwd);
        files.Init(&messages, &memory, logFolder);   // an empty folder: no packs
        // Shader sets are only read here: no OpenGL, no textures.
        textures.Init(&messages, &memory, &files, nullptr, nullptr, nullptr);
        octreeBuilder.Init(&messages, &memory);
        return true;
    }

    // The errors reported since index first, without their log framing.
    void PrintErrors(int first) const {
        for (int i = first; i < messages.GetStoreCount(); ++i) {
            if (messages.GetStoredKind(i) != 2) continue;
            std::string text = messages.GetStoredText(i);
            const size_t begin = text.find_first_not_of("\n");
            const size_t end = text.find_last_not_of("\n");
            if (begin != std::string::npos) fprintf(stderr, "zmodel: %s\n", text.substr(begin, end - begin + 1).c_str());
        }
    }

    char            logFolder[kMaxText];
    CMessageManager messages;
    CMemoryManager  memory;
    CFileManager    files;
    CTextureManager textures;
    COctreeBuilder  octreeBuilder;
};

int Info(const char* path) {
    CEngineServices engine;
    if (!engine.Init()) return 1;
    // The model without its shaders (no OpenGL here), then the shader set on its own.
    SModelServices services{&engine.messages, &engine.memory, &engine.files, nullptr, nullptr, &engine.octreeBuilder};
    CModel model;
    const int first = engine.messages.GetStoreCount();
    if (!model.LoadPath(services, path, path, false)) {
        engine.PrintErrors(first);
        return 1;
    }
    const std::string shaderPath = ModelWriter_ShaderSetPath(path);
    SShader* shaders = static_cast<SShader*>(engine.memory.Allocate(sizeof(SShader) * (model.GetGroupCount() + 1)));
    const bool shadersRead = engine.textures.ReadShaderSet(shaderPath.c_str(), int32_t(model.GetGroupCount()), shaders);
    engine.PrintErrors(first);

    printf("faces %u\nvertices %u\ngroups %u\ntexture_coordinates %u\nextra_coordinates %u\n",
           model.GetFaceCount(), model.GetVertexCount(), model.GetGroupCount(), model.GetTexCoordCount(),
           model.GetExtraCoordCount());
    printf("animated %d\nframes %u\nframes_per_second %g\noctree_nodes %d\n", model.IsAnimated() ? 1 : 0,
           model.GetFrameCount(), double(model.GetFramesPerSecond()), model.GetOctree().GetNodeCount());
    for (uint32_t g = 0; g < model.GetGroupCount(); ++g) {
        const SModelGroup& group = model.GetGroups()[g];
        printf("group %u first_face %u faces %u\n", g, group.firstFace, group.faceCount);
        const SShader& shader = shaders[g];
        for (uint32_t l = 0; l < shader.layerCount && l < 2; ++l) {
            const SShaderLayer& layer = shader.layers[l];
            printf("  layer %u \"%s\" flags %u frames %u duration %u wrap %s environment %s", l, layer.textureName,
                   layer.flags, layer.frameCount, layer.frameDuration, layer.wrap == 1 ? "repeat" : "clamp",
                   layer.environment == 0 ? "modulate" : "keep");
            if (layer.flags & kLayerBlend)
                printf(" blend %s %s", BlendName(layer.sourceBlend), BlendName(layer.destinationBlend));
            printf("\n");
        }
    }
    return shadersRead ? 0 : 1;
}

int Write(const char* description, const char* out) {
    SWriterModel model;
    std::string error;
    if (!ModelWriter_ReadDescription(description, &model, &error) || !ModelWriter_Write(model, out, &error)) {
        fprintf(stderr, "zmodel: %s\n", error.c_str());
        return 1;
    }
    const std::string notes = ModelWriter_Notes(model);
    if (!notes.empty()) fprintf(stderr, "zmodel: note: %s", notes.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Usage();
    try {
        return strcmp(argv[1], "info") == 0 ? Info(argv[2]) : Write(argv[1], argv[2]);
    } catch (const SFatalErrorExceptionStruct& e) {
        fprintf(stderr, "zmodel: %s\n", e.message);
        return 1;
    }
}
