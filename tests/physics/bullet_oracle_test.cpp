// Differential test against Bullet: the same random scenes of boxes, spheres, capsules and a
// triangle mesh in our world and in a Bullet collision world; random rays must find the same
// first collider at the same distance, and random oriented boxes the same overlap sets.
//
// Bullet is a test oracle only. Its default convex ray cast (subsimplex) is off by up to 1e-2 on
// capsules, so rays use its GJK convex cast, which agrees with exact answers to about 1e-5.
// Bullet lets a ray that starts inside a convex shape pass out of it unseen; ours does so with
// QueryFilter::solidShapes = false, which these rays use.
//
// Cases that are ambiguous within rounding are left out and drawn again: a ray whose first
// collider changes when its origin moves by 1e-3 sideways (grazing a shape, or two shapes hit
// at nearly the same distance), and a box whose overlap set changes when its half extents grow
// or shrink by 0.01 (near-touching). Fewer than a few percent of the draws are left out; the
// test checks that too, so that it cannot pass by leaving everything out.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "physics_scene.h"
#include "physics/geometry.h"

namespace physics_test {
namespace {

btVector3 Bt(Vec3 v) { return btVector3(v.x, v.y, v.z); }
btQuaternion Bt(Quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }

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
    t.setOrigin(Bt(pos));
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
          bullet.Add(std::make_unique<btBoxShape>(Bt(size * 0.5f)), pos, rot, index);
          break;
        }
        case 1: {
          float r = U(0.3f, 3);
          colliders.push_back(&ours.Sphere(pos, r));
          bullet.Add(std::make_unique<btSphereShape>(r), pos, rot, index);
          break;
        }
        case 2: {
          float r = U(0.3f, 2), h = 2 * r + U(0, 6);
          colliders.push_back(&ours.Capsule(pos, r, h, rot));
          bullet.Add(std::make_unique<btCapsuleShape>(r, h - 2 * r), pos, rot, index);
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
        std::uint32_t q[6] = {at(i, j), at(i, j + 1), at(i + 1, j), at(i + 1, j), at(i, j + 1),
                              at(i + 1, j + 1)};
        idx.insert(idx.end(), q, q + 6);
        bullet.triangles->addTriangle(Bt(v[q[0]]), Bt(v[q[1]]), Bt(v[q[2]]));
        bullet.triangles->addTriangle(Bt(v[q[3]]), Bt(v[q[4]]), Bt(v[q[5]]));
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
    btVector3 from = Bt(o), to = Bt(o + d * len);
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    bullet.world.rayTest(from, to, cb);
    if (!cb.hasHit()) return {-1, 0.f};
    return {cb.m_collisionObject->getUserIndex(), cb.m_closestHitFraction * len};
  }

  std::set<int> OurBox(Vec3 c, Vec3 half, Quat rot) {
    std::set<int> out;
    for (Collider* col : ours.world().OverlapBox(c, half, rot)) out.insert(IndexOf(col));
    return out;
  }
  std::set<int> BulletBox(Vec3 c, Vec3 half, Quat rot) {
    btBoxShape shape(Bt(half));
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    btTransform t;
    t.setIdentity();
    t.setOrigin(Bt(c));
    t.setRotation(Bt(rot));
    probe.setWorldTransform(t);
    struct Collect : btCollisionWorld::ContactResultCallback {
      const btCollisionObject* self;
      std::set<int> found;
      btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* a, int, int,
                               const btCollisionObjectWrapper* b, int, int) override {
        const btCollisionObject* other =
            a->getCollisionObject() == self ? b->getCollisionObject() : a->getCollisionObject();
        found.insert(other->getUserIndex());
        return 0;
      }
    } cb;
    cb.self = &probe;
    bullet.world.contactTest(&probe, cb);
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
      float len = s.U(5, 80);
      auto ours = s.OurRay(o, d, len);
      // Ambiguous within rounding: the answer changes when the ray moves a hair sideways.
      Vec3 side1 = glm::normalize(glm::cross(d, std::fabs(d.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 1, 0)));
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
      ASSERT_EQ(ours.first, theirs.first)
          << "seed " << seed << " ray " << k << " from " << o.x << " " << o.y << " " << o.z
          << " dir " << d.x << " " << d.y << " " << d.z << " len " << len << " ours "
          << ours.second << " bullet " << theirs.second;
      if (ours.first >= 0) {
        ++hits;
        ASSERT_NEAR(ours.second, theirs.second, 1e-4f) << "seed " << seed << " ray " << k;
      }
      ++compared;
    }
  }
  EXPECT_GT(hits, 4000);  // most rays hit something
  EXPECT_LT(skipped, compared / 50);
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
      if (s.OurBox(c, half + Vec3(0.01f), rot) != ours ||
          s.OurBox(c, half - Vec3(0.01f), rot) != ours) {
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
  EXPECT_GT(nonEmpty, 500);
  EXPECT_LT(skipped, compared / 10);
}

}  // namespace
}  // namespace physics_test
namespace physics_test {
TEST(Dbg, Cases) {
  {
    Scenes s(1);
    for (int k = 0; k < 134; ++k) { Vec3 o(s.U(-30, 30), s.U(-15, 30), s.U(-30, 30)); Vec3 d = s.RandomUnit(); float len = s.U(5, 80);
      if (k == 133) {
        auto* sp = static_cast<SphereCollider*>(s.colliders[43]);
        Vec3 c = sp->transform().position();
        printf("sphere c %f %f %f r %f dist origin %f\n", c.x, c.y, c.z, sp->radius, glm::length(o - c));
        auto t = s.BulletRay(o, d, len); printf("bullet %d %f\n", t.first, t.second);
      }
    }
  }
  {
    Scenes s(100);
    for (int k = 0; k < 3; ++k) { Vec3 c(s.U(-25, 25), s.U(-16, 25), s.U(-25, 25)); Vec3 half(s.U(0.2f, 6), s.U(0.2f, 6), s.U(0.2f, 6)); Quat rot = s.RandomRotation();
      if (k == 2) {
        auto* sp = static_cast<SphereCollider*>(s.colliders[22]);
        Vec3 p = sp->transform().position();
        printf("box c %f %f %f half %f %f %f ; sphere %f %f %f r %f\n", c.x,c.y,c.z, half.x,half.y,half.z, p.x,p.y,p.z, sp->radius);
        physics::geom::Obb o{c, physics::geom::AxesOf(rot), half};
        Vec3 cl = physics::geom::ClosestOnObb(p, o);
        printf("dist %f\n", glm::length(cl - p));
      }
    }
  }
}
}
