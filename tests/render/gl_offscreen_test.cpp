/*
 * Draws small scenes with the renderer into an offscreen context and checks the pixels read back
 * and the number of draw calls. The context has to exist before the renderer is created, and it is
 * bound before drawing. A test ends at once, with the reported error, if no context can be made.
 */
#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "render/offscreen/offscreen.h"
#include "render/renderer.h"

namespace {

TEST(Offscreen, EmptySceneClearsToTheSky) {
  std::string error;
  auto context = render::OffscreenContext::Create(64, 32, error);
  ASSERT_TRUE(context) << error;
  auto renderer = render::Renderer::Create(&render::OffscreenContext::GetProc);
  engine::Runtime runtime(engine::Services{}, 1);
  engine::Scene scene(runtime);
  context->Bind();
  renderer->Draw(scene, 64, 32);
  auto pixels = context->ReadPixels();
  ASSERT_EQ(pixels.size(), 64u * 32u * 4u);
  // Blue sky: blue dominates red.
  EXPECT_GT(pixels[2], pixels[0]);
  EXPECT_EQ(pixels[3], 255);
}

TEST(Offscreen, AfterALostContextNothingIsDrawnUntilItIsRestored) {
  std::string error;
  auto context = render::OffscreenContext::Create(32, 32, error);
  ASSERT_TRUE(context) << error;
  auto renderer = render::Renderer::Create(&render::OffscreenContext::GetProc);
  engine::Runtime runtime(engine::Services{}, 1);
  engine::Scene scene(runtime);
  engine::GameObject& cam = scene.CreateObject("Main Camera");
  cam.tag = "MainCamera";
  cam.AddComponent<engine::Camera>();
  context->Bind();
  renderer->Draw(scene, 32, 32);
  auto before = context->ReadPixels();
  EXPECT_GT(renderer->stats().drawCalls, 0);
  renderer->ContextLost();
  renderer->Draw(scene, 32, 32);
  EXPECT_EQ(renderer->stats().drawCalls, 0);
  renderer->ContextRestored();
  context->Bind();
  renderer->Draw(scene, 32, 32);
  EXPECT_GT(renderer->stats().drawCalls, 0);
  // The picture must match byte for byte, so whatever the renderer lost with the context has to be
  // rebuilt in full, not just enough to draw again.
  EXPECT_EQ(context->ReadPixels(), before);
}

}  // namespace
