/*
 * Builds each model as a triangle mesh out of a few primitives, with colours whose alpha decides
 * how far the renderer's material colour tints them. A mesh name is first turned into a Model
 * value, and BuildModel then makes that model's mesh. The vehicles, the board and the hook are
 * laid out in metres around the origin and shrunk to the unit box as the last step, while the
 * other models are written in unit-box coordinates from the start. Nothing is cached or shared
 * between calls, so each build returns a fresh mesh.
 */
#include "render/models.h"

#include <cmath>

namespace render {

namespace {

// Alpha 1 gives the part wholly to the material colour; the colours below have alpha 0 and look
// the same on every instance.
constexpr Vec4 kPaint{1, 1, 1, 1};
constexpr Vec4 kGlass{0.12f, 0.16f, 0.22f, 0};
constexpr Vec4 kTyre{0.08f, 0.08f, 0.09f, 0};
constexpr Vec4 kRim{0.7f, 0.7f, 0.72f, 0};
constexpr Vec4 kHeadLight{1, 0.97f, 0.8f, 0};
constexpr Vec4 kTailLight{0.9f, 0.1f, 0.08f, 0};
constexpr Vec4 kChrome{0.25f, 0.25f, 0.27f, 0};

// Boxes and wheels are laid out in metres for a reference size, then fitted to the unit box.
struct Designer {
  MeshData mesh;
  Vec3 size;
  // Divides each axis by its own reference length, so a sedan's z of 2.2 becomes 2.2 / 4.4 = 0.5.
  // No component of size may be zero.
  Mat4 Fit() const { return Scale(1.f / size); }
  void Box(Vec3 centre, Vec3 extent, Vec4 c) { mesh.Box(Translate(centre) * Scale(extent), c); }
  // The taper arguments are fractions of extent.z, not metres, because the scale is applied after
  // them: -0.42 with a length of 2.3 puts the roof's rear edge 0.97 m behind the centre.
  void Cabin(Vec3 centre, Vec3 extent, float back, float front, Vec4 c) {
    mesh.Cabin(Translate(centre) * Scale(extent), back, front, c);
  }
  // The cylinder stands along y, so it is scaled first (y is the width) and then turned by 90
  // degrees to lay its axle along x. Swapping these two steps would stretch the wrong axes.
  void Wheel(Vec3 centre, float radius, float width) {
    mesh.Cylinder(Translate(centre) * RotateZ(90) * Scale({radius * 2, width, radius * 2}), kTyre,
                  12);
    // The hub is 55% of the tyre's diameter but 6% wider, so it pokes out of both tyre faces
    // instead of lying hidden inside.
    mesh.Cylinder(
        Translate(centre) * RotateZ(90) * Scale({radius * 1.1f, width * 1.06f, radius * 1.1f}),
        kRim, 8);
  }
  MeshData Done() {
    MeshData out;
    out.Append(mesh, Fit());
    return out;
  }
};

MeshData Sedan() {
  Designer d{{}, {1.9f, 1.5f, 4.4f}};
  // y from -0.75 (ground) to 0.75.
  d.Box({0, -0.28f, 0}, {1.9f, 0.6f, 4.4f}, kPaint);                        // body
  // Starts at y 0.27 - 0.25 = 0.02, exactly where the body ends (-0.28 + 0.3), so moving one means
  // moving the other.
  d.Cabin({0, 0.27f, -0.2f}, {1.7f, 0.5f, 2.3f}, -0.42f, 0.22f, kPaint);    // cabin
  // Windows are not cut into the paint: they are a second shell showing where it is larger. Here
  // 1.74 against 1.7 leaves 0.02 m of glass on each side.
  d.Cabin({0, 0.25f, -0.2f}, {1.74f, 0.36f, 2.2f}, -0.40f, 0.20f, kGlass);  // side windows
  // Narrower than the cabin, so it stays hidden at the sides, but longer at its base (2.36 against
  // 2.3), so it comes out at the front and back.
  d.Cabin({0, 0.25f, -0.2f}, {1.5f, 0.36f, 2.36f}, -0.44f, 0.24f, kGlass);  // wind screens
  d.Box({0, -0.17f, 2.2f}, {1.84f, 0.18f, 0.04f}, kChrome);                 // grille
  // Centred on the body's front face at z 2.2, so 0.025 m stands out, just ahead of the grille's
  // 0.02 m. Equal depths would make the overlapping faces flicker.
  d.Box({0.65f, -0.12f, 2.2f}, {0.36f, 0.14f, 0.05f}, kHeadLight);
  d.Box({-0.65f, -0.12f, 2.2f}, {0.36f, 0.14f, 0.05f}, kHeadLight);
  d.Box({0.68f, -0.1f, -2.2f}, {0.34f, 0.16f, 0.05f}, kTailLight);
  d.Box({-0.68f, -0.1f, -2.2f}, {0.34f, 0.16f, 0.05f}, kTailLight);
  d.Box({0, -0.42f, -2.22f}, {1.86f, 0.14f, 0.06f}, kChrome);                // rear bumper
  d.Box({0, -0.05f, -2.21f}, {0.5f, 0.14f, 0.03f}, {0.9f, 0.9f, 0.85f, 0});  // number plate
  // The centre height less the radius, -0.43 - 0.32 = -0.75, puts the tyres on the bottom of the
  // box; a new radius needs a new height.
  for (float x : {-0.82f, 0.82f})
    for (float z : {-1.35f, 1.35f}) d.Wheel({x, -0.43f, z}, 0.32f, 0.26f);
  return d.Done();
}

MeshData Van() {
  Designer d{{}, {2.0f, 2.2f, 5.0f}};
  // y from -1.1 to 1.1; the driver's nose at +z.
  d.Box({0, -0.05f, -0.35f}, {2.0f, 1.8f, 4.3f}, kPaint);                 // load box
  // Its back at z 1.7 reaches 0.1 m into the load box, which ends at 1.8, so no gap opens between
  // them.
  d.Cabin({0, -0.35f, 2.1f}, {2.0f, 1.2f, 0.8f}, -0.5f, 0.0f, kPaint);    // sloped nose
  d.Cabin({0, 0.2f, 1.85f}, {1.8f, 0.55f, 0.22f}, -0.5f, -0.1f, kGlass);  // windscreen
  d.Box({0, 0.25f, 1.2f}, {2.04f, 0.5f, 1.0f}, kGlass);                   // side windows
  d.Box({0, -0.6f, 2.5f}, {1.9f, 0.2f, 0.04f}, kChrome);
  d.Box({0.7f, -0.45f, 2.5f}, {0.34f, 0.16f, 0.04f}, kHeadLight);
  d.Box({-0.7f, -0.45f, 2.5f}, {0.34f, 0.16f, 0.04f}, kHeadLight);
  d.Box({0.8f, -0.3f, -2.5f}, {0.22f, 0.4f, 0.04f}, kTailLight);
  d.Box({-0.8f, -0.3f, -2.5f}, {0.22f, 0.4f, 0.04f}, kTailLight);
  d.Box({0, -0.9f, 0}, {1.9f, 0.2f, 4.9f}, kChrome);                                      // sill
  for (float x : {-0.47f, 0.47f}) d.Box({x, 0.35f, -2.5f}, {0.8f, 0.5f, 0.04f}, kGlass);  // back
  d.Box({0, -0.05f, -2.51f}, {0.04f, 1.7f, 0.03f}, kChrome);  // the back doors' seam
  for (float x : {-0.86f, 0.86f})
    for (float z : {-1.6f, 1.6f}) d.Wheel({x, -0.74f, z}, 0.36f, 0.28f);
  return d.Done();
}

MeshData Truck() {
  Designer d{{}, {2.0f, 2.9f, 5.8f}};
  // y from -1.45 to 1.45; cab at the front, a tall cargo box behind.
  // The cargo box rides above the wheels, so that from behind they show under it.
  d.Box({0, 0.35f, -0.75f}, {2.0f, 2.2f, 4.1f}, kPaint);                      // cargo box
  // Only 0.01 m larger than the cargo box on each side, enough to show as a band around it.
  d.Box({0, 0.3f, -0.75f}, {2.02f, 0.12f, 4.12f}, {0.85f, 0.85f, 0.85f, 0});  // stripe
  d.Box({0, -1.0f, -0.75f}, {1.5f, 0.5f, 4.0f}, kTyre);                       // underbody
  for (float x : {-0.84f, 0.84f})
    d.Box({x, -1.2f, -2.5f}, {0.36f, 0.4f, 0.03f}, kTyre);               // mud flaps
  d.Cabin({0, -0.3f, 2.15f}, {1.9f, 1.9f, 1.5f}, -0.5f, 0.25f, kPaint);  // cab
  d.Cabin({0, 0.2f, 2.2f}, {1.7f, 0.7f, 1.46f}, -0.4f, 0.34f, kGlass);   // cab windows
  d.Box({0, -1.05f, 0}, {1.7f, 0.3f, 5.6f}, kChrome);                    // chassis
  d.Box({0, -0.85f, 2.91f}, {1.8f, 0.3f, 0.05f}, kChrome);
  d.Box({0.7f, -0.7f, 2.92f}, {0.3f, 0.16f, 0.04f}, kHeadLight);
  d.Box({-0.7f, -0.7f, 2.92f}, {0.3f, 0.16f, 0.04f}, kHeadLight);
  d.Box({0.8f, -0.62f, -2.83f}, {0.3f, 0.18f, 0.05f}, kTailLight);
  d.Box({-0.8f, -0.62f, -2.83f}, {0.3f, 0.18f, 0.05f}, kTailLight);
  // Rear doors: a seam, hinges and handles, so the back reads as a truck's.
  d.Box({0, 0.35f, -2.81f}, {0.04f, 2.1f, 0.03f}, kChrome);
  for (float y : {-0.4f, 1.1f})
    for (float x : {-0.92f, 0.92f}) d.Box({x, y, -2.81f}, {0.1f, 0.16f, 0.03f}, kChrome);
  for (float x : {-0.12f, 0.12f}) d.Box({x, 0.2f, -2.82f}, {0.05f, 0.7f, 0.03f}, kChrome);
  d.Box({0, -0.85f, -2.75f}, {1.9f, 0.14f, 0.12f}, kChrome);  // bumper
  for (float x : {-0.84f, 0.84f})
    for (float z : {-2.0f, -1.1f, 2.05f}) d.Wheel({x, -1.03f, z}, 0.42f, 0.32f);
  return d.Done();
}

// A car seen from afar in a dozen boxes: body, cabin, a window band and two axles of wheels
// standing out of the sides; `cabinZ`/`cabinLength` place the cabin, `cabinTop` its roof.
MeshData FarCar(Vec3 size, float bodyTop, float cabinZ, float cabinLength, float cabinTop,
                float wheelZ, float wheelRadius) {
  Designer d{{}, size};
  // The body's underside sits a tenth of a radius below the axle's centre, leaving the lower part
  // of the wheels in view. For the sedan it is -0.75 + 0.288 = -0.462.
  float half = size.y * 0.5f, bottom = -half + wheelRadius * 0.9f;
  d.Box({0, (bottom + bodyTop) / 2, 0}, {size.x, bodyTop - bottom, size.z}, kPaint);
  // Sinks the cabin 0.02 m into the body so that no slit shows between them.
  float cabinBottom = bodyTop - 0.02f;
  d.Cabin({0, (cabinBottom + cabinTop) / 2, cabinZ},
          {size.x * 0.92f, cabinTop - cabinBottom, cabinLength}, -0.4f, 0.3f, kPaint);
  // Covers the cabin's height from 17.5% to 72.5%. It is wider than the cabin but shorter, so
  // glass appears on the sides only.
  d.Cabin({0, cabinBottom + (cabinTop - cabinBottom) * 0.45f, cabinZ},
          {size.x * 0.94f, (cabinTop - cabinBottom) * 0.55f, cabinLength * 0.9f}, -0.4f, 0.3f,
          kGlass);
  // One box spans the whole axle and serves as both its wheels.
  for (float z : {-wheelZ, wheelZ})
    d.Box({0, -half + wheelRadius, z}, {size.x * 1.02f, wheelRadius * 2, wheelRadius * 2}, kTyre);
  d.Box({0.32f * size.x, bottom + 0.25f, -size.z / 2}, {0.16f * size.x, 0.16f, 0.04f}, kTailLight);
  d.Box({-0.32f * size.x, bottom + 0.25f, -size.z / 2}, {0.16f * size.x, 0.16f, 0.04f}, kTailLight);
  return d.Done();
}

MeshData TruckFar() {
  Designer d{{}, {2.0f, 2.9f, 5.8f}};
  d.Box({0, 0.35f, -0.75f}, {2.0f, 2.2f, 4.1f}, kPaint);                 // cargo box
  d.Cabin({0, -0.3f, 2.15f}, {1.9f, 1.9f, 1.5f}, -0.5f, 0.25f, kPaint);  // cab
  // Wider than the 1.9 m cab, unlike the near truck's 1.7 m glass, so this one box also gives the
  // side windows.
  d.Cabin({0, 0.2f, 2.2f}, {1.94f, 0.7f, 1.46f}, -0.4f, 0.34f, kGlass);  // cab windows
  d.Box({0, -1.0f, -0.75f}, {1.5f, 0.5f, 4.0f}, kTyre);                  // underbody
  // The rear box, 1.7 m long around z -1.55, stands in for both rear axles of the near truck (z
  // -2.0 and -1.1, radius 0.42).
  for (float z : {-1.55f, 2.05f})
    d.Box({0, -1.03f, z}, {2.04f, 0.84f, z < 0 ? 1.7f : 0.84f}, kTyre);
  for (float x : {-0.8f, 0.8f}) d.Box({x, -0.62f, -2.83f}, {0.3f, 0.18f, 0.05f}, kTailLight);
  return d.Done();
}

MeshData Board() {
  Designer d{{}, {0.6f, 0.15f, 1.6f}};
  d.Box({0, 0.02f, 0}, {0.6f, 0.06f, 1.3f}, kPaint);
  d.Cabin({0, 0.03f, 0.7f}, {0.56f, 0.06f, 0.2f}, -0.5f, 0.1f, kPaint);   // nose
  d.Cabin({0, 0.03f, -0.7f}, {0.56f, 0.06f, 0.2f}, -0.1f, 0.5f, kPaint);  // tail
  d.Box({0, 0.056f, 0}, {0.5f, 0.012f, 1.2f}, {0.15f, 0.15f, 0.17f, 0});  // grip tape
  for (float z : {-0.45f, 0.45f}) {
    d.Box({0, -0.03f, z}, {0.36f, 0.04f, 0.08f}, kChrome);
    // The wheels' lowest point, -0.05 - 0.025 = -0.075, is the bottom of the 0.15 m high box.
    for (float x : {-0.2f, 0.2f})
      d.mesh.Cylinder(Translate({x, -0.05f, z}) * RotateZ(90) * Scale({0.05f, 0.06f, 0.05f}),
                      {0.95f, 0.95f, 0.9f, 0}, 8);
  }
  return d.Done();
}

MeshData Hook() {
  Designer d{{}, {0.3f, 0.3f, 0.3f}};
  d.mesh.Sphere(Scale({0.14f, 0.14f, 0.14f}), kPaint, 6, 8);
  for (int i = 0; i < 3; ++i) {
    Mat4 r = RotateZ(120.f * i);
    // Read from right to left: the prong is sized, tilted, moved off the centre and only then
    // turned about z to its third of the circle.
    d.mesh.Capsule(r * Translate({0, 0.07f, 0.06f}) * RotateX(50) * Scale({0.04f, 0.16f, 0.04f}),
                   {0.5f, 0.5f, 0.55f, 0}, 0.25f, 6);
  }
  return d.Done();
}

MeshData Arrow() {
  // A flat arrow on the road, pointing +z.
  MeshData m;
  std::vector<Vec2> shaft = {{-0.18f, -0.5f}, {0.18f, -0.5f}, {0.18f, 0.15f}, {-0.18f, 0.15f}};
  std::vector<Vec2> head = {{-0.5f, 0.1f}, {0.5f, 0.1f}, {0, 0.5f}};
  // Extruded from y -0.5 to 0.5, so the renderer's y size alone sets the arrow's thickness. The
  // shaft runs 0.05 into the head to leave no seam.
  m.Prism(Translate({0, -0.5f, 0}), shaft, 1, kPaint);
  m.Prism(Translate({0, -0.5f, 0}), head, 1, kPaint);
  return m;
}

MeshData Burst() {
  MeshData m;
  for (int i = 0; i < 8; ++i) {
    Mat4 r = RotateY(45.f * i) * RotateZ(i % 2 ? 30.f : -20.f);
    // Laid along x, each spike covers 0.1 to 0.5 from the centre; the inner end is buried in the
    // middle sphere of radius 0.15.
    m.Capsule(r * Translate({0.3f, 0, 0}) * RotateZ(90) * Scale({0.1f, 0.4f, 0.1f}), kPaint, 0.25f,
              6);
  }
  m.Sphere(Scale({0.3f, 0.3f, 0.3f}), kPaint, 6, 8);
  return m;
}

MeshData Crown() {
  MeshData m;
  m.Ring(Translate({0, -0.25f, 0}), 0.38f, 0.5f, 0.5f, {1, 0.8f, 0.15f, 0});
  for (int i = 0; i < 5; ++i) {
    float a = glm::radians(72.f * i);
    // Each point is a thin upright slab at radius 0.44, the middle of the band (0.38 to 0.5). The
    // turn runs against the angle's sign, plus 90 degrees, to keep the slab's wide side along the
    // band.
    m.Prism(Translate({std::cos(a) * 0.44f, 0, std::sin(a) * 0.44f}) * RotateY(-72.f * i + 90),
            {{-0.12f, 0}, {0.12f, 0}, {0, 0.02f}}, 0.5f, {1, 0.8f, 0.15f, 0});
  }
  return m;
}

}  // namespace

Model ModelForMesh(std::string_view mesh) {
  struct Name {
    std::string_view name;
    Model model;
  };
  // Disk and Ball have no entry, so no mesh name leads to them; code asks for them by their enum
  // value.
  static constexpr Name kNames[] = {
      {"box", Model::Box},           {"sphere", Model::Sphere},     {"capsule", Model::Capsule},
      {"cylinder", Model::Cylinder}, {"sedan", Model::Sedan},       {"van", Model::Van},
      {"truck", Model::Truck},       {"board", Model::Board},       {"hook", Model::Hook},
      {"arrow", Model::Arrow},       {"ring", Model::Ring},         {"burst", Model::Burst},
      {"cap", Model::Cap},           {"helmet", Model::Helmet},     {"crown", Model::Crown},
      {"backpack", Model::Backpack}, {"scarf", Model::Scarf},       {"cape", Model::Cape},
      {"post", Model::Post},         {"tile", Model::Tile},         {"sedan_far", Model::SedanFar},
      {"van_far", Model::VanFar},    {"truck_far", Model::TruckFar}};
  // The match is exact, including case.
  for (const Name& n : kNames)
    if (n.name == mesh) return n.model;
  return Model::Box;
}

MeshData BuildModel(Model model) {
  MeshData m;
  // There is no default case, which lets compilers that check enum switches warn when a new model
  // is not handled here.
  switch (model) {
    case Model::Box:
      m.Box(Mat4(1), kPaint);
      break;
    case Model::Sphere:
      m.Sphere(Mat4(1), kPaint, 10, 16);
      break;
    case Model::Capsule:
      m.Capsule(Mat4(1), kPaint, 0.25f, 12);
      break;
    case Model::Cylinder:
      m.Cylinder(Mat4(1), kPaint, 14);
      break;
    case Model::Sedan:
      return Sedan();
    case Model::Van:
      return Van();
    case Model::Truck:
      return Truck();
    case Model::Board:
      return Board();
    case Model::Hook:
      return Hook();
    case Model::Arrow:
      return Arrow();
    case Model::Ring:
      m.Ring(Mat4(1), 0.38f, 0.5f, 1, kPaint, 40);
      break;
    case Model::Burst:
      return Burst();
    case Model::Cap:
      // A sphere 2 high centred on the box's floor: its upper half is the dome, from y -0.5 to
      // 0.5, and the rest continues below the box.
      m.Sphere(Translate({0, -0.5f, 0}) * Scale({1, 2, 0.9f}), kPaint, 6, 12);
      m.Box(Translate({0, -0.4f, 0.45f}) * Scale({0.8f, 0.15f, 0.5f}), kPaint);  // peak
      break;
    case Model::Helmet:
      m.Sphere(Translate({0, -0.2f, 0}) * Scale({1, 1.6f, 1}), kPaint, 8, 14);
      m.Box(Translate({0, -0.25f, 0.42f}) * Scale({0.8f, 0.3f, 0.2f}), kGlass);  // visor
      break;
    case Model::Crown:
      return Crown();
    case Model::Backpack:
      m.Box(Scale({1, 0.9f, 0.9f}), kPaint);
      // Alpha 0.5 mixes the pocket's light grey evenly with the material colour, so it follows the
      // bag's colour in a paler tone.
      m.Box(Translate({0, -0.2f, -0.45f}) * Scale({0.8f, 0.35f, 0.2f}),
            {0.85f, 0.85f, 0.85f, 0.5f});
      break;
    case Model::Scarf:
      m.Ring(Mat4(1), 0.3f, 0.5f, 1, kPaint, 16);
      m.Box(Translate({0.15f, -0.3f, -0.45f}) * RotateX(20) * Scale({0.2f, 1.6f, 0.1f}), kPaint);
      break;
    case Model::Cape:
      // With the top as long as the bottom there is no taper, so this has the shape of a plain
      // box.
      m.Cabin(Mat4(1), -0.5f, 0.5f, kPaint);
      break;
    case Model::Post:
      m.Box(Translate({0, -0.05f, 0}) * Scale({1, 0.9f, 1}), {0.92f, 0.92f, 0.92f, 0});
      m.Box(Translate({0, 0.45f, 0}) * Scale({1.05f, 0.1f, 1.05f}), kPaint);  // reflector cap
      break;
    case Model::Tile:
      // The corners run counter-clockwise seen from above, in agreement with the upward normal.
      m.AddQuad({-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {0, 1, 0},
                kPaint);
      break;
    case Model::Disk:
      // An inner radius of 0 closes the ring into a full disk.
      m.Ring(Mat4(1), 0.f, 0.5f, 0.001f, kPaint, 24);
      break;
    case Model::Ball:
      m.Sphere(Mat4(1), kPaint, 5, 8);
      break;
    case Model::SedanFar:
      // Size, roof height and wheel placement repeat the near sedan's numbers, so switching
      // between the two keeps the outline; change them together.
      return FarCar({1.9f, 1.5f, 4.4f}, 0.02f, -0.2f, 2.3f, 0.52f, 1.35f, 0.32f);
    case Model::VanFar:
      return FarCar({2.0f, 2.2f, 5.0f}, 0.0f, 0.3f, 4.0f, 0.85f, 1.6f, 0.36f);
    case Model::TruckFar:
      return TruckFar();
    // Count is not a model and gives an empty mesh.
    case Model::Count:
      break;
  }
  return m;
}

}  // namespace render
