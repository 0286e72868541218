// The model manager: its slots and switches, the cube in place of a file that
// cannot be loaded, culling with the rotation-only view, and the engine that
// owns it drawing a model in its frame.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/files/file.h"
#include "tests/support/model_world.h"
#include "tests/support/render_world.h"

namespace {

class ModelManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        world = std::make_unique<CRenderWorld>("640x480");
    }
    std::unique_ptr<CRenderWorld> world;
};

TEST_F(ModelManagerTest, SlotsGoLowestFirstAndOverflowIsFatal) {
    CModelManager& models = world->models;
    models.Release(5);   // a slot never handed out: nothing to reset
    for (int32_t i = 0; i < CModelManager::kMaxModels; ++i) ASSERT_EQ(models.Allocate(), i);
    try {
        models.Allocate();
        ADD_FAILURE() << "the 2049th slot was handed out";
    } catch (const SFatalErrorExceptionStruct& error) {
        EXPECT_STREQ(error.message, "Model Manager: buffer is overflowed");
    }
    // A released slot comes back first, with every switch off and an empty record.
    models.GetFlags(700)->translucent = 1;
    models.GetFlags(700)->occluder = 1;
    models.Load(models.Get(700), "none.mlf", true);
    models.Release(700);
    models.Release(900);
    EXPECT_EQ(models.Get(700), nullptr);
    EXPECT_NE(models.GetFlags(700), nullptr);
    EXPECT_EQ(models.Allocate(), 700);
    const SModelRenderFlags zero{};
    EXPECT_EQ(memcmp(models.GetFlags(700), &zero, sizeof(zero)), 0);
    EXPECT_TRUE(models.Get(700)->IsEmpty());
    // Numbers outside the table are ignored or give nothing.
    models.Release(-1);
    models.Release(CModelManager::kMaxModels);
    EXPECT_EQ(models.Get(-1), nullptr);
    EXPECT_EQ(models.GetFlags(CModelManager::kMaxModels), nullptr);
}

TEST_F(ModelManagerTest, AFileThatCannotBeLoadedBecomesACopyOfTheCube) {
    const int32_t h = world->Load("missing.mlf");
    const CModel* model = world->models.Get(h);
    ASSERT_NE(model, nullptr);
    EXPECT_STREQ(model->GetName(), "Copy of \"Internal model - Cube\" model");
    EXPECT_EQ(model->GetFaceCount(), 12u);
    EXPECT_STREQ(world->textures.GetShader(model->GetShaderHandles()[0])->layers[0].textureName, "empty");
    EXPECT_EQ(model->GetOctree().GetNodeCount(), 1);
    int errors = 0;
    for (int i = 0; i < world->messages.GetStoreCount(); ++i)
        if (world->messages.GetStoredKind(i) == 2 &&
            std::string(world->messages.GetStoredText(i)).find("Failed to open Data\\Models\\missing.mlf file") !=
                std::string::npos)
            ++errors;
    EXPECT_EQ(errors, 1);
    // It moves like any model.
    world->Model(h).AppendTransform(CMatrix::Translation(CVector3(1, 2, 3)));
    world->Frame();
    EXPECT_NEAR(model->GetPosition().x, 1.0f, 1e-5);
    EXPECT_NEAR(model->GetPosition().z, 3.0f, 1e-5);
}

// A rotation-only model is culled as if the eye stood at the origin: moving
// the camera does not change its visibility, turning it does.
TEST_F(ModelManagerTest, RotationOnlyModelsIgnoreTheCameraPosition) {
    world->WriteTexture("white.tga", 255, 255, 255);
    world->WriteModel("sky.mlf",
                      {ObjQuad(CVector3(-1, -1, 5), CVector3(1, -1, 5), CVector3(1, 1, 5), CVector3(-1, 1, 5))},
                      "shader m white.tga\n");
    const int32_t sky = world->Load("sky.mlf");
    const int32_t plain = world->Load("sky.mlf");
    world->Flags(sky).rotationOnlyView = 1;
    struct Case {
        CVector3 position;
        float    pitch;
        bool     skyVisible, plainVisible;
    } cases[] = {
        {CVector3(0, 0, 10), 0.0f, false, true},     // looking down from above: the plain one is below the eye
        {CVector3(500, 0, 10), 0.0f, false, false},  // moved far aside
        {CVector3(500, 0, 10), kPi, true, false},    // turned to look up
        {CVector3(0, 0, 0), kPi, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position.x + c.pitch);
        world->Camera()->SetPosition(c.position);
        world->Camera()->SetPitch(c.pitch);
        world->Frame();
        EXPECT_EQ(world->Model(sky).GetVisibleNodeCount() > 0, c.skyVisible);
        EXPECT_EQ(world->Model(plain).GetVisibleNodeCount() > 0, c.plainVisible);
    }
}

// The engine brings the model manager and the renderer up in their places:
// a model loaded through the engine is culled, drawn and counted in its frame.
TEST(ModelEngineTest, TheEngineDrawsLoadedModelsInItsFrame) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    CScratchFolder folder;
    SWriterModel quad = WriterMesh({{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}}, {{0, 1, 2}});
    folder.Write("Data/Models/.keep", "");
    std::string error;
    ASSERT_TRUE(ModelWriter_Write(quad, folder.Join("Data/Models/tri.mlf"), &error)) << error;
    std::vector<const char*> lines = {"v_fullscreen 0", "v_resolutin 640x480"};
    CFile::SetBaseFolder(folder.Path().c_str());
    CEngine engine;
    engine.SetOverrideLines(lines.data(), int(lines.size()));
    const char* path = folder.Path().c_str();
    engine.Init(SEngineStartInfo{"ModelEngineTest", 100, path, path, path, 0, 0, 0, 0, nullptr});
    CCamera* camera = engine.GetCameras()->Get(0);
    camera->SetPosition(CVector3(0, 0, 5));
    camera->SetPitch(0.0f);
    CModelManager* models = engine.GetModels();
    const int32_t h = models->Allocate();
    models->Load(models->Get(h), "tri.mlf", false);
    engine.Frame();
    // Once the scene is loaded a frame takes nothing from the engine's allocator.
    const int blocks = engine.GetMemory()->GetLiveBlockCount();
    models->Get(h)->AppendTransform(CMatrix::RotationZ(0.1f));
    engine.Frame();
    EXPECT_EQ(engine.GetMemory()->GetLiveBlockCount(), blocks);
    EXPECT_STREQ(models->Get(h)->GetName(), "tri.mlf");
    EXPECT_EQ(models->GetVisibleFaces(), 1);
    EXPECT_EQ(engine.GetOpenGL()->GetState()->GetLastFrame().triangles, 1);
    EXPECT_EQ(engine.GetOpenGL()->GetState()->GetLastFrame().models, 1);
    engine.Shutdown();
    CFile::SetBaseFolder(nullptr);
}

}  // namespace
