/*
 * Draws a scene with OpenGL ES 3.0. Draw brings the animation clock up to date, has the builder
 * turn the scene into a draw list, and hands that to Submit, which paints the sky, road, outlines,
 * opaque models, tubes, see-through models and particles, then the interface on top. The passes
 * inherit the bound program, depth mask and blending from one another, so their order matters. GL
 * names sit in res_ and road_; when the context is lost they are forgotten without being deleted,
 * and Make creates the fixed ones again on restoring while the road follows at the next draw.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <glm/gtc/type_ptr.hpp>

#include "engine/tube_renderer.h"
#include "render/draw_list.h"
#include "render/font.h"
#include "render/gl.h"
#include "render/models.h"
#include "render/pictures.h"
#include "render/renderer.h"
#include "render/road.h"
#include "render/shaders.h"

namespace render {

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// One model's per-instance data as it lies in the instance buffer: 21 floats, 84 bytes, with the
// colour at byte 64 and the glow at byte 80. InstanceLayout describes these fields to GL, so a
// change here needs one there.
struct Instance {
  float model[16];
  float color[4];
  float glow;
};

// Twelve floats, 48 bytes; Make gives GL the offsets as plain float counts (0, 2, 4, 8), so
// reordering fields means changing them too. p0 tells the shader what is drawn: 0 for an atlas
// sprite, 1 for text, 2 for a rounded box. The other three carry that kind's parameters.
struct UiVertex {
  float x, y, u, v;
  float r, g, b, a;
  float p0, p1, p2, p3;
};

// Nine floats, with the texture coordinates after 3 and the colour after 5, as the attribute
// offsets in Make assume.
struct ParticleVertex {
  float x, y, z, u, v;
  float r, g, b, a;
};

// The sun stands behind the camera and to its left, so the faces the player sees are lit.

class GlRenderer final : public Renderer {
 public:
  // The GL context must be current here, since shaders, buffers and textures are made at once. The
  // sprite atlas is built before Make, which uploads it, and stays in memory so that a restored
  // context can be given it again.
  explicit GlRenderer(void* (*getProc)(const char*)) : getProc_(getProc) {
    gl_.Load(getProc_);
    sprites_ = BuildSpriteAtlas();
    Make();
  }
  // After a loss the names are already void, so nothing is deleted; otherwise the context must
  // still be current.
  ~GlRenderer() override {
    if (!lost_) Release();
  }

  // Lets the clock see a scene that is not drawn; Draw shows it the scene again by itself.
  void Observe(const engine::Scene& scene) override { clock_.Observe(scene); }

  // The statistics are cleared before the early return, so a skipped frame reports zeros rather
  // than the last frame's numbers. submitMs measures the time spent issuing GL calls, not the time
  // the GPU takes to finish them.
  void Draw(const engine::Scene& scene, int width, int height, const Overlay& overlay) override {
    stats_ = {};
    if (lost_ || width <= 0 || height <= 0) return;
    auto t0 = Clock::now();
    clock_.Observe(scene);
    const DrawList& list = builder_.Build(scene, width, height, overlay, &clock_);
    auto t1 = Clock::now();
    Submit(list);
    auto t2 = Clock::now();
    stats_.buildMs = Ms(t0, t1);
    stats_.submitMs = Ms(t1, t2);
  }

  // The context took its objects with it, so the names are dropped without delete calls. Emptying
  // road_ also clears its key, which makes the next draw with a road mesh build it again.
  void ContextLost() override {
    lost_ = true;
    res_ = {};
    road_ = {};
  }
  // Entry points may differ in the new context, so they are loaded before Make uses them. lost_
  // goes back to false so that Draw works again.
  void ContextRestored() override {
    gl_.Load(getProc_);
    lost_ = false;
    Make();
  }
  const FrameStats& stats() const override { return stats_; }
  const DrawList& lastDrawList() const override { return builder_.list(); }

 private:
  // Zero names mean nothing has been created, which Free relies on. count is in indices, not
  // triangles; the tubes leave it at 0 because their size changes from frame to frame.
  struct Mesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
  };
  struct Resources {
    GLuint world = 0, sky = 0, particle = 0, ui = 0;
    GLuint modelVbo = 0, modelIbo = 0, instanceVbo = 0, modelVao = 0;
    GLuint skyVao = 0;
    GLuint particleVao = 0, particleVbo = 0;
    GLuint uiVao = 0, uiVbo = 0;
    Mesh tubes;
    GLuint spriteTexture = 0, fontTexture = 0;
  };
  // Where one model's indices lie within the shared index buffer. A first of 300 is byte offset
  // 1200 in the draw call, at 4 bytes an index.
  struct ModelRange {
    GLsizei first = 0, count = 0;  // indices
  };
  // The first fields are the key the road was built from, compared by PrepareRoad; the rest is
  // what was built. texture is part of the key, while texture_ is the GL name of the painted
  // picture. Holding zones as a shared pointer keeps the old list alive, so a new one cannot turn
  // up at the same address and pass for it.
  struct RoadCache {
    const void* mesh = nullptr;
    std::string texture;
    int lanes = 0;
    float width = 0, edge = 0, finish = 0;
    std::shared_ptr<const std::vector<DeathZoneBox>> zones;
    Mesh surface, scenery;
    std::vector<RoadChunk> chunks;
    GLuint texture_ = 0;
  };

  // --- resources ---

  GLuint Compile(GLenum type, const char* source) {
    GLuint s = gl_.CreateShader(type);
    gl_.ShaderSource(s, 1, &source, nullptr);
    gl_.CompileShader(s);
    GLint ok = 0;
    gl_.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[1024];
      gl_.GetShaderInfoLog(s, sizeof log, nullptr, log);
      std::fprintf(stderr, "render: shader does not compile: %s\n", log);
    }
    return s;
  }
  GLuint Program(const char* vs, const char* fs) {
    GLuint p = gl_.CreateProgram();
    GLuint v = Compile(GL_VERTEX_SHADER, vs), f = Compile(GL_FRAGMENT_SHADER, fs);
    gl_.AttachShader(p, v);
    gl_.AttachShader(p, f);
    gl_.LinkProgram(p);
    GLint ok = 0;
    gl_.GetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[1024];
      gl_.GetProgramInfoLog(p, sizeof log, nullptr, log);
      std::fprintf(stderr, "render: program does not link: %s\n", log);
    }
    // A shader attached to a program is only marked for deletion here and goes when the program
    // does, so Release needs to delete just the programs.
    gl_.DeleteShader(v);
    gl_.DeleteShader(f);
    return p;
  }
  // Binds the new texture on whichever unit is active and leaves it bound. GL copies the pixels
  // during the call, so the caller may drop them afterwards.
  GLuint Texture(int w, int h, GLenum format, const void* pixels, bool mipmaps, bool repeat) {
    GLuint t = 0;
    gl_.GenTextures(1, &t);
    gl_.BindTexture(GL_TEXTURE_2D, t);
    // GL otherwise expects rows to start at multiples of 4 bytes: a one-channel row 5 pixels wide
    // would be read as 8 bytes and the picture would shear.
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLenum internal = format == GL_RED ? GL_R8 : GL_RGBA8;
    gl_.TexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
    // The default minifying filter needs mipmaps, and a texture without them would count as
    // incomplete, so the plain filter has to be set.
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                      mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    // Across the picture the edge is clamped in either case; repeat affects T alone. The road's
    // picture can thus tile along its length without its left and right edges bleeding into each
    // other.
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, repeat ? GL_CLAMP_TO_EDGE : wrap);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    if (mipmaps) gl_.GenerateMipmap(GL_TEXTURE_2D);
    return t;
  }

  // Describes the shared mesh vertex on attributes 0 to 3. The vertex array and the vertex buffer
  // must both be bound first, since each pointer call records the buffer bound at that moment.
  void VertexLayout() {
    gl_.EnableVertexAttribArray(0);
    gl_.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                            (void*)offsetof(Vertex, position));
    gl_.EnableVertexAttribArray(1);
    gl_.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                            (void*)offsetof(Vertex, normal));
    gl_.EnableVertexAttribArray(2);
    gl_.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                            (void*)offsetof(Vertex, color));
    gl_.EnableVertexAttribArray(3);
    gl_.VertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, uv));
  }

  // The vertex array is bound first because it records the index buffer binding as well as the
  // attributes. It is unbound at the end, so that a later index buffer binding does not replace
  // this mesh's.
  Mesh Upload(const MeshData& m, GLenum usage = GL_STATIC_DRAW) {
    Mesh out;
    gl_.GenVertexArrays(1, &out.vao);
    gl_.BindVertexArray(out.vao);
    gl_.GenBuffers(1, &out.vbo);
    gl_.BindBuffer(GL_ARRAY_BUFFER, out.vbo);
    gl_.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices.size() * sizeof(Vertex)),
                   m.vertices.data(), usage);
    gl_.GenBuffers(1, &out.ibo);
    gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, out.ibo);
    gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * 4), m.indices.data(),
                   usage);
    VertexLayout();
    gl_.BindVertexArray(0);
    out.count = GLsizei(m.indices.size());
    return out;
  }
  // Resets the mesh after deleting, so a second call does nothing.
  void Free(Mesh& m) {
    if (m.vao) gl_.DeleteVertexArrays(1, &m.vao);
    if (m.vbo) gl_.DeleteBuffers(1, &m.vbo);
    if (m.ibo) gl_.DeleteBuffers(1, &m.ibo);
    m = {};
  }

  // Creates the GL objects that do not depend on the level. It overwrites the names in res_
  // without deleting them, so it may run only when res_ is empty: at construction or after a loss.
  void Make() {
    res_.world = Program(shaders::kWorldVertex, shaders::kWorldFragment);
    res_.sky = Program(shaders::kSkyVertex, shaders::kSkyFragment);
    res_.particle = Program(shaders::kParticleVertex, shaders::kParticleFragment);
    res_.ui = Program(shaders::kUiVertex, shaders::kUiFragment);

    // Every model in one buffer; each is drawn as instances of its index range.
    MeshData all;
    // The range is noted before appending, while the size of all is still this model's first
    // index. With models of 36 and 60 indices the ranges are {0, 36} and {36, 60}.
    for (int i = 0; i < kModelCount; ++i) {
      MeshData m = BuildModel(static_cast<Model>(i));
      ranges_[i] = {GLsizei(all.indices.size()), GLsizei(m.indices.size())};
      all.Append(m);
    }
    Mesh models = Upload(all);
    res_.modelVao = models.vao;
    res_.modelVbo = models.vbo;
    res_.modelIbo = models.ibo;
    // The instance attributes join the models' vertex array.
    gl_.BindVertexArray(res_.modelVao);
    gl_.GenBuffers(1, &res_.instanceVbo);
    gl_.BindBuffer(GL_ARRAY_BUFFER, res_.instanceVbo);
    // Attributes 4 to 7 are the matrix columns, 8 the colour and 9 the glow. A divisor of 1 moves
    // them on once per instance instead of once per vertex.
    for (int a = 4; a <= 9; ++a) {
      gl_.EnableVertexAttribArray(a);
      gl_.VertexAttribDivisor(a, 1);
    }
    InstanceLayout(0);
    gl_.BindVertexArray(0);

    // The sky is drawn with no vertex data, so its vertex array stays empty; binding it keeps
    // other arrays' attributes out of that draw.
    gl_.GenVertexArrays(1, &res_.skyVao);

    gl_.GenVertexArrays(1, &res_.particleVao);
    gl_.BindVertexArray(res_.particleVao);
    gl_.GenBuffers(1, &res_.particleVbo);
    gl_.BindBuffer(GL_ARRAY_BUFFER, res_.particleVbo);
    gl_.EnableVertexAttribArray(0);
    gl_.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), (void*)0);
    gl_.EnableVertexAttribArray(1);
    gl_.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                            (void*)(3 * sizeof(float)));
    gl_.EnableVertexAttribArray(2);
    gl_.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                            (void*)(5 * sizeof(float)));

    gl_.GenVertexArrays(1, &res_.uiVao);
    gl_.BindVertexArray(res_.uiVao);
    gl_.GenBuffers(1, &res_.uiVbo);
    gl_.BindBuffer(GL_ARRAY_BUFFER, res_.uiVbo);
    for (int a = 0; a < 4; ++a) gl_.EnableVertexAttribArray(a);
    gl_.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)0);
    gl_.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)(2 * sizeof(float)));
    gl_.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)(4 * sizeof(float)));
    gl_.VertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)(8 * sizeof(float)));

    // Tubes refills these buffers each time it draws but keeps their names, so the layout recorded
    // here stays valid.
    gl_.GenVertexArrays(1, &res_.tubes.vao);
    gl_.BindVertexArray(res_.tubes.vao);
    gl_.GenBuffers(1, &res_.tubes.vbo);
    gl_.BindBuffer(GL_ARRAY_BUFFER, res_.tubes.vbo);
    gl_.GenBuffers(1, &res_.tubes.ibo);
    gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, res_.tubes.ibo);
    VertexLayout();
    gl_.BindVertexArray(0);

    res_.spriteTexture = Texture(sprites_.image.width, sprites_.image.height, GL_RGBA,
                                 sprites_.image.rgba.data(), true, false);
    const FontAtlas& font = Font();
    res_.fontTexture = Texture(font.width, font.height, GL_RED, font.pixels, false, false);
  }

  // Points the instance attributes at the given element of the instance buffer. ES 3.0 draw calls
  // have no first-instance argument, so a run starting further in is reached by moving the
  // pointers: first 3 starts at byte 252, with its colour at 316. The model vertex array and the
  // instance buffer must be bound.
  void InstanceLayout(std::size_t first) {
    auto base = first * sizeof(Instance);
    for (int c = 0; c < 4; ++c)
      gl_.VertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              (void*)(base + offsetof(Instance, model) + c * 4 * sizeof(float)));
    gl_.VertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                            (void*)(base + offsetof(Instance, color)));
    gl_.VertexAttribPointer(9, 1, GL_FLOAT, GL_FALSE, sizeof(Instance),
                            (void*)(base + offsetof(Instance, glow)));
  }

  // GL ignores zero names in the delete calls, so objects that were never made do no harm here.
  void Release() {
    for (GLuint p : {res_.world, res_.sky, res_.particle, res_.ui})
      if (p) gl_.DeleteProgram(p);
    GLuint buffers[] = {res_.modelVbo, res_.modelIbo, res_.instanceVbo, res_.particleVbo,
                        res_.uiVbo};
    gl_.DeleteBuffers(5, buffers);
    GLuint vaos[] = {res_.modelVao, res_.skyVao, res_.particleVao, res_.uiVao};
    gl_.DeleteVertexArrays(4, vaos);
    Free(res_.tubes);
    GLuint textures[] = {res_.spriteTexture, res_.fontTexture};
    gl_.DeleteTextures(2, textures);
    FreeRoad();
    res_ = {};
  }
  // Resets the key as well as the names, so PrepareRoad must call it before storing the new key.
  void FreeRoad() {
    Free(road_.surface);
    Free(road_.scenery);
    if (road_.texture_) gl_.DeleteTextures(1, &road_.texture_);
    road_ = {};
  }

  // Returns at once while the road is the one already built. The mesh and the death zones are
  // compared by address, not by content, so changing either in place does not cause a rebuild. The
  // road's colour is not in the key because it is applied as a uniform at draw time.
  void PrepareRoad(const RoadDraw& r) {
    if (road_.mesh == r.mesh && road_.texture == r.texture && road_.lanes == r.laneCount &&
        road_.width == r.roadWidth && road_.edge == r.edgeWidth &&
        road_.finish == r.finishPercent && road_.zones == r.deathZones)
      return;
    FreeRoad();
    road_.mesh = r.mesh;
    road_.texture = r.texture;
    road_.lanes = r.laneCount;
    road_.width = r.roadWidth;
    road_.edge = r.edgeWidth;
    road_.finish = r.finishPercent;
    road_.zones = r.deathZones;
    // The key is already stored, so a level without a road returns early on later frames, and the
    // zero index counts keep World from drawing one.
    if (!r.mesh) return;
    RoadMeshes meshes = BuildRoad(r);
    road_.surface = Upload(meshes.surface);
    road_.scenery = Upload(meshes.scenery);
    road_.chunks = std::move(meshes.chunks);
    Image picture = RoadPicture(r.laneCount, r.roadWidth, r.edgeWidth);
    road_.texture_ =
        Texture(picture.width, picture.height, GL_RGBA, picture.rgba.data(), true, true);
  }

  // --- drawing ---

  void Count(GLsizei indices, GLsizei instances = 1) {
    ++stats_.drawCalls;
    stats_.triangles += indices / 3 * instances;
  }

  // glm stores matrices by column, so the 16 floats can be copied as they are and split into the
  // four column attributes.
  static void PutInstance(Instance& in, const Mat4& m, Vec4 c, float glow) {
    std::copy_n(glm::value_ptr(m), 16, in.model);
    in.color[0] = c.r;
    in.color[1] = c.g;
    in.color[2] = c.b;
    in.color[3] = c.a;
    in.glow = glow;
  }

  // These values are used where attributes 4 to 9 have no enabled array, as in the vertex arrays
  // of road, scenery and tubes. They belong to the context rather than the vertex array, so they
  // are set again before each such use.
  void StaticInstance(Vec4 color, float glow) {
    // Instance attributes as constants for meshes drawn once in world space.
    const float id[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int c = 0; c < 4; ++c) gl_.VertexAttrib4fv(GLuint(4 + c), id[c]);
    gl_.VertexAttrib4f(8, color.r, color.g, color.b, color.a);
    gl_.VertexAttrib1f(9, glow);
  }

  // Leaves the world program bound; the road, models and tubes that follow rely on it. Texturing
  // starts off, and the road surface turns it on just for itself.
  void WorldUniforms(const DrawList& list, const Mat4& viewProjection) {
    gl_.UseProgram(res_.world);
    gl_.UniformMatrix4fv(gl_.GetUniformLocation(res_.world, "uViewProjection"), 1, GL_FALSE,
                         glm::value_ptr(viewProjection));
    const Vec3 cam = list.camera.position;
    gl_.Uniform3f(gl_.GetUniformLocation(res_.world, "uCamera"), cam.x, cam.y, cam.z);
    const Vec3 sun = list.sunDirection;
    gl_.Uniform3f(gl_.GetUniformLocation(res_.world, "uLight"), sun.x, sun.y, sun.z);
    gl_.Uniform3f(gl_.GetUniformLocation(res_.world, "uSunColor"), list.sunColor.r, list.sunColor.g,
                  list.sunColor.b);
    gl_.Uniform3f(gl_.GetUniformLocation(res_.world, "uSkyLight"), list.skyLight.r, list.skyLight.g,
                  list.skyLight.b);
    gl_.Uniform3f(gl_.GetUniformLocation(res_.world, "uFogColor"), list.fogColor.r, list.fogColor.g,
                  list.fogColor.b);
    gl_.Uniform2f(gl_.GetUniformLocation(res_.world, "uFog"), list.fogStart, list.fogEnd);
    gl_.Uniform1i(gl_.GetUniformLocation(res_.world, "uTexture"), 0);
    gl_.Uniform1i(gl_.GetUniformLocation(res_.world, "uTextured"), 0);
  }

  void Submit(const DrawList& list) {
    gl_.Viewport(0, 0, list.width, list.height);
    gl_.ClearColor(list.fogColor.r, list.fogColor.g, list.fogColor.b, 1);
    // Clearing obeys the depth mask, so with writing off the old depths would remain.
    gl_.DepthMask(GL_TRUE);
    gl_.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl_.Disable(GL_CULL_FACE);
    gl_.Disable(GL_BLEND);
    // Without a camera there is just the fog-coloured background with the interface over it.
    if (list.hasCamera) World(list);
    Ui(list);
    gl_.BindVertexArray(0);
  }

  void World(const DrawList& list) {
    const CameraView& cam = list.camera;
    Mat4 vp = cam.projection * cam.view;
    // Sky.
    gl_.Disable(GL_DEPTH_TEST);
    gl_.UseProgram(res_.sky);
    Mat4 inv = glm::inverse(vp);
    gl_.UniformMatrix4fv(gl_.GetUniformLocation(res_.sky, "uInverseViewProjection"), 1, GL_FALSE,
                         glm::value_ptr(inv));
    gl_.Uniform3f(gl_.GetUniformLocation(res_.sky, "uTop"), list.skyTop.r, list.skyTop.g,
                  list.skyTop.b);
    gl_.Uniform3f(gl_.GetUniformLocation(res_.sky, "uHorizon"), list.skyHorizon.r,
                  list.skyHorizon.g, list.skyHorizon.b);
    const Vec3 sun = list.sunDirection;
    gl_.Uniform3f(gl_.GetUniformLocation(res_.sky, "uLight"), sun.x, sun.y, sun.z);
    gl_.Uniform3f(gl_.GetUniformLocation(res_.sky, "uSunColor"), list.sunColor.r, list.sunColor.g,
                  list.sunColor.b);
    gl_.BindVertexArray(res_.skyVao);
    gl_.DrawArrays(GL_TRIANGLES, 0, 3);
    Count(3);

    // The sky was drawn with the depth test off, which stops depth writes too. The buffer still
    // holds its cleared value, so whatever is drawn next covers the sky.
    gl_.Enable(GL_DEPTH_TEST);
    // Equal depths must pass: the see-through cars are drawn twice at the same depth, and a strict
    // comparison would reject their colour.
    gl_.DepthFunc(GL_LEQUAL);
    WorldUniforms(list, vp);

    // Road and scenery, built once per level and drawn where the camera sees them.
    PrepareRoad(list.road);
    VisibleRoad(road_.chunks, cam, list.width, list.height, list.fogEnd, surfaceRuns_,
                sceneryRuns_);
    auto drawIndexRuns = [&](const std::vector<IndexRun>& runs) {
      for (const IndexRun& run : runs) {
        gl_.DrawElements(GL_TRIANGLES, GLsizei(run.count), GL_UNSIGNED_INT,
                         reinterpret_cast<const void*>(std::uintptr_t(run.first) * 4));
        Count(GLsizei(run.count));
      }
    };
    if (road_.surface.count && !surfaceRuns_.empty()) {
      gl_.BindVertexArray(road_.surface.vao);
      StaticInstance({1, 1, 1, 1}, 0);
      gl_.ActiveTexture(GL_TEXTURE0);
      gl_.BindTexture(GL_TEXTURE_2D, road_.texture_);
      gl_.Uniform1i(gl_.GetUniformLocation(res_.world, "uTextured"), 1);
      Vec4 tint = list.road.color;
      gl_.Uniform3f(gl_.GetUniformLocation(res_.world, "uTint"), tint.r, tint.g, tint.b);
      drawIndexRuns(surfaceRuns_);
      // Scenery, models and tubes share this program and would otherwise be drawn with the road's
      // picture.
      gl_.Uniform1i(gl_.GetUniformLocation(res_.world, "uTextured"), 0);
    }
    if (road_.scenery.count && !sceneryRuns_.empty()) {
      gl_.BindVertexArray(road_.scenery.vao);
      StaticInstance({1, 1, 1, 1}, 0);
      drawIndexRuns(sceneryRuns_);
    }

    // Models: the opaque ones grouped by model, then the see-through ones far to near.
    std::vector<const DrawItem*>&opaque = opaque_, &clear = clear_;
    // These lists hold pointers into the draw list and to the local water item, so they are good
    // for this call alone and are emptied before reuse.
    opaque.clear();
    clear.clear();
    for (const DrawItem& it : list.items) (it.color.a < 0.999f ? clear : opaque).push_back(&it);
    // The water far below the road, under the camera to the horizon.
    DrawItem water;
    // Water follows the camera in x and z but keeps the ground's height, so its edge is never
    // reached.
    if (list.road.mesh) {
      water.model = Model::Tile;
      water.world =
          Translate({cam.position.x, list.road.groundY, cam.position.z}) * Scale({6000, 1, 6000});
      water.color = Vec4(list.seaColor, 1);
      opaque.push_back(&water);
    }
    // Equal models become neighbours, so each model needs one instanced draw. Opaque items can be
    // reordered freely because the depth test sorts out what is in front.
    std::stable_sort(opaque.begin(), opaque.end(),
                     [](const DrawItem* a, const DrawItem* b) { return a->model < b->model; });
    // Blending depends on order, so distance decides here and not the model. Column 3 of the
    // matrix is the item's position.
    std::sort(clear.begin(), clear.end(), [&](const DrawItem* a, const DrawItem* b) {
      return glm::length(Vec3(a->world[3]) - cam.position) >
             glm::length(Vec3(b->world[3]) - cam.position);
    });
    std::vector<const DrawItem*>& rims = rims_;
    rims.clear();
    for (const DrawItem& it : list.outlines) rims.push_back(&it);
    std::stable_sort(rims.begin(), rims.end(),
                     [](const DrawItem* a, const DrawItem* b) { return a->model < b->model; });
    // One buffer holds the three groups in the order rims, opaque, clear, and the bases given to
    // drawRuns must match it. With 2 rims and 5 opaque items, the see-through ones start at
    // instance 7.
    instances_.resize(rims.size() + opaque.size() + clear.size());
    std::size_t n = 0;
    for (const DrawItem* it : rims) PutInstance(instances_[n++], it->world, it->color, it->glow);
    for (const DrawItem* it : opaque) PutInstance(instances_[n++], it->world, it->color, it->glow);
    for (const DrawItem* it : clear) PutInstance(instances_[n++], it->world, it->color, it->glow);
    gl_.BindVertexArray(res_.modelVao);
    gl_.BindBuffer(GL_ARRAY_BUFFER, res_.instanceVbo);
    // A fresh buffer each frame: the driver need not wait for the last frame's draws.
    gl_.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(instances_.size() * sizeof(Instance)),
                   instances_.data(), GL_STREAM_DRAW);
    // Draws each stretch of neighbouring items with the same model as one instanced call. base is
    // where the list's first item sits in the instance buffer: a stretch starting at i = 3 with
    // base 2 reads from instance 5.
    auto drawRuns = [&](const std::vector<const DrawItem*>& items, std::size_t base) {
      for (std::size_t i = 0; i < items.size();) {
        std::size_t j = i;
        while (j < items.size() && items[j]->model == items[i]->model) ++j;
        const ModelRange& r = ranges_[int(items[i]->model)];
        InstanceLayout(base + i);
        gl_.DrawElementsInstanced(GL_TRIANGLES, r.count, GL_UNSIGNED_INT,
                                  (void*)(std::size_t(r.first) * 4), GLsizei(j - i));
        Count(r.count, GLsizei(j - i));
        i = j;
      }
    };
    // Outline shells first, leaving the depth alone: the models then cover all but their rim.
    if (!rims.empty()) {
      gl_.DepthMask(GL_FALSE);
      drawRuns(rims, 0);
      gl_.DepthMask(GL_TRUE);
    }
    drawRuns(opaque, rims.size());

    // Tow lines: every tube's mesh in one buffer.
    Tubes(list);

    // Blending starts after the opaque things are down, so the see-through ones mix with a
    // finished background. Depth is still tested but no longer written, so they do not hide one
    // another.
    gl_.Enable(GL_BLEND);
    gl_.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl_.DepthMask(GL_FALSE);
    // Tubes bound its own vertex array and buffer, and InstanceLayout would otherwise record the
    // pointers there.
    gl_.BindVertexArray(res_.modelVao);
    gl_.BindBuffer(GL_ARRAY_BUFFER, res_.instanceVbo);
    // A see-through car shows only its nearest faces: its depth first, then its colour where
    // that depth is, so that its wheels and cabin do not show through its body.
    const std::size_t clearBase = rims.size() + opaque.size();
    // Just neighbours in the far-to-near order are joined, so that batching never changes it:
    // Sedan, Sedan, Tile, Sedan gives three runs of 2, 1 and 1.
    for (std::size_t i = 0; i < clear.size();) {
      std::size_t j = i + 1;
      while (j < clear.size() && clear[j]->model == clear[i]->model) ++j;
      Model m = clear[i]->model;
      std::vector<const DrawItem*>& run = run_;
      run.assign(clear.begin() + std::ptrdiff_t(i), clear.begin() + std::ptrdiff_t(j));
      if (m == Model::Sedan || m == Model::Van || m == Model::Truck) {
        // The first pass writes depth without colour. The second then passes the depth test just
        // at the nearest faces. Both passes are counted in the statistics.
        gl_.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        gl_.DepthMask(GL_TRUE);
        drawRuns(run, clearBase + i);
        gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl_.DepthMask(GL_FALSE);
      }
      drawRuns(run, clearBase + i);
      i = j;
    }

    Particles(list, vp);
    // Puts back the depth writing and unblended drawing that the passes before the see-through one
    // expect.
    gl_.DepthMask(GL_TRUE);
    gl_.Disable(GL_BLEND);
  }

  // Joins the tubes into one mesh, so that they cost a single draw call. The world program must
  // still be bound, as no program is chosen here.
  void Tubes(const DrawList& list) {
    if (list.tubes.empty()) return;
    MeshData& m = tubeMesh_;
    m.vertices.clear();
    m.indices.clear();
    for (const TubeDraw& t : list.tubes) {
      // Each tube counts its indices from 0, so they are shifted by the vertices already gathered:
      // after a tube of 40 vertices, index 3 of the next becomes 43.
      auto base = std::uint32_t(m.vertices.size());
      const auto& v = t.source->vertices();
      // At least 3 sides, which also rules out a division by zero below.
      int sides = std::max(3, t.source->sides);
      for (std::size_t i = 0; i < v.size(); ++i) {
        // The ring's centre is the mean of its vertices; the normal points away from it.
        std::size_t ring = i / sides;
        // Vertices lie ring after ring: with 8 sides, vertex 13 is in ring 1 and its centre is the
        // mean of vertices 8 to 15.
        Vec3 c(0);
        for (int k = 0; k < sides && ring * sides + k < v.size(); ++k) c += v[ring * sides + k];
        c /= float(sides);
        m.vertices.push_back(
            {v[i], engine::SafeNormalize(v[i] - c), {t.color.r, t.color.g, t.color.b, 0}, {0, 0}});
      }
      for (auto i : t.source->indices()) m.indices.push_back(base + i);
    }
    // The vertex array comes first, since the index buffer binding is recorded in whichever one is
    // bound.
    gl_.BindVertexArray(res_.tubes.vao);
    gl_.BindBuffer(GL_ARRAY_BUFFER, res_.tubes.vbo);
    gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, res_.tubes.ibo);
    gl_.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices.size() * sizeof(Vertex)),
                   m.vertices.data(), GL_STREAM_DRAW);
    gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * 4), m.indices.data(),
                   GL_STREAM_DRAW);
    StaticInstance({1, 1, 1, 1}, 0.35f);
    gl_.DrawElements(GL_TRIANGLES, GLsizei(m.indices.size()), GL_UNSIGNED_INT, nullptr);
    Count(GLsizei(m.indices.size()));
  }

  // Builds two triangles per billboard in world space and draws them in one call. Depth is still
  // tested, so solid things hide particles, and the caller has turned depth writing off.
  void Particles(const DrawList& list, const Mat4& vp) {
    if (list.billboards.empty()) return;
    const CameraView& cam = list.camera;
    std::vector<ParticleVertex>& v = particleVertices_;
    v.clear();
    v.reserve(list.billboards.size() * 6);
    const UvRect& uv = sprites_.dot;
    for (const Billboard& b : list.billboards) {
      Vec3 a = b.position, e = b.position + b.stretch;
      // Taken from the middle of the streak, so that a long one faces the camera as a whole.
      Vec3 toCam = engine::SafeNormalize(cam.position - (a + e) * 0.5f);
      Vec3 side, along;
      // A stretched billboard lies along its stretch and turns about it towards the camera; size
      // is then its half width and the extra length at either end. Size 0.2 with a stretch of 1
      // gives a quad 1.4 long and 0.4 wide. Without a stretch there is no direction to cross with,
      // so the camera's axes are used and the quad is 0.2 square.
      if (glm::length(b.stretch) > 1e-4f) {
        side = engine::SafeNormalize(glm::cross(b.stretch, toCam)) * b.size;
        along = engine::SafeNormalize(b.stretch) * b.size;
      } else {
        side = cam.right * b.size * 0.5f;
        along = cam.up * b.size * 0.5f;
      }
      Vec3 p[4] = {a - along - side, a - along + side, e + along + side, e + along - side};
      Vec2 t[4] = {
          {uv.min.x, uv.min.y}, {uv.max.x, uv.min.y}, {uv.max.x, uv.max.y}, {uv.min.x, uv.max.y}};
      for (int k : {0, 1, 2, 0, 2, 3})
        v.push_back(
            {p[k].x, p[k].y, p[k].z, t[k].x, t[k].y, b.color.r, b.color.g, b.color.b, b.color.a});
    }
    // The source factor is one, so the shader's colour is added as written and must already
    // include its alpha.
    gl_.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl_.UseProgram(res_.particle);
    gl_.UniformMatrix4fv(gl_.GetUniformLocation(res_.particle, "uViewProjection"), 1, GL_FALSE,
                         glm::value_ptr(vp));
    gl_.Uniform1i(gl_.GetUniformLocation(res_.particle, "uTexture"), 0);
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindTexture(GL_TEXTURE_2D, res_.spriteTexture);
    gl_.BindVertexArray(res_.particleVao);
    gl_.BindBuffer(GL_ARRAY_BUFFER, res_.particleVbo);
    gl_.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(ParticleVertex)), v.data(),
                   GL_STREAM_DRAW);
    gl_.DrawArrays(GL_TRIANGLES, 0, GLsizei(v.size()));
    Count(GLsizei(v.size()));
  }

  // Appends a rectangle as two triangles sharing the diagonal from min to max. The colour and the
  // four parameters are the same at every corner, so interpolation leaves them constant.
  void Quad(std::vector<UiVertex>& out, Vec2 min, Vec2 max, Vec2 uvMin, Vec2 uvMax, Vec4 c,
            Vec4 p) {
    UiVertex q[4] = {{min.x, min.y, uvMin.x, uvMin.y, c.r, c.g, c.b, c.a, p.x, p.y, p.z, p.w},
                     {max.x, min.y, uvMax.x, uvMin.y, c.r, c.g, c.b, c.a, p.x, p.y, p.z, p.w},
                     {max.x, max.y, uvMax.x, uvMax.y, c.r, c.g, c.b, c.a, p.x, p.y, p.z, p.w},
                     {min.x, max.y, uvMin.x, uvMax.y, c.r, c.g, c.b, c.a, p.x, p.y, p.z, p.w}};
    for (int k : {0, 1, 2, 0, 2, 3}) out.push_back(q[k]);
  }

  // Gathers the commands in list order into one vertex buffer and draws it once, so a later
  // command covers an earlier one. Texts and sprites can share the draw because both atlases are
  // bound and each vertex says which kind it is.
  void Ui(const DrawList& list) {
    if (list.ui.empty()) return;
    std::vector<UiVertex>& v = uiVertices_;
    v.clear();
    const FontAtlas& font = Font();
    for (const UiCommand& c : list.ui) {
      if (c.kind == UiCommand::Kind::Text) {
        if (list.textHidden) continue;
        float px = FittedPixelSize(c);
        // The shader gets half of this: how many screen pixels a full step of the distance texture
        // spans. With a range of 5, a base size of 36 and text at 36 pixels it is 19.92, so 9.96
        // is passed; at 72 pixels both double.
        float toScreen = font.distanceRange * 2 * (px / font.basePixels) * 255.f / 128.f;
        // Capped at 12 percent of the text size, so small text is not swallowed by its outline: at
        // 20 pixels it is at most 2.4.
        float outline = c.outline > 0 ? std::min(c.outline, px * 0.12f) : 0;
        LayoutText(c.text, px, c.centre, glyphs_);
        for (const GlyphQuad& g : glyphs_)
          Quad(v, g.min, g.max, g.uvMin, g.uvMax, c.color, {1, toScreen * 0.5f, outline, 0});
        continue;
      }
      Vec2 half = c.size * 0.5f;
      Vec2 min = c.centre - half, max = c.centre + half;
      // The left edge stays put and the right one follows fill, as in a progress bar: 200 wide at
      // fill 0.25 draws 50. Below half a pixel the command is dropped.
      max.x = min.x + c.size.x * c.fill;
      if (max.x - min.x < 0.5f) continue;
      switch (c.sprite) {
        case Sprite::None:
          Quad(v, min, max, sprites_.white.min, sprites_.white.max, c.color, {0, 0, 0, 0});
          break;
        case Sprite::Rounded: {
          // Measured after fill is applied, so a partly filled bar has rounded corners at both
          // ends. On a 1280 by 720 screen the radius limit is 36: a 200 by 60 button gets 15 from
          // its height, while a 600 by 400 card is held to 36.
          Vec2 h = (max - min) * 0.5f;
          // Round ends on buttons; a large card keeps small corners.
          float r = std::min(std::min(h.x, h.y) * 0.5f,
                             std::max(8.f, 0.025f * float(std::min(list.width, list.height)) * 2));
          // A soft drop shadow under opaque boxes.
          if (c.color.a > 0.9f && c.size.y > 20) {
            // The shadow is added first, so the box covers it except where it is shifted out. A
            // box 60 high shifts it by 3.
            Vec2 s(0, -std::max(2.f, c.size.y * 0.05f));
            Quad(v, min + s, max + s, {0, 0}, {1, 1}, {0, 0, 0, 0.3f * c.color.a},
                 {2, h.x, h.y, r});
          }
          Quad(v, min, max, {0, 0}, {1, 1}, c.color, {2, h.x, h.y, r});
          break;
        }
        case Sprite::Marker:
          Quad(v, min, max, sprites_.marker.min, sprites_.marker.max, c.color, {0, 0, 0, 0});
          break;
        case Sprite::Dot:
          Quad(v, min, max, sprites_.dot.min, sprites_.dot.max, c.color, {0, 0, 0, 0});
          break;
        case Sprite::Flag: {
          // A flag number outside the atlas falls back to the white patch, which shows as a plain
          // box in the command's colour.
          const UvRect& r = c.flag >= 0 && c.flag < int(sprites_.flags.size())
                                ? sprites_.flags[c.flag]
                                : sprites_.white;
          Quad(v, min, max, r.min, r.max, c.color, {0, 0, 0, 0});
          break;
        }
      }
    }
    // The interface is drawn in list order over the whole scene, whatever its depth.
    gl_.Disable(GL_DEPTH_TEST);
    gl_.Enable(GL_BLEND);
    gl_.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl_.UseProgram(res_.ui);
    gl_.Uniform2f(gl_.GetUniformLocation(res_.ui, "uScreen"), float(list.width),
                  float(list.height));
    gl_.Uniform1i(gl_.GetUniformLocation(res_.ui, "uSprites"), 0);
    gl_.Uniform1i(gl_.GetUniformLocation(res_.ui, "uFont"), 1);
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindTexture(GL_TEXTURE_2D, res_.spriteTexture);
    gl_.ActiveTexture(GL_TEXTURE1);
    gl_.BindTexture(GL_TEXTURE_2D, res_.fontTexture);
    // Texture binds to the active unit, so unit 0 is made active again before the next upload can
    // displace the font on unit 1.
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindVertexArray(res_.uiVao);
    gl_.BindBuffer(GL_ARRAY_BUFFER, res_.uiVbo);
    gl_.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(UiVertex)), v.data(),
                   GL_STREAM_DRAW);
    gl_.DrawArrays(GL_TRIANGLES, 0, GLsizei(v.size()));
    Count(GLsizei(v.size()));
    gl_.Disable(GL_BLEND);
  }

  // Kept because the entry points are loaded again when a lost context is restored.
  void* (*getProc_)(const char*);
  Gl gl_;
  bool lost_ = false;
  Resources res_;
  RoadCache road_;
  // Kept from frame to frame, so that drawing a frame like the last allocates nothing.
  std::vector<IndexRun> surfaceRuns_, sceneryRuns_;
  // Pointers left in these after a frame are stale; World empties or reassigns each list before
  // reading it.
  std::vector<const DrawItem*> opaque_, clear_, rims_, run_;
  std::vector<ParticleVertex> particleVertices_;
  std::vector<UiVertex> uiVertices_;
  std::vector<GlyphQuad> glyphs_;
  MeshData tubeMesh_;
  // Filled by Make, indexed by the model's number.
  ModelRange ranges_[kModelCount];
  SpriteAtlas sprites_;
  AnimationClock clock_;
  std::vector<Instance> instances_;
  FrameStats stats_;
  DrawListBuilder builder_;
};

}  // namespace

Renderer::~Renderer() = default;

// Returns the one implementation behind the interface. Call it with the GL context current, since
// the constructor already creates GL objects.
std::unique_ptr<Renderer> Renderer::Create(void* (*getProc)(const char*)) {
  return std::make_unique<GlRenderer>(getProc);
}

}  // namespace render
