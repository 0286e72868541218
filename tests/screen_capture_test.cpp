// Screenshots and movies of a real engine window on the test X server: a
// known pattern is drawn, captured through the "sc_" commands, and read back
// by outside programs (ImageMagick for TGA and JPEG, ffprobe and ffmpeg for
// the movies) or, for ZPIGF, by the engine's own reader. Then the whole
// program records a bounded run, and a recording cut short by SIGKILL.
#include <gtest/gtest.h>

#include "engine/render/opengl_api.h"
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/core/config.h"
#include "engine/core/input.h"
#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/core/timer.h"
#include "engine/files/file_manager.h"
#include "engine/files/image.h"
#include "engine/files/image_formats.h"
#include "engine/files/texture_manager.h"
#include "engine/media/screen_capture.h"
#include "engine/render/opengl_subsystem.h"
#include "engine/render/opengl_window.h"
#include "tests/support/core_managers.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

struct SRGB {
    int r, g, b;
};

// The pattern: blue ground, a red top-left and a yellow top-right quadrant,
// and a white 40-pixel square whose left edge moves with shift (in pixels).
// Rows and columns are counted from the top-left corner.
SRGB Expected(int x, int y, int shift) {
    if (x >= 100 + shift && x < 140 + shift && y >= 400 && y < 440) return {255, 255, 255};
    if (y < kHeight / 2) return x < kWidth / 2 ? SRGB{255, 0, 0} : SRGB{255, 255, 0};
    return {0, 0, 255};
}

void DrawPattern(int shift) {
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, kHeight, 0, -1, 1);   // window pixels, top-left origin
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    auto rect = [](float x0, float y0, float x1, float y1, float r, float g, float b) {
        glColor3f(r, g, b);
        glBegin(GL_QUADS);
        glVertex2f(x0, y0);
        glVertex2f(x1, y0);
        glVertex2f(x1, y1);
        glVertex2f(x0, y1);
        glEnd();
    };
    rect(0, 0, kWidth / 2, kHeight / 2, 1, 0, 0);
    rect(kWidth / 2, 0, kWidth, kHeight / 2, 1, 1, 0);
    rect(100 + shift, 400, 140 + shift, 440, 1, 1, 1);
}

// Raw RGB, top row first, of width * height pixels; empty when the size differs.
struct SPicture {
    int         width = 0, height = 0;
    std::string rgb;
    SRGB At(int x, int y) const {
        size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return {uint8_t(rgb[i]), uint8_t(rgb[i + 1]), uint8_t(rgb[i + 2])};
    }
};

// Compares picture with the pattern at a grid of points (each 3 pixels away
// from every edge of the pattern, so that JPEG's blur does not reach them).
void ExpectPattern(const SPicture& picture, int shift, int tolerance, const std::string& what) {
    ASSERT_EQ(picture.width, kWidth) << what;
    ASSERT_EQ(picture.height, kHeight) << what;
    ASSERT_EQ(picture.rgb.size(), size_t(kWidth) * kHeight * 3) << what;
    int bad = 0;
    const int xs[] = {3, 200, 396, 404, 600, 796, 103 + shift, 120 + shift, 136 + shift};
    const int ys[] = {3, 150, 296, 304, 403, 420, 436, 500, 596};
    for (int y : ys) {
        for (int x : xs) {
            SRGB want = Expected(x, y, shift), got = picture.At(x, y);
            if (abs(want.r - got.r) > tolerance || abs(want.g - got.g) > tolerance || abs(want.b - got.b) > tolerance) {
                if (++bad <= 3)
                    ADD_FAILURE() << what << " at " << x << "," << y << ": " << got.r << " " << got.g << " " << got.b
                                  << " instead of " << want.r << " " << want.g << " " << want.b;
            }
        }
    }
    EXPECT_EQ(bad, 0) << what;
}

std::string Run(const std::string& program, const std::vector<std::string>& args) {
    SProgramResult r = RunProgram(program, args, {}, 60);
    EXPECT_TRUE(r.finished && r.exitCode == 0) << program << ": " << r.err;
    return r.out;
}

// An image file read by ImageMagick (TGA rows follow the file's origin only with -auto-orient).
SPicture ReadWithImageMagick(const CScratchFolder& scratch, const std::string& path) {
    SPicture p;
    std::string size = Run("/usr/bin/identify", {"-format", "%w %h", path});
    if (sscanf(size.c_str(), "%d %d", &p.width, &p.height) != 2) return p;
    std::string raw = scratch.Join("magick.rgb");
    Run("/usr/bin/convert", {path, "-auto-orient", "-depth", "8", "rgb:" + raw});
    p.rgb = ReadFileText(raw);
    return p;
}

// ffprobe's fields of the first video stream (frames counted by decoding).
std::map<std::string, std::string> Probe(const std::string& movie) {
    std::string out = Run("/usr/bin/ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                                               "stream=codec_name,width,height,r_frame_rate,nb_read_frames,nb_frames",
                                               "-of", "default=noprint_wrappers=1", movie});
    std::map<std::string, std::string> fields;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        size_t eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
        at = end + 1;
    }
    return fields;
}

// Frame number index of a movie, decoded by ffmpeg.
SPicture MovieFrame(const CScratchFolder& scratch, const std::string& movie, int index) {
    std::string raw = scratch.Join("frame.rgb");
    Run("/usr/bin/ffmpeg", {"-v", "error", "-y", "-i", movie, "-vf", "select=eq(n\\," + std::to_string(index) + ")",
                            "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
    SPicture p{kWidth, kHeight, ReadFileText(raw)};
    return p;
}

// The key-frame flag of every packet, one character each ('K' or '_').
std::string KeyFlags(const std::string& movie) {
    std::string out = Run("/usr/bin/ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                               "packet=flags", "-of", "csv=p=0", movie});
    std::string flags;
    bool lineStart = true;
    for (char c : out) {
        if (lineStart && c != '\n') flags += c;
        lineStart = c == '\n';
    }
    return flags;
}

// The managers a capture needs around a real 800x600 window, with every
// engine file name resolved inside the scratch folder.
class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = getenv("DISPLAY");
        ASSERT_TRUE(display && display[0]) << "the capture tests need DISPLAY (run them through ctest)";
        core.Start("CaptureTest");
        values = core.config.GetValues();
        values->v_fullscreen = false;
        CopyText(values->v_resolutin, "800x600");
        window.Create(&core.messages, &core.memory, &core.timer, &core.config, &input, &gl, 0, "Capture", true, false);
        textures.Init(&core.messages, &core.memory, &core.files, &core.timer, &core.config, &gl);
        capture.Init(&core.messages, &core.memory, &core.files, &core.config, &window, &textures);
    }
    void TearDown() override {
        capture.Shutdown();
        textures.Shutdown();
        window.Destroy();
        core.Stop();
    }

    // One engine frame's share: draw, capture, swap.
    void Frame(int shift = 0) {
        DrawPattern(shift);
        capture.Frame();
        window.SwapBuffers();
    }
    void Command(const char* name) { core.config.Trigger(name); }
    std::string Capture(const std::string& name) const { return scratch.Join("ScreenCaptures/" + name); }
    int CountReports(const std::string& text) const { return core.CountReports(text); }

    CCoreManagers    core;
    const CScratchFolder& scratch = core.folder;
    CMessageManager& messages = core.messages;
    CMemoryManager&  memory = core.memory;
    CFileManager&    files = core.files;
    CConfig&         config = core.config;
    CInput           input;
    COpenGLSubsystem gl;
    COpenGLWindow    window;
    CTextureManager  textures;
    CScreenCapture   capture;
    SEngineValues*   values = nullptr;
};

TEST_F(CaptureTest, EveryFormatSavesTheDrawnFrameTopRowFirst) {
    // JPEG first: its writer opens the file directly, so the folder must be made for it.
    ASSERT_FALSE(scratch.Exists("ScreenCaptures"));
    Command("sc_take_screenshot_jpg");
    Frame();
    ExpectPattern(ReadWithImageMagick(scratch, Capture("picture000.jpg")), 0, 12, "JPEG");

    Command("sc_take_screenshot_tga");
    Frame();
    ExpectPattern(ReadWithImageMagick(scratch, Capture("picture000.tga")), 0, 0, "TGA");

    // ImageMagick has no ZPIGF reader: the engine's own reads it back (bottom row first).
    Command("sc_take_screenshot_igf");
    Frame();
    CImage image;
    ASSERT_TRUE(Image_ReadIGF(&messages, &memory, &files, "ScreenCaptures\\picture000.igf", &image));
    ASSERT_EQ(image.GetDepth(), 24);
    image.FlipVertically();
    SPicture igf{image.GetWidth(), image.GetHeight(),
                 std::string(reinterpret_cast<const char*>(image.GetPixels()), size_t(image.GetByteCount()))};
    ExpectPattern(igf, 0, 0, "ZPIGF");
    EXPECT_EQ(CountReports("Error"), 0);

    // Nothing asked: nothing read back or written.
    Frame();
    EXPECT_FALSE(scratch.Exists("ScreenCaptures/picture001.tga"));
    EXPECT_FALSE(scratch.Exists("ScreenCaptures/picture001.jpg"));
}

TEST_F(CaptureTest, NumbersArePerExtensionAndTheFormatVariableIsClamped) {
    scratch.Write("ScreenCaptures/picture000.tga", "taken");
    struct Step {
        std::vector<const char*> commands;
        int32_t     format;       // "sc_take_screenshot_format" before the frame
        const char* written;      // the one new file
        int32_t     clamped;      // the variable after the frame
    } steps[] = {
        {{"sc_take_screenshot_tga"}, 1, "picture001.tga", 1},
        {{"sc_take_screenshot_jpg"}, 1, "picture000.jpg", 1},
        {{"sc_take_screenshot"}, 7, "picture001.jpg", 2},
        {{"sc_take_screenshot"}, -3, "picture000.igf", 0},
        // Several in one frame: one screenshot, in the format of the last in the handling order.
        {{"sc_take_screenshot_jpg", "sc_take_screenshot_igf", "sc_take_screenshot"}, 1, "picture002.jpg", 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.written);
        values->sc_take_screenshot_format = step.format;
        for (const char* command : step.commands) Command(command);
        std::vector<std::string> before = {"picture002.tga", "picture001.igf", "picture003.jpg"};
        Frame();
        EXPECT_TRUE(scratch.Exists("ScreenCaptures/" + std::string(step.written)));
        for (const std::string& other : before) EXPECT_FALSE(scratch.Exists("ScreenCaptures/" + other));
        EXPECT_EQ(values->sc_take_screenshot_format, step.clamped);
        for (const char* command : step.commands) EXPECT_TRUE(config.IsIdle(command)) << command;
    }

    // With every number taken, the last one is used again.
    for (int i = 0; i <= 999; ++i) {
        char name[64];
        snprintf(name, sizeof(name), "ScreenCaptures/picture%03d.igf", i);
        scratch.Write(name, "");
    }
    char chosen[kMaxText];
    capture.ChooseFileName("picture", ".igf", chosen, kMaxText);
    EXPECT_STREQ(chosen, "ScreenCaptures\\picture999.igf");
}

// A recording of frames whose square moves 10 pixels a frame, with a
// screenshot in the middle that must equal the movie's frame.
TEST_F(CaptureTest, RecordingsInEachCodecHoldEveryFrameAsAKeyFrame) {
    struct Case {
        const char* codec;
        int         tolerance;   // lossless codecs give the frame back exactly
    } cases[] = {{"mjpeg", 12}, {"ffv1", 0}, {"huffyuv", 0}, {"mpeg4", 24}};
    constexpr int kFrames = 12, kShot = 5;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        if (std::string(c.codec) != "mjpeg" && !Sys_MovieHasEncoder(c.codec)) continue;   // optional in the library
        CopyText(values->sc_movie_codec, c.codec);
        char movieName[32], shotName[32];
        snprintf(movieName, sizeof(movieName), "movie%03d.avi", number);
        snprintf(shotName, sizeof(shotName), "picture%03d.tga", number++);
        Command("sc_start_movie_record");
        for (int i = 0; i < kFrames; ++i) {
            if (i == kShot) Command("sc_take_screenshot_tga");
            if (i == 3) Command("sc_start_movie_record");   // a second start changes nothing
            Frame(i * 10);
            ASSERT_TRUE(capture.IsRecording());
        }
        Command("sc_stop_movie_record");
        Frame();
        EXPECT_FALSE(capture.IsRecording());
        EXPECT_EQ(CountReports("AVI recording was already started"), number);

        std::string movie = Capture(movieName);
        std::map<std::string, std::string> probe = Probe(movie);
        EXPECT_EQ(probe["codec_name"], c.codec);
        EXPECT_EQ(probe["width"], "800");
        EXPECT_EQ(probe["height"], "600");
        EXPECT_EQ(probe["r_frame_rate"], "33/1");
        EXPECT_EQ(probe["nb_frames"], std::to_string(kFrames));
        EXPECT_EQ(probe["nb_read_frames"], std::to_string(kFrames));
        EXPECT_EQ(KeyFlags(movie), std::string(kFrames, 'K'));

        ExpectPattern(MovieFrame(scratch, movie, 0), 0, c.tolerance, "first frame");
        ExpectPattern(MovieFrame(scratch, movie, kFrames - 1), (kFrames - 1) * 10, c.tolerance, "last frame");
        // The screenshot and the movie's frame come from one read-back.
        SPicture shot = ReadWithImageMagick(scratch, Capture(shotName));
        ExpectPattern(shot, kShot * 10, 0, "screenshot");
        SPicture frame = MovieFrame(scratch, movie, kShot);
        ExpectPattern(frame, kShot * 10, c.tolerance, "movie frame");
        if (c.tolerance == 0) {
            EXPECT_TRUE(frame.rgb == shot.rgb);
        }
    }
    EXPECT_EQ(CountReports("AVI recording is starting..."), number);
    EXPECT_EQ(CountReports("AVI record finished"), number);
    EXPECT_EQ(CountReports("Error"), number);   // the second starts only
}

TEST_F(CaptureTest, FailuresLeaveRecordingOffAndTheFilePlayable) {
    // An encoder the library does not have: nothing is created.
    CopyText(values->sc_movie_codec, "no-such-codec");
    Command("sc_start_movie_record");
    Frame();
    EXPECT_FALSE(capture.IsRecording());
    EXPECT_EQ(CountReports("Error: Failed to create avi stream!"), 1);
    EXPECT_FALSE(scratch.Exists("ScreenCaptures/movie000.avi"));

    // A frame that no longer fits the movie: the write fails, the movie ends
    // with the frames it had.
    CopyText(values->sc_movie_codec, "mjpeg");
    Command("sc_start_movie_record");
    for (int i = 0; i < 4; ++i) Frame(i * 10);
    ASSERT_TRUE(capture.IsRecording());
    CopyText(values->v_resolutin, "640x480");
    window.ChangeVideoMode();
    Frame();
    EXPECT_FALSE(capture.IsRecording());
    // The error names the file and says why.
    EXPECT_EQ(CountReports("Error: Failed to write to avi stream"), 1);
    EXPECT_EQ(CountReports("Error: Failed to write to avi stream ScreenCaptures\\movie000.avi (the window is now "
                           "640x480, the movie 800x600)!"),
              1);
    std::map<std::string, std::string> probe = Probe(Capture("movie000.avi"));
    EXPECT_EQ(probe["nb_frames"], "4");
    EXPECT_EQ(probe["nb_read_frames"], "4");

    // A disk with room for the movie's header and not for its frames: one
    // error with the system's reason, and the header stays readable.
    {
        CFileSizeLimit full(32768);
        ASSERT_TRUE(full.Active());
        Command("sc_start_movie_record");
        for (int i = 0; i < 20 && (i == 0 || capture.IsRecording()); ++i) Frame(i * 10);
    }
    EXPECT_FALSE(capture.IsRecording());
    EXPECT_EQ(CountReports("Error: Failed to write to avi stream"), 2);
    EXPECT_EQ(CountReports("Error: Failed to write to avi stream ScreenCaptures\\movie001.avi (writing: File too "
                           "large)!"),
              1);
    EXPECT_EQ(Probe(Capture("movie001.avi"))["codec_name"], "mjpeg");

    // A window that cannot be read back.
    CScreenCapture blind;
    COpenGLWindow  none;
    blind.Init(&messages, &memory, &files, &config, &none, &textures);
    blind.StartRecording();
    EXPECT_FALSE(blind.IsRecording());
    EXPECT_EQ(CountReports("Error: Failed to print image from screen!"), 1);
    EXPECT_FALSE(scratch.Exists("ScreenCaptures/movie002.avi"));
    blind.Shutdown();
}

// The whole program: a bounded run that records from its first frame to its
// last, and a recording that SIGKILL cuts short.
TEST(CaptureProgramTest, BoundedRunRecordsEveryFrameAndAKilledOneStaysReadable) {
    const char* display = getenv("DISPLAY");
    ASSERT_TRUE(display && display[0]) << "the capture tests need DISPLAY (run them through ctest)";
    CTestInstall install;
    ASSERT_TRUE(install.Install()) << install.Error();
    CProgramRun run;
    ASSERT_TRUE(install.Start(run, {"/s", "+v_fullscreen", "0", "+t_max_frames", "40", "+t_fixed_frame_time", "0.03",
                                    "+t_max_fps", "0", "+sc_movie_codec", "ffv1", "+sc_start_movie_record"}));
    ASSERT_TRUE(run.Wait(60)) << run.Stderr();
    EXPECT_EQ(run.ExitCode(), 0) << run.Stderr();
    std::map<std::string, std::string> probe = Probe(install.PathOf("ScreenCaptures/movie000.avi"));
    EXPECT_EQ(probe["codec_name"], "ffv1");
    EXPECT_EQ(probe["width"], "800");
    EXPECT_EQ(probe["height"], "600");
    EXPECT_EQ(probe["r_frame_rate"], "33/1");
    EXPECT_EQ(probe["nb_frames"], "40");
    EXPECT_EQ(probe["nb_read_frames"], "40");
    std::string log = install.LogText();
    size_t started = log.find("AVI recording is starting...");
    EXPECT_NE(started, std::string::npos);
    EXPECT_GT(log.find("AVI record finished"), started);

    // Killed while recording: no index and no final header, but the frames
    // written so far are still found by a reader that scans the file.
    CProgramRun killed;
    ASSERT_TRUE(install.Start(killed, {"/s", "+v_fullscreen", "0", "+t_max_fps", "30", "+sc_movie_codec", "mjpeg",
                                       "+sc_start_movie_record"}));
    std::string movie = install.PathOf("ScreenCaptures/movie001.avi");
    ASSERT_TRUE(WaitUntil([&] { return ReadFileText(movie).size() > 200000; }, 30));
    killed.Kill();
    EXPECT_EQ(killed.TermSignal(), SIGKILL);
    probe = Probe(movie);
    EXPECT_EQ(probe["codec_name"], "mjpeg");
    EXPECT_EQ(probe["nb_frames"], "N/A");   // the header's count is written at the end
    EXPECT_GT(atoi(probe["nb_read_frames"].c_str()), 0);
}

}  // namespace
