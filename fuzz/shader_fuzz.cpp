// Fuzzes the shader-set reader: any input ends in shaders or in default
// shaders with an error in the log.

#include <cstring>

#include "engine/files/texture_manager.h"
#include "fuzz/image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SFuzzEngine engine("shader_fuzz");
    static CTextureManager* textures = [] {
        static CTextureManager manager;
        manager.Init(&engine.messages, &engine.memory, &engine.files, nullptr, nullptr, nullptr);
        return &manager;
    }();
    const std::string name = engine.Put(data, size);
    SShader shaders[4];
    textures->ReadShaderSet(name.c_str(), 4, shaders);
    for (const SShader& shader : shaders)
        for (const SShaderLayer& layer : shader.layers)
            if (strnlen(layer.textureName, sizeof(layer.textureName)) == sizeof(layer.textureName)) __builtin_trap();
    return 0;
}
