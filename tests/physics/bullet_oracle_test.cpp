// Differential test against Bullet: the same random scenes of boxes, spheres, capsules and a
// triangle mesh in our world and in a Bullet collision world; random rays must find the same
// first collider at the same distance, and random oriented boxes the same overlap sets.
//
// Distances agree within 1e-4 per unit of distance (1e-4 below one unit): Bullet's own casts
// carry that much error on boxes (GJK against a corner, subsimplex against a face), while its
// triangle, sphere and capsule answers agree within 1e-5.
//
// Bullet is a test oracle only. Its convex ray casts stop within a fixed 1e-3 world units of the
// surface (its default subsimplex cast is further off still), which is more than the 1e-4 this
// test asks for; so Bullet's copy of each scene is built 100 times larger, where that fixed stop
// is 1e-5 of ours. Rays use its GJK convex cast; on boxes it now and then misses, and its
// default subsimplex cast now and then hits what is not there, so a ray on which the two
// disagree about a box is left out.
// Bullet's GJK ray cast missed a box now and then over long rays in these scenes (the answer
// changed with the length of the ray), so the oracle casts Bullet's narrow phase against every
// object over the stretch of the ray inside the object's bounds and keeps the nearest hit;
// boxes likewise test every pair. A ray that starts inside a shape is left
// out: Bullet's GJK cast reports some shapes at
// distance 0 and lets others pass unseen. Bullet's contact test reports points up to its contact
// margin, and its box-box points can carry a depth a little off; its points within the tolerance
// band below count as overlaps (anything that near is left out as ambiguous anyway).
//
// Cases that are ambiguous within rounding are left out and drawn again: a ray whose first
// collider changes when its origin moves by 1e-3 sideways (grazing a shape, or two shapes hit
// at nearly the same distance), a ray that meets the surface within about 78 degrees of
// tangent (where Bullet's fixed stop, divided by the cosine, passes 1e-4), and a box whose overlap
// set changes when its half extents grow or shrink by 0.01 (near-touching). Fewer than a few
// percent of the draws are left out; the test checks that too, so that it cannot pass by leaving
// everything out.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "physics_scene.h"

namespace physics_test {
namespace {

// Bullet's world is ours scaled up by this much (see the top of the file).
constexpr float kScale = 100;
btVector3 Bt(Vec3 v) {
  return btVector3(v.x, v.y, v.z);
}
btVector3 Big(Vec3 v) {
  return Bt(v * kScale);
}
btQuaternion Bt(Quat q) {
  return btQuaternion(q.x, q.y, q.z, q.w);
}

constexpr float kBand = 0.01f;  // boxes this close to a shape are left out
constexpr int kUndecided = -3;  // Bullet's two casts disagree

struct Oracle {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  std::unique_ptr<btTriangleMesh> triangles;

  ~Oracle() {
    for (auto& o : objects) world.removeCollisionObject(o.get());
  }
  void Add(std::unique_ptr<btCollisionShape> shape, Vec3 pos, Quat rot, int index) {
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(shape.get());
    btTransform t;
    t.setIdentity();
    t.setOrigin(Big(pos));
    t.setRotation(Bt(rot));
    obj->setWorldTransform(t);
    obj->setUserIndex(index);
    world.addCollisionObject(obj.get());
    shapes.push_back(std::move(shape));
    objects.push_back(std::move(obj));
  }
};

// One random scene in both worlds; collider i of ours is user index i in Bullet's.
struct Scenes {
  PhysicsScene ours;
  Oracle bullet;
  std::vector<Collider*> colliders;
  std::mt19937 rng;

  float U(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }
  Quat RandomRotation() {
    Quat q(U(-1, 1), U(-1, 1), U(-1, 1), U(-1, 1));
    return glm::length(q) < 1e-3f ? engine::Identity() : glm::normalize(q);
  }
  Vec3 RandomUnit() {
    for (;;) {
      Vec3 v(U(-1, 1), U(-1, 1), U(-1, 1));
      float l = glm::length(v);
      if (l > 0.1f && l <= 1) return v / l;
    }
  }

  explicit Scenes(unsigned seed) : rng(seed) {
    for (int i = 0; i < 45; ++i) {
      Vec3 pos(U(-20, 20), U(-12, 20), U(-20, 20));
      Quat rot = RandomRotation();
      int index = static_cast<int>(colliders.size());
      switch (i % 3) {
        case 0: {
          Vec3 size(U(0.4f, 6), U(0.4f, 6), U(0.4f, 6));
          colliders.push_back(&ours.Box(pos, size, rot));
          bullet.Add(std::make_unique<btBoxShape>(Big(size * 0.5f)), pos, rot, index);
          break;
        }
        case 1: {
          float r = U(0.3f, 3);
          colliders.push_back(&ours.Sphere(pos, r));
          bullet.Add(std::make_unique<btSphereShape>(r * kScale), pos, rot, index);
          break;
        }
        case 2: {
          float r = U(0.3f, 2), h = 2 * r + U(0, 6);
          colliders.push_back(&ours.Capsule(pos, r, h, rot));
          bullet.Add(std::make_unique<btCapsuleShape>(r * kScale, (h - 2 * r) * kScale), pos, rot,
                     index);
          break;
        }
      }
    }
    // A bumpy terrain of 24 x 24 cells under everything, partly crossing the shapes.
    std::vector<Vec3> v;
    std::vector<std::uint32_t> idx;
    const int n = 24;
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i)
        v.emplace_back(-30 + 60.f * i / n, -12 + U(-3, 3), -30 + 60.f * j / n);
    auto at = [&](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
    bullet.triangles = std::make_unique<btTriangleMesh>();
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        std::uint32_t q[6] = {at(i, j),     at(i, j + 1), at(i + 1, j),
                              at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)};
        idx.insert(idx.end(), q, q + 6);
        bullet.triangles->addTriangle(Big(v[q[0]]), Big(v[q[1]]), Big(v[q[2]]));
        bullet.triangles->addTriangle(Big(v[q[3]]), Big(v[q[4]]), Big(v[q[5]]));
      }
    int index = static_cast<int>(colliders.size());
    colliders.push_back(&ours.Mesh(TriangleMesh::Build(v, idx)));
    bullet.Add(std::make_unique<btBvhTriangleMeshShape>(bullet.triangles.get(), true), Vec3(0),
               engine::Identity(), index);
    bullet.world.updateAabbs();
    ours.Step();
  }

  int IndexOf(const Collider* c) const {
    auto it = std::find(colliders.begin(), colliders.end(), c);
    return it == colliders.end() ? -2 : static_cast<int>(it - colliders.begin());
  }

  // Ours: the first collider's index (-1 for none) and its distance.
  std::pair<int, float> OurRay(Vec3 o, Vec3 d, float len) {
    physics::QueryFilter f;
    f.solidShapes = false;
    auto h = ours.world().Raycast(o, d, len, f);
    return h ? std::pair{IndexOf(h->collider), h->distance} : std::pair{-1, 0.f};
  }
  std::pair<int, float> BulletRay(Vec3 o, Vec3 d, float len) {
    std::pair<int, float> best{-1, 0.f};
    for (auto& obj : bullet.objects) {
      // Bullet's convex casts are only dependable over short rays: cast across the object's
      // bounds (its own AABB), not the whole length.
      btVector3 lo, hi;
      obj->getCollisionShape()->getAabb(obj->getWorldTransform(), lo, hi);
      float t0 = 0, t1 = len;
      for (int i = 0; i < 3; ++i) {
        float a = lo[i] / kScale - o[i], b = hi[i] / kScale - o[i];
        if (std::fabs(d[i]) < 1e-9f) {
          if (a > 0 || b < 0) t0 = INFINITY;
          continue;
        }
        float u = a / d[i], v = b / d[i];
        t0 = std::max(t0, std::min(u, v));
        t1 = std::min(t1, std::max(u, v));
      }
      if (t0 > t1) continue;
      t0 = std::max(0.f, t0 - 0.1f);
      t1 = std::min(len, t1 + 0.1f);
      btTransform from, to;
      from.setIdentity();
      to.setIdentity();
      from.setOrigin(Big(o + d * t0));
      to.setOrigin(Big(o + d * t1));
      btCollisionWorld::ClosestRayResultCallback cb(from.getOrigin(), to.getOrigin());
      cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
      btCollisionWorld::rayTestSingle(from, to, obj.get(), obj->getCollisionShape(),
                                      obj->getWorldTransform(), cb);
      if (obj->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        btCollisionWorld::ClosestRayResultCallback other(from.getOrigin(), to.getOrigin());
        btCollisionWorld::rayTestSingle(from, to, obj.get(), obj->getCollisionShape(),
                                        obj->getWorldTransform(), other);
        if (other.hasHit() != cb.hasHit()) return {kUndecided, 0.f};
      }
      float dist = t0 + cb.m_closestHitFraction * (t1 - t0);
      if (cb.hasHit() && (best.first < 0 || dist < best.second)) best = {obj->getUserIndex(), dist};
    }
    return best;
  }

  std::set<int> OurBox(Vec3 c, Vec3 half, Quat rot) {
    std::set<int> out;
    for (Collider* col : ours.world().OverlapBox(c, half, rot)) out.insert(IndexOf(col));
    return out;
  }
  std::set<int> BulletBox(Vec3 c, Vec3 half, Quat rot) {
    btBoxShape shape(Big(half));
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    btTransform t;
    t.setIdentity();
    t.setOrigin(Big(c));
    t.setRotation(Bt(rot));
    probe.setWorldTransform(t);
    struct Collect : btCollisionWorld::ContactResultCallback {
      const btCollisionObject* self;
      std::set<int> found;
      btScalar addSingleResult(btManifoldPoint& p, const btCollisionObjectWrapper* a, int, int,
                               const btCollisionObjectWrapper* b, int, int) override {
        if (p.getDistance() > kBand * kScale) return 0;  // a near miss within its contact margin
        const btCollisionObject* other =
            a->getCollisionObject() == self ? b->getCollisionObject() : a->getCollisionObject();
        found.insert(other->getUserIndex());
        return 0;
      }
    } cb;
    cb.self = &probe;
    for (auto& obj : bullet.objects) bullet.world.contactPairTest(&probe, obj.get(), cb);
    return cb.found;
  }
};

TEST(BulletOracle, RaysFindTheSameFirstHit) {
  int compared = 0, skipped = 0, hits = 0;
  for (unsigned seed = 1; compared < 10000; ++seed) {
    Scenes s(seed);
    for (int k = 0; k < 2000 && compared < 10000; ++k) {
      Vec3 o(s.U(-30, 30), s.U(-15, 30), s.U(-30, 30));
      Vec3 d = s.RandomUnit();
      if (k % 2) {  // every other ray aims near a shape, so that many hit
        Collider* c = s.colliders[static_cast<std::size_t>(s.U(0, 44.99f))];
        Vec3 to = c->transform().position() + s.RandomUnit() * s.U(0, 3);
        if (glm::length(to - o) > 1e-3f) d = glm::normalize(to - o);
      }
      float len = s.U(5, 80);
      auto ours = s.OurRay(o, d, len);
      // Nearly tangent hits: Bullet's cast stops short by its fixed stop over the cosine.
      physics::QueryFilter passing;
      passing.solidShapes = false;
      auto full = s.ours.world().Raycast(o, d, len, passing);
      if (full && std::fabs(glm::dot(full->normal, d)) < 0.2f) {
        ++skipped;
        continue;
      }
      // Starting inside a shape: Bullet's answer depends on the shape's kind.
      physics::QueryFilter solid;
      auto inside = s.ours.world().Raycast(o, d, len, solid);
      if (inside && inside->distance == 0) {
        ++skipped;
        continue;
      }
      // Ambiguous within rounding: the answer changes when the ray moves a hair sideways.
      Vec3 side1 =
          glm::normalize(glm::cross(d, std::fabs(d.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 1, 0)));
      Vec3 side2 = glm::cross(d, side1);
      bool ambiguous = false;
      for (Vec3 off : {side1, -side1, side2, -side2}) {
        auto moved = s.OurRay(o + off * 1e-3f, d, len);
        if (moved.first != ours.first) ambiguous = true;
      }
      if (ambiguous) {
        ++skipped;
        continue;
      }
      auto theirs = s.BulletRay(o, d, len);
      if (theirs.first == kUndecided) {
        ++skipped;
        continue;
      }
      ASSERT_EQ(ours.first, theirs.first)
          << "seed " << seed << " ray " << k << " from " << o.x << " " << o.y << " " << o.z
          << " dir " << d.x << " " << d.y << " " << d.z << " len " << len << " ours " << ours.second
          << " bullet " << theirs.second;
      if (ours.first >= 0) {
        ++hits;
        ASSERT_NEAR(ours.second, theirs.second, 1e-4f * std::max(1.f, ours.second))
            << "seed " << seed << " ray " << k << " collider " << ours.first;
      }
      ++compared;
    }
  }
  EXPECT_GT(hits, 3500);  // a good share of the rays hit something
  EXPECT_LT(skipped, compared / 10);
  std::printf("rays: %d compared, %d hits, %d left out\n", compared, hits, skipped);
}

TEST(BulletOracle, BoxesOverlapTheSameColliders) {
  int compared = 0, skipped = 0, nonEmpty = 0;
  for (unsigned seed = 100; compared < 1000; ++seed) {
    Scenes s(seed);
    for (int k = 0; k < 200 && compared < 1000; ++k) {
      Vec3 c(s.U(-25, 25), s.U(-16, 25), s.U(-25, 25));
      Vec3 half(s.U(0.2f, 6), s.U(0.2f, 6), s.U(0.2f, 6));
      Quat rot = s.RandomRotation();
      auto ours = s.OurBox(c, half, rot);
      // Near-touching: the set changes when the box grows or shrinks by a hair.
      if (s.OurBox(c, half + Vec3(kBand), rot) != ours ||
          s.OurBox(c, half - Vec3(kBand), rot) != ours) {
        ++skipped;
        continue;
      }
      auto theirs = s.BulletBox(c, half, rot);
      ASSERT_EQ(ours, theirs) << "seed " << seed << " box " << k << " at " << c.x << " " << c.y
                              << " " << c.z;
      nonEmpty += !ours.empty();
      ++compared;
    }
  }
  EXPECT_GT(nonEmpty, 400);
  EXPECT_LT(skipped, compared / 10);
  std::printf("boxes: %d compared, %d overlapping, %d left out\n", compared, nonEmpty, skipped);
}

}  // namespace
}  // namespace physics_test
