// Movie recording on Windows is not built yet: no encoder is known, and
// opening a movie fails with that reason, which the capture writes to the log.
#include "engine/platform/sys_movie.h"

#include <cstdio>

namespace {

void Say(char* reason, int reasonSize, const char* text) {
    if (reason && reasonSize > 0) snprintf(reason, size_t(reasonSize), "%s", text);
}

}  // namespace

bool Sys_MovieHasEncoder(const char*) { return false; }

bool Sys_MovieOpen(SSysMovie* movie, const char*, const char*, int32_t, int32_t, int32_t) {
    if (movie) *movie = SSysMovie{};
    return false;
}

bool Sys_MovieWriteFrame(SSysMovie*, const uint8_t*, int64_t, char* reason, int reasonSize) {
    Say(reason, reasonSize, "movie recording is not part of the Windows build yet");
    return false;
}

bool Sys_MovieClose(SSysMovie* movie, char*, int) {
    if (movie) *movie = SSysMovie{};
    return true;
}
