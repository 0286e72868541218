// Dialogs and movie recording load their libraries on first use. When a
// library is missing or lacks a function, the feature must report itself
// unavailable (and say why on standard error), never crash. Each case runs in
// a fresh child process: a library is tried once per process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/platform/sys_dialog.h"
#include "engine/platform/sys_library.h"
#include "engine/platform/sys_movie.h"
#include "tests/support/scratch_folder.h"

namespace {

// Every feature call, through a library that does not fit; exits 0 when each
// one failed the way a caller expects. The child made its own scratch folder
// when it ran the test up to here, and exit() skips its destructor, so the
// folder goes first.
void UseFeaturesWithout(const char* library, const CScratchFolder& folder) {
    const std::string moviePath = folder.Join("movie000.avi");
    Sys_LibraryRedirect(library);
    bool ok = !Sys_DialogOpenDisplay() && !Sys_DialogOpenDisplay();
    SSysDialog* dialog = Sys_DialogCreate("Settings", 0, nullptr, nullptr);
    ok = ok && dialog == nullptr && Sys_DialogRun(dialog, 0) == kDialogClosed;
    SSysMovie movie{};
    ok = ok && !Sys_MovieHasEncoder("mjpeg") && !Sys_MovieOpen(&movie, moviePath.c_str(), "mjpeg", 64, 48, 33) &&
         movie.state == nullptr && access(moviePath.c_str(), F_OK) != 0 && Sys_MovieClose(&movie);
    std::error_code ignored;
    std::filesystem::remove_all(folder.Path(), ignored);
    exit(ok ? 0 : 1);
}

TEST(LibraryLoadingTest, FeaturesAreUnavailableWhenTheirLibraryDoesNotFit) {
    if (!Sys_HasDisplay()) GTEST_SKIP() << "the dialogs need a display";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CScratchFolder folder;
    // A file that is not there, and a real library without the functions.
    EXPECT_EXIT(UseFeaturesWithout("liblumeria-absent.so", folder), testing::ExitedWithCode(0),
                "Cannot load liblumeria-absent.so.*dialogs unavailable(.|\n)*"
                "Cannot load liblumeria-absent.so.*movie recording unavailable");
    EXPECT_EXIT(UseFeaturesWithout("libm.so.6", folder), testing::ExitedWithCode(0),
                "Cannot find g[a-z_]* in libgtk-3.so.0: dialogs unavailable(.|\n)*"
                "Cannot find av[a-z_]* in libavutil.so.[0-9]+: movie recording unavailable");
}

}  // namespace
