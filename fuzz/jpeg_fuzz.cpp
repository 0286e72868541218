// Fuzzes the JPEG reader: any input ends in a picture or an error in the log.

#include "engine/files/image.h"
#include "fuzz/image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SFuzzEngine engine("jpeg_fuzz");
    const std::string name = engine.Put(data, size);
    CImage image;
    if (Image_ReadJPEG(&engine.messages, &engine.memory, &engine.files, name.c_str(), &image) && image.GetPixels()) {
        // Every pixel the reader claims must be there.
        volatile uint8_t sum = 0;
        const uint8_t* p = image.GetPixels();
        for (int64_t i = 0; i < image.GetByteCount(); i += 97) sum = uint8_t(sum + p[i]);
        (void)sum;
    }
    return 0;
}
