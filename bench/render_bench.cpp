// Render cost per frame at 1080 x 1920: CPU time to build the draw list from the scene and to
// submit it to GL, draw calls and triangles. On Mesa's software GL (llvmpipe) the submit time
// includes the vertex work that a phone's GPU would do, on the longest shipped level and on a
// generated stress level (20 km road, 400 cars, 100 bots). Every 10th frame of an autopilot
// race is drawn. The draw list is also built apart, by a builder kept from frame to frame as
// the renderer keeps its own, to count the heap allocations it makes.
//
//   render_bench [--level-file FILE]...   (those levels instead of the two above)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "allocation_counter.h"
#include "engine/runtime.h"
#include "engine/tube_renderer.h"
#include "game/data/game_content.h"
#include "longest_level.h"
#include "platform/headless/session.h"
#include "render/draw_list.h"
#include "render/offscreen/offscreen.h"
#include "render/renderer.h"
#include "stress_level.h"

namespace fs = std::filesystem;

namespace {

struct Figures {
  std::vector<double> build, submit;
  std::vector<int> calls, triangles;
  std::size_t listAllocations = 0, drawAllocations = 0, drawn = 0;
  std::uint64_t digest = 1469598103934665603ull;  // of every drawn frame's list
};

// Folds what a draw list shows into `h` (FNV-1a over its numbers and texts; not its pointers,
// which differ from run to run): two builds of the same races that print the same digest drew
// the same lists.
struct Digest {
  std::uint64_t& h;
  void Bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  template <class T>
  void Value(const T& v) {
    Bytes(&v, sizeof v);
  }
  void Text(const std::string& s) {
    Value(s.size());
    Bytes(s.data(), s.size());
  }
  void Items(const std::vector<render::DrawItem>& items) {
    Value(items.size());
    for (const render::DrawItem& it : items) {
      Value(it.model);
      Value(it.world);
      Value(it.color);
      Value(it.glow);
      Text(it.material);
    }
  }
  void List(const render::DrawList& l) {
    Value(l.camera.view);
    Items(l.items);
    Items(l.outlines);
    Value(l.tubes.size());
    for (const render::TubeDraw& t : l.tubes) {
      Value(t.color);
      for (const render::Vec3& v : t.source->vertices()) Value(v);
    }
    Value(l.billboards.size());
    for (const render::Billboard& b : l.billboards) {
      Value(b.position);
      Value(b.stretch);
      Value(b.size);
      Value(b.color);
    }
    Value(l.ui.size());
    for (const render::UiCommand& c : l.ui) {
      Value(c.kind);
      Value(c.centre);
      Value(c.size);
      Value(c.color);
      Value(c.sprite);
      Value(c.flag);
      Value(c.fill);
      Text(c.text);
      Value(c.pixelSize);
      Value(c.outline);
    }
  }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}
double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[static_cast<std::size_t>(q * double(v.size() - 1))];
}

Figures Run(headless::SessionOptions o, render::OffscreenContext& context,
            render::Renderer& renderer) {
  Figures f;
  render::DrawListBuilder builder;
  o.watch = [&](headless::GameHost& host, const headless::RaceDriver&) {
    const engine::Scene& scene = host.scene();
    if (host.runtime().time().frameCount % 10 != 0) {
      renderer.Observe(scene);
      return true;
    }
    // The first drawn frames fill the buffers: the steady state starts at the fifth.
    bool steady = f.build.size() >= 4;
    std::size_t before = g_allocations;
    g_counting = steady;
    const render::DrawList& list = builder.Build(scene, context.width(), context.height(), {});
    g_counting = false;
    Digest{f.digest}.List(list);
    if (steady) {
      f.listAllocations += g_allocations - before;
      ++f.drawn;
    }
    context.Bind();
    before = g_allocations;
    g_counting = steady;
    renderer.Draw(scene, context.width(), context.height());
    g_counting = false;
    f.drawAllocations += g_allocations - before;
    const render::FrameStats& s = renderer.stats();
    f.build.push_back(s.buildMs);
    f.submit.push_back(s.submitMs);
    f.calls.push_back(s.drawCalls);
    f.triangles.push_back(s.triangles);
    context.Finish();  // the next frame's submit does not wait for this frame's pixels
    return true;
  };
  content::Problems problems;
  headless::RunSession(o, problems);
  if (!problems.empty()) {
    std::fprintf(stderr, "%s", problems.ToString().c_str());
    std::exit(1);
  }
  return f;
}

void Print(const char* name, const Figures& f) {
  std::vector<double> calls(f.calls.begin(), f.calls.end()),
      tris(f.triangles.begin(), f.triangles.end());
  std::vector<double> cpu(f.build.size());
  for (std::size_t i = 0; i < cpu.size(); ++i) cpu[i] = f.build[i] + f.submit[i];
  std::printf(
      "%-24s frames %4zu  build %.3f ms (p99 %.3f)  submit %.3f ms (p99 %.3f)  "
      "cpu %.3f ms  draw calls %.0f (max %.0f)  triangles %.0fk (max %.0fk)\n",
      name, f.build.size(), Median(f.build), Quantile(f.build, 0.99), Median(f.submit),
      Quantile(f.submit, 0.99), Median(cpu), Median(calls), Quantile(calls, 1), Median(tris) / 1000,
      Quantile(tris, 1) / 1000);
  double n = static_cast<double>(std::max<std::size_t>(f.drawn, 1));
  std::printf(
      "%-24s heap allocations per drawn frame: %.2f in the draw list, %.2f in the whole draw "
      "(the GL driver's included)\n",
      "", static_cast<double>(f.listAllocations) / n, static_cast<double>(f.drawAllocations) / n);
  std::printf(
      "%-24s draw list digest %016llx (the same races drawing the same lists give the same)\n", "",
      static_cast<unsigned long long>(f.digest));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> levelFiles;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--level-file") && i + 1 < argc) {
      levelFiles.push_back(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: render_bench [--level-file FILE]...\n");
      return 2;
    }
  }
  std::string error;
  auto context = render::OffscreenContext::Create(1080, 1920, error);
  if (!context) {
    std::fprintf(stderr, "no offscreen OpenGL ES 3 context: %s\n", error.c_str());
    return 1;
  }
  auto renderer = render::Renderer::Create(&render::OffscreenContext::GetProc);

  headless::SessionOptions base;
  base.assetsDir = game::DefaultAssetsDir();
  base.driver = headless::Driver::Autopilot;
  base.seconds = 120;

  if (!levelFiles.empty()) {
    std::printf("render benchmark at 1080 x 1920, every 10th frame of an autopilot race\n");
    for (const std::string& file : levelFiles) {
      headless::SessionOptions o = base;
      o.levelFile = file;
      o.seed = 7;
      Print(fs::path(file).filename().string().c_str(), Run(o, *context, *renderer));
    }
    return 0;
  }

  const ShippedLevel longestLevel = LongestShippedLevel(base.assetsDir);
  const int longest = longestLevel.index;
  std::printf("render benchmark at 1080 x 1920, every 10th frame of an autopilot race\n");
  headless::SessionOptions shipped = base;
  shipped.level = longest;
  shipped.seed = 7;
  Figures a = Run(shipped, *context, *renderer);
  Print(longestLevel.name.c_str(), a);

  headless::SessionOptions stress = base;
  stress.levelFile =
      WriteStressLevel(fs::temp_directory_path() / "towline-render-stress-level.json");
  stress.seconds = 90;
  Figures b = Run(stress, *context, *renderer);
  Print("stress level", b);

  double worstCalls = a.calls.empty() ? 0 : *std::max_element(a.calls.begin(), a.calls.end());
  std::vector<double> cpu(a.build.size());
  for (std::size_t i = 0; i < cpu.size(); ++i) cpu[i] = a.build[i] + a.submit[i];
  std::printf(
      "goals on the longest shipped level: at most 60 draw calls, under 1 ms CPU per frame: %s\n",
      worstCalls <= 60 && Median(cpu) < 1.0 ? "met" : "NOT met");
  return 0;
}
