#include "physics/body.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/game_object.h"
#include "engine/observers.h"
#include "engine/pool.h"
#include "engine/same_bytes.h"
#include "physics/character_controller.h"
#include "physics/lanes.h"

namespace physics {

namespace {

constexpr float kSlop = 0.005f;       // bodies rest this far above surfaces
constexpr float kPushFactor = 0.3f;   // share of a penetration removed per step
constexpr float kMaxPushSpeed = 3.f;  // units per second
constexpr float kBounceSpeed = 1.f;   // slower impacts do not bounce
constexpr int kIterations = 10;
constexpr float kSleepSpeed = 0.08f;     // units per second
constexpr float kSleepSpin = 0.1f;       // radians per second
constexpr float kSleepTime = 0.5f;       // seconds at rest before sleeping
constexpr float kSupportGap = 0.03f;     // a sleeper with nothing this close below wakes
constexpr float kContactSpinDrag = 1.f;  // per second while touching: rolling comes to an end

struct Sample {
  Vec3 offset;  // from the centre of mass, in the object's axes (world units)
  float radius;
};

// What a body is made of, read from its object's solid colliders.
struct Model {
  Vec3 com{0};      // centre of mass from the object's origin, object axes, world units
  Vec3 inertia{1};  // principal moments about the object's axes
  engine::PoolVector<Sample> samples;
  float reach = 0;  // largest |offset| + radius
};

// The collider on the object that the model is built from, or null.
const Collider* ModelPart(engine::Component& comp) {
  auto* c = AsCollider(&comp);
  if (!c || c->isTrigger() || !c->isLive()) return nullptr;
  auto kind = c->kind();
  if (kind == Collider::Kind::Mesh || kind == Collider::Kind::Controller) return nullptr;
  return c;
}

// What a model was built from: the kinds and fields of its colliders, in order, the body's mass
// and the object's scale. The same inputs build the same model, to the bit.
struct ModelKey {
  bool valid = false;
  float mass = 0;
  Vec3 scale{0};
  engine::PoolVector<std::pair<Collider::Kind, ShapeFields>> parts;

  bool Fits(const Rigidbody& rb, Vec3 s) const {
    if (!valid || !engine::SameBytes(mass, rb.mass) || !engine::SameBytes(scale, s)) return false;
    std::size_t i = 0;
    for (auto& comp : rb.gameObject().components()) {
      const Collider* c = ModelPart(*comp);
      if (!c) continue;
      if (i == parts.size() || parts[i].first != c->kind() || !SameFields(*c, parts[i].second))
        return false;
      ++i;
    }
    return i == parts.size();
  }
};

// Fills `m` in place, and `key` with what it was built from when given.
void BuildModelInto(const Rigidbody& rb, Vec3 scale, Model& m, ModelKey* key) {
  m.com = Vec3(0);
  m.inertia = Vec3(1);
  m.reach = 0;
  m.samples.clear();
  if (key) {
    key->valid = true;
    key->mass = rb.mass;
    key->scale = scale;
    key->parts.clear();
  }
  float mass = std::max(rb.mass, 1e-4f);
  bool first = true;
  for (auto& comp : rb.gameObject().components()) {
    const Collider* c = ModelPart(*comp);
    if (!c) continue;
    if (key) key->parts.emplace_back(c->kind(), FieldsOf(*c));
    Vec3 center(0), inertia(0);
    const Collider::Kind kind = c->kind();
    if (kind == Collider::Kind::Box) {
      auto* b = static_cast<const BoxCollider*>(c);
      center = b->center() * scale;
      Vec3 s = glm::abs(b->size() * scale);
      for (int i = 0; i < 8; ++i) {
        Vec3 corner((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
        m.samples.push_back({center + corner * s, 0.f});
      }
      inertia =
          mass / 12.f * Vec3(s.y * s.y + s.z * s.z, s.x * s.x + s.z * s.z, s.x * s.x + s.y * s.y);
    } else if (kind == Collider::Kind::Sphere) {
      auto* sp = static_cast<const SphereCollider*>(c);
      center = sp->center() * scale;
      float r =
          sp->radius() * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
      m.samples.push_back({center, r});
      inertia = Vec3(0.4f * mass * r * r);
    } else if (kind == Collider::Kind::Capsule) {
      auto* cp = static_cast<const CapsuleCollider*>(c);
      center = cp->center() * scale;
      float r = cp->radius() * std::max(std::fabs(scale.x), std::fabs(scale.z));
      float h = cp->height() * std::fabs(scale.y);
      float half = std::max(0.f, 0.5f * h - r);
      m.samples.push_back({center + Vec3(0, half, 0), r});
      m.samples.push_back({center - Vec3(0, half, 0), r});
      float side = mass * (3 * r * r + h * h) / 12.f;
      inertia = Vec3(side, 0.5f * mass * r * r, side);
    }
    if (first) {
      m.com = center;
      m.inertia = glm::max(inertia, Vec3(1e-6f));
      first = false;
    }
  }
  if (first) m.inertia = Vec3(0.4f * mass * 0.25f);  // no collider: a ball of radius 0.5
  for (Sample& s : m.samples) {
    s.offset -= m.com;
    m.reach = std::max(m.reach, glm::length(s.offset) + s.radius);
  }
}

Model BuildModel(const Rigidbody& rb, Vec3 scale) {
  Model m;
  BuildModelInto(rb, scale, m, nullptr);
  return m;
}

geom::Mat3 InverseInertiaWorld(const Model& m, const Quat& q) {
  geom::Mat3 R = geom::AxesOf(q);
  geom::Mat3 D(1.f);
  for (int i = 0; i < 3; ++i) D[i][i] = 1.f / m.inertia[i];
  return R * D * glm::transpose(R);
}

bool SameBits(float a, float b) {
  std::uint32_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}
#if !defined(__SSE2__)
bool SameBits(Vec3 a, Vec3 b) {
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}
#endif

#if defined(__SSE2__)
using lanes::F4;
#endif

struct Contact {
  Vec3 r, n, t1, t2;
  float target = 0, massN = 0, massT1 = 0, massT2 = 0;
  float lambdaN = 0, lambdaT1 = 0, lambdaT2 = 0;
#if defined(__SSE2__)
  F4 lr, ln, lt1, lt2;  // r, n, t1, t2 as lanes
#endif
};

// Storage a simulation reuses (one per body, kept by the world).
struct Scratch {
  std::vector<Primitive> prims;
  std::vector<Contact> contacts;
  std::vector<Vec3> before;
  std::vector<std::uint32_t> near;  // candidates for all of a frame's steps of one body
};

// Whether the collider is on a body the solver moves (bodies do not meet each other).
bool OnMovingBody(const Collider& c) {
  for (auto& comp : c.gameObject().components())
    if (comp->role() == engine::Component::kRigidbody) return comp->isActiveAndEnabled();
  return false;
}

class Simulation {
 public:
  Simulation(World& world, World::Impl& impl, Rigidbody& rb, const Model& model, const Pose& pose,
             Scratch& scratch)
      : world_(world),
        impl_(impl),
        rb_(rb),
        m_(model),
        pose_(pose),
        prims_(scratch.prims),
        contacts_(scratch.contacts),
        before_(scratch.before),
        near_(scratch.near) {
    invMass_ = 1.f / std::max(rb.mass, 1e-4f);
    q_ = pose.rotation;
    x_ = pose.position + q_ * m_.com;
    v_ = rb.velocity;
    w_ = rb.angularVelocity;
  }

  Pose pose() const {
    Pose p = pose_;
    p.rotation = q_;
    p.position = x_ - q_ * m_.com;
    return p;
  }
  Vec3 velocity() const { return v_; }
  Vec3 angularVelocity() const { return w_; }

  // Forces gathered since the last step: a force acts over this one step.
  void ApplyPending(float h, Vec3 force, Vec3 accel, Vec3 torque, Vec3 angAccel) {
    v_ += (force * invMass_ + accel) * h;
    w_ += (InverseInertiaWorld(m_, q_) * torque + angAccel) * h;
  }

  // One fixed step, with `later` more to come in this frame; returns whether the body is at rest.
  bool Step(float h, int later) {
    if (rb_.useGravity) v_ += world_.gravity * h;
    v_ *= 1.f / (1.f + std::max(0.f, rb_.drag) * h);
    w_ *= 1.f / (1.f + std::max(0.f, rb_.angularDrag) * h);
    geom::Mat3 R = geom::AxesOf(q_);

    float travel = (glm::length(v_) + glm::length(w_) * m_.reach) * h;
    GatherForStep(R, travel + 0.1f, later * (2 * travel + 0.01f));
    if (prims_.empty()) {
      // Nothing within reach (most steps: a rider falling clear of everything): no contact,
      // no sweep, and so no world inertia; only the integration moves the body.
      x_ += v_ * h;
      Quat spin(0, w_.x, w_.y, w_.z);
      q_ = glm::normalize(q_ + (spin * q_) * (0.5f * h));
      return AtRest();
    }
    iw_ = InverseInertiaWorld(m_, q_);
    FindContacts(h, R);
    Solve(h);
    bool touching = false;
    for (const Contact& c : contacts_) touching |= c.lambdaN > 0;
    if (touching) w_ *= 1.f / (1.f + kContactSpinDrag * h);

    std::vector<Vec3>& before = before_;
    before.resize(m_.samples.size());
    for (std::size_t k = 0; k < m_.samples.size(); ++k) before[k] = x_ + R * m_.samples[k].offset;
    x_ += v_ * h;
    Quat spin(0, w_.x, w_.y, w_.z);
    q_ = glm::normalize(q_ + (spin * q_) * (0.5f * h));
    iw_ = InverseInertiaWorld(m_, q_);
    KeepOutside(before);
    return AtRest();
  }

  // Whether some sample has a surface just below it; `by` is the collider of the first one.
  bool Supported(Collider** by) {
    geom::Mat3 R = geom::AxesOf(q_);
    GatherAround(R, kSupportGap + kSlop);
    for (const Sample& s : m_.samples) {
      Vec3 p = x_ + R * s.offset;
      const geom::Box3 near = geom::Inflate({p, p}, s.radius + kSupportGap + kSlop);
      for (const Primitive& prim : prims_) {
        if (!MayMeet(prim, near)) continue;  // too far to count
        ClosestFeature f = Closest(p, p, prim);
        if (f.separation - s.radius < kSupportGap + kSlop) {
          *by = prim.collider;
          return true;
        }
      }
    }
    return false;
  }

  // Whether the support check would see `c` (what GatherAround lets through).
  static bool Accepts(const Collider& c, const engine::Transform& self) {
    if (c.kind() == Collider::Kind::Controller) return false;
    if (SameHierarchy(c.transform(), self)) return false;
    return !OnMovingBody(c);
  }

 private:
  bool AtRest() const {
    float v2 = glm::dot(v_, v_), w2 = glm::dot(w_, w_);
    return v2 < kSleepSpeed * kSleepSpeed && w2 < kSleepSpin * kSleepSpin;
  }

  // `R`: the axes of q_.
  // The samples' box, `margin` larger.
  geom::Box3 SampleBox(const geom::Mat3& R, float margin) const {
    geom::Box3 box{x_, x_};
    for (const Sample& s : m_.samples) {
      Vec3 p = x_ + R * s.offset;
      box = geom::Union(box, geom::Inflate({p, p}, s.radius));
    }
    return geom::Inflate(box, margin);
  }

  void GatherAround(const geom::Mat3& R, float margin) {
    prims_.clear();
    if (m_.samples.empty()) return;
    const geom::Box3 box = SampleBox(R, margin);
    const engine::Transform& self = rb_.transform();
    impl_.Gather(
        box, [&](Collider& c) { return Accepts(c, self); }, prims_);
  }

  // GatherAround for a step, piece for piece and with the same reads of the world, from
  // candidates found once for this and the `ahead` of the frame's later steps: while a body
  // steps nothing it can meet moves (bodies do not meet each other), so the candidates of a box
  // that holds this step's box, cut down by the tests Candidates makes, are this box's own.
  void GatherForStep(const geom::Mat3& R, float margin, float ahead) {
    prims_.clear();
    if (m_.samples.empty()) return;
    const geom::Box3 box = SampleBox(R, margin);
    World::Impl& I = impl_;
    // Whether SyncFresh, which Gather starts with, would leave everything as it is.
    const bool settled =
        I.fresh.empty() && (I.laggingSlots.empty() || I.scene->livenessVersion() == I.livenessSeen);
    if (!nearValid_ || !settled || !geom::Contains(nearBox_, box)) {
      I.SyncFresh();
      nearBox_ = geom::Inflate(box, ahead);
      I.Candidates(nearBox_, near_);
      nearValid_ = true;
    }
    const engine::Transform& self = rb_.transform();
    for (std::uint32_t s : near_) {
      const World::Impl::Entry& e = I.entries[s];
      // Listed by Candidates(box): tree leaves by their fat boxes, meshes and big colliders by
      // their bounds.
      if (!geom::Overlaps(e.leaf != AabbTree::kNull ? I.tree.FatBox(e.leaf) : I.Bounds(s), box))
        continue;
      Collider* c = e.collider;
      if (c->isTrigger() || !c->isLive() || !Accepts(*c, self)) continue;
      if (!geom::Overlaps(I.Bounds(s), box)) continue;
      AddPrimitives(*c, I.Shape(s), box, prims_);
    }
  }

  void FindContacts(float h, const geom::Mat3& R) {
    contacts_.clear();
    for (const Sample& s : m_.samples) {
      Vec3 r = R * s.offset;
      Vec3 p = x_ + r;
      Vec3 vel = v_ + glm::cross(w_, r);
      float reach = glm::length(vel) * h + 2 * kSlop + 0.02f;
      const ClosestFeature* best = nullptr;
      ClosestFeature f, bestF;
      float bestGap = reach;
      for (const Primitive& prim : prims_) {
        if (!MayMeet(prim, geom::Inflate({p, p}, s.radius + reach))) continue;
        f = Closest(p, p, prim);
        float gap = f.separation - s.radius;
        if (gap < bestGap) {
          bestGap = gap;
          bestF = f;
          best = &bestF;
        }
      }
      if (!best) continue;
      AddContact(r, bestF.normal, bestGap, h);
    }
  }

  float MassAlong(Vec3 r, Vec3 dir) const {
    Vec3 rn = glm::cross(r, dir);
    return 1.f / (invMass_ + glm::dot(rn, iw_ * rn));
  }

  void AddContact(Vec3 r, Vec3 n, float gap, float h) {
    Contact c;
    c.r = r;
    c.n = n;
    Vec3 vrel = v_ + glm::cross(w_, r);
    float vn = glm::dot(vrel, n);
    if (gap > kSlop) {
      c.target = -(gap - kSlop) / h;  // may close the gap, not more
    } else {
      c.target = std::min(kPushFactor * (kSlop - gap) / h, kMaxPushSpeed);
    }
    if (vn < -kBounceSpeed && vn * h < -(gap - kSlop))
      c.target = std::max(c.target, -std::clamp(rb_.restitution, 0.f, 1.f) * vn);
    Vec3 vt = vrel - vn * n;
    float lt = glm::length(vt);
    if (lt > 1e-6f) {
      c.t1 = vt / lt;
    } else {
      c.t1 = glm::normalize(glm::cross(n, std::fabs(n.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 1, 0)));
    }
    c.t2 = glm::cross(n, c.t1);
    c.massN = MassAlong(r, n);
    c.massT1 = MassAlong(r, c.t1);
    c.massT2 = MassAlong(r, c.t2);
#if defined(__SSE2__)
    c.lr = lanes::FromVec3(c.r);
    c.ln = lanes::FromVec3(c.n);
    c.lt1 = lanes::FromVec3(c.t1);
    c.lt2 = lanes::FromVec3(c.t2);
#endif
    contacts_.push_back(c);
  }

  void ApplyImpulse(Vec3 p, Vec3 r) {
    v_ += p * invMass_;
    w_ += iw_ * glm::cross(r, p);
  }

  void Solve(float) {
    float mu = std::max(0.f, rb_.friction);
#if defined(__SSE2__)
    Passes passes{lanes::FromVec3(v_),
                  lanes::FromVec3(w_),
                  {lanes::FromVec3(iw_[0]), lanes::FromVec3(iw_[1]), lanes::FromVec3(iw_[2])},
                  _mm_set1_ps(invMass_)};
#endif
    for (int it = 0; it < kIterations; ++it) {
      // Contacts that push nowhere (the surface within reach but not met) leave everything as it
      // was, to the bit, from the second pass on; such a pass would only repeat itself, and so
      // would the rest. Watching one pass is enough to catch them.
#if defined(__SSE2__)
      if (it == 1) {
        if (passes.Iterate<true>(contacts_, mu)) break;
      } else {
        passes.Iterate<false>(contacts_, mu);
      }
#else
      if (it == 1) {
        if (Iterate<true>(mu)) break;
      } else {
        Iterate<false>(mu);
      }
#endif
    }
#if defined(__SSE2__)
    v_ = lanes::ToVec3(passes.v);
    w_ = lanes::ToVec3(passes.w);
#endif
  }

#if defined(__SSE2__)
  // The solver's passes on the velocities held in lanes (the scalar Iterate below, lane by lane).
  struct Passes {
    F4 v, w;
    F4 iw[3];  // columns of the world inverse inertia
    F4 invMass;

    void Apply(F4 p, F4 r) {
      v = _mm_add_ps(v, _mm_mul_ps(p, invMass));
      w = _mm_add_ps(w, lanes::MulMat3(iw, lanes::Cross(r, p)));
    }

    template <bool kWatch>
    bool Iterate(std::vector<Contact>& contacts, float mu) {
      const F4 v0 = v, w0 = w;
      bool same = true;
      for (Contact& c : contacts) {
        F4 vrel = _mm_add_ps(v, lanes::Cross(w, c.lr));
        float vn = lanes::Dot(vrel, c.ln);
        float l = std::max(0.f, c.lambdaN + c.massN * (c.target - vn));
        Apply(_mm_mul_ps(c.ln, _mm_set1_ps(l - c.lambdaN)), c.lr);
        if (kWatch) same &= SameBits(l, c.lambdaN);
        c.lambdaN = l;
        float limit = mu * c.lambdaN;
        vrel = _mm_add_ps(v, lanes::Cross(w, c.lr));
        float l1 = std::clamp(c.lambdaT1 - c.massT1 * lanes::Dot(vrel, c.lt1), -limit, limit);
        Apply(_mm_mul_ps(c.lt1, _mm_set1_ps(l1 - c.lambdaT1)), c.lr);
        if (kWatch) same &= SameBits(l1, c.lambdaT1);
        c.lambdaT1 = l1;
        vrel = _mm_add_ps(v, lanes::Cross(w, c.lr));
        float l2 = std::clamp(c.lambdaT2 - c.massT2 * lanes::Dot(vrel, c.lt2), -limit, limit);
        Apply(_mm_mul_ps(c.lt2, _mm_set1_ps(l2 - c.lambdaT2)), c.lr);
        if (kWatch) same &= SameBits(l2, c.lambdaT2);
        c.lambdaT2 = l2;
      }
      return kWatch && same && lanes::SameBits(v0, v) && lanes::SameBits(w0, w);
    }
  };
#else
  // One pass over the contacts; with kWatch, whether it left the impulses and velocities as they
  // were, to the bit.
  template <bool kWatch>
  bool Iterate(float mu) {
    const Vec3 v0 = v_, w0 = w_;
    bool same = true;
    for (Contact& c : contacts_) {
      Vec3 vrel = v_ + glm::cross(w_, c.r);
      float vn = glm::dot(vrel, c.n);
      float l = std::max(0.f, c.lambdaN + c.massN * (c.target - vn));
      ApplyImpulse(c.n * (l - c.lambdaN), c.r);
      if (kWatch) same &= SameBits(l, c.lambdaN);
      c.lambdaN = l;
      float limit = mu * c.lambdaN;
      vrel = v_ + glm::cross(w_, c.r);
      float l1 = std::clamp(c.lambdaT1 - c.massT1 * glm::dot(vrel, c.t1), -limit, limit);
      ApplyImpulse(c.t1 * (l1 - c.lambdaT1), c.r);
      if (kWatch) same &= SameBits(l1, c.lambdaT1);
      c.lambdaT1 = l1;
      vrel = v_ + glm::cross(w_, c.r);
      float l2 = std::clamp(c.lambdaT2 - c.massT2 * glm::dot(vrel, c.t2), -limit, limit);
      ApplyImpulse(c.t2 * (l2 - c.lambdaT2), c.r);
      if (kWatch) same &= SameBits(l2, c.lambdaT2);
      c.lambdaT2 = l2;
    }
    return kWatch && same && SameBits(v0, v_) && SameBits(w0, w_);
  }
#endif

  // Sweeps each sample from where it was to where it is; one that met a surface on the way is
  // put back on the near side and stops moving into it.
  void KeepOutside(const std::vector<Vec3>& before) {
    for (int pass = 0; pass < 3; ++pass) {
      bool moved = false;
      geom::Mat3 R = geom::AxesOf(q_);
      for (std::size_t k = 0; k < m_.samples.size(); ++k) {
        const Sample& s = m_.samples[k];
        Vec3 r = R * s.offset;
        Vec3 after = x_ + r;
        Vec3 motion = after - before[k];
        if (glm::dot(motion, motion) < 1e-14f) continue;
        geom::Box3 path =
            geom::Inflate(geom::Union({before[k], before[k]}, {after, after}), s.radius);
        SweepHit best;
        bool found = false;
        for (const Primitive& prim : prims_) {
          if (!MayMeet(prim, path)) continue;
          SweepHit hit;
          if (Sweep(before[k], before[k], s.radius, motion, prim, 0.f, &hit) &&
              (!found || hit.t < best.t)) {
            best = hit;
            found = true;
          }
        }
        if (!found) continue;
        Vec3 stop = before[k] + motion * best.t;
        float depth = glm::dot(stop - after, best.normal) + kSlop;
        if (depth > 0) {
          x_ += best.normal * depth;
          moved = true;
        }
        float vn = glm::dot(v_ + glm::cross(w_, r), best.normal);
        if (vn < 0) ApplyImpulse(best.normal * (-vn * MassAlong(r, best.normal)), r);
      }
      if (!moved) break;
    }
  }

  World& world_;
  World::Impl& impl_;
  Rigidbody& rb_;
  const Model& m_;
  Pose pose_;
  float invMass_ = 1;
  Vec3 x_{0}, v_{0}, w_{0};
  Quat q_{1, 0, 0, 0};
  geom::Mat3 iw_{1.f};
  std::vector<Primitive>& prims_;
  std::vector<Contact>& contacts_;
  std::vector<Vec3>& before_;
  std::vector<std::uint32_t>& near_;
  geom::Box3 nearBox_;  // near_ holds the candidates of this box
  bool nearValid_ = false;
};

bool SameBits(const Pose& a, const Pose& b) {
  return engine::SameBytes(a.position, b.position) && engine::SameBytes(a.rotation, b.rotation) &&
         engine::SameBytes(a.scale, b.scale);
}

template <class A, class B>
bool SameSamples(const A& a, const B& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Sample)) == 0);
}

}  // namespace

// What the solver keeps of a body between frames: its model and what it was built from (rebuilt
// only when that changes), and for a sleeper the collider it was last found resting on. A sleeper
// whose pose and model are as they were, resting on a collider whose shape has not been recomputed
// since, is still supported: the check would find the same piece at the same distance.
struct BodyState {
  // Out of the world (see World::fallOutDepth) at this pose and these velocities.
  bool fallenOut = false;
  Pose fallenAt;
  Vec3 fallenVelocity{0}, fallenSpin{0};
  bool supported = false;
  std::uint32_t slot = 0;
  std::uint64_t serial = 0;
  std::uint32_t refreshes = 0;
  Pose pose;
  engine::PoolVector<Sample> samples;
  Model model;
  ModelKey modelKey;

  const Model& ModelFor(const Rigidbody& rb, Vec3 scale) {
    if (!modelKey.Fits(rb, scale)) BuildModelInto(rb, scale, model, &modelKey);
    return model;
  }

  bool StillSupported(World::Impl& I, const Model& model, const Pose& now,
                      const engine::Transform& self) {
    if (!supported || !SameBits(pose, now) || !SameSamples(samples, model.samples)) return false;
    if (slot >= I.entries.size()) return false;
    World::Impl::Entry& e = I.entries[slot];
    if (!e.collider || e.serial != serial || e.collider->isTrigger() || !e.collider->isLive())
      return false;
    if (!World::Impl::CacheValid(e) || e.cache.refreshes != refreshes) return false;
    return Simulation::Accepts(*e.collider, self);
  }

  void Remember(World::Impl& I, const Model& model, const Collider& by, const Pose& now) {
    const World::Impl::Entry* e = I.EntryOf(by);
    supported = e && World::Impl::CacheValid(*e);
    if (!supported) return;
    slot = static_cast<std::uint32_t>(e - I.entries.data());
    serial = e->serial;
    refreshes = e->cache.refreshes;
    pose = now;
    samples.assign(model.samples.begin(), model.samples.end());
  }
};

namespace {

// Whether the falling body has nothing below it that it could ever meet: no collider but those of
// bodies reaches within fallOutDepth of its top, and there is a road above. Bodies meet only
// colliders without a body, and gravity only takes it further down.
bool FellOutOfWorld(const World& world, World::Impl& I, const Rigidbody& rb) {
  if (!rb.useGravity || !(world.gravity.y < 0) || rb.velocity.y > 0) return false;
  bool any = false;
  float top = -std::numeric_limits<float>::max();
  for (auto& comp : rb.gameObject().components())
    if (auto* c = AsCollider(comp.get()))
      if (const World::Impl::Entry* e = I.EntryOf(*c)) {
        top = std::max(top, I.Bounds(static_cast<std::uint32_t>(e - I.entries.data())).max.y);
        any = true;
      }
  if (!any) return false;
  // Cheap first: the road and the wide colliders under it (death zones) are not in the tree.
  // With no road at all, there is no world to fall out of.
  const float reach = top + world.fallOutDepth;
  bool road = false;
  for (const auto* slots : {&I.meshSlots, &I.bigSlots})
    for (std::uint32_t slot : *slots) {
      if (!I.entries[slot].collider->isLive()) continue;
      if (I.Bounds(slot).min.y <= reach) return false;
      road = true;
    }
  if (!road) return false;
  const float far = std::numeric_limits<float>::max();
  I.Candidates({Vec3(-far), Vec3(far, reach, far)}, I.fallSlots);
  for (std::uint32_t slot : I.fallSlots) {
    const Collider& c = *I.entries[slot].collider;
    if (c.isLive() && !OnMovingBody(c)) return false;
  }
  return true;
}

}  // namespace

// What one body's step works in; the bodies step one after another, so they share it.
struct BodyWork {
  Scratch scratch;
};

std::shared_ptr<BodyState> MakeBodyState() {
  // A fallen rider's body is added mid-race: its state comes from the pool.
  auto s = std::allocate_shared<BodyState>(engine::PoolAllocator<BodyState>());
  s->samples.reserve(32);
  s->model.samples.reserve(32);
  s->modelKey.parts.reserve(8);
  return s;
}

std::shared_ptr<BodyWork> MakeBodyWork() {
  auto w = std::make_shared<BodyWork>();
  w->scratch.prims.reserve(512);
  w->scratch.contacts.reserve(128);
  w->scratch.before.reserve(32);
  w->scratch.near.reserve(256);
  return w;
}

void StepBodies(World& world, World::Impl& I, float dt) {
  float h = world.fixedStep > 0 ? world.fixedStep : 1.f / 120.f;
  I.accumulator += std::max(0.f, dt);
  // A hair of slack so that frames of exactly two steps are not cut to one by rounding.
  int steps = static_cast<int>(std::floor(I.accumulator / h + 1e-3f));
  int cap = std::max(1, world.maxStepsPerFrame);
  if (steps > cap) {
    steps = cap;
    I.accumulator = 0;
  } else {
    I.accumulator -= steps * h;
  }
  // A body's callbacks cannot run in here, so the list stays as it is.
  for (std::size_t i = 0; i < I.bodies.size(); ++i) {
    World::Impl::Body& entry = I.bodies[i];
    Rigidbody& rb = *entry.body;
    if (!rb.isActiveAndEnabled()) continue;
    engine::Transform& t = rb.transform();
    Pose pose = WorldPose(t);
    bool pending = rb.pendingForce != Vec3(0) || rb.pendingTorque != Vec3(0) ||
                   BodyAccess::Acceleration(rb) != Vec3(0) ||
                   BodyAccess::AngularAcceleration(rb) != Vec3(0);
    if (!entry.state) entry.state = MakeBodyState();
    BodyState& state = *entry.state;
    BodyWork& work = *I.bodyWork;
    if (state.fallenOut) {
      if (!pending && SameBits(state.fallenAt, pose) && rb.velocity == state.fallenVelocity &&
          rb.angularVelocity == state.fallenSpin)
        continue;
      state.fallenOut = false;
    }
    const Model& model = state.ModelFor(rb, pose.scale);
    const bool still = !pending && rb.velocity == Vec3(0) && rb.angularVelocity == Vec3(0);
    if (rb.isSleeping() && still && state.StillSupported(I, model, pose, t)) continue;
    state.supported = false;
    Simulation sim(world, I, rb, model, pose, work.scratch);
    if (rb.isSleeping()) {
      Collider* by = nullptr;
      if (!still || !sim.Supported(&by)) {
        rb.WakeUp();
      } else {
        state.Remember(I, model, *by, pose);
        continue;
      }
    }
    if (steps == 0) continue;
    if (!pending && FellOutOfWorld(world, I, rb)) {
      state.fallenOut = true;
      state.fallenAt = pose;
      state.fallenVelocity = rb.velocity;
      state.fallenSpin = rb.angularVelocity;
      continue;
    }
    for (int s = 0; s < steps; ++s) {
      if (s == 0) {
        sim.ApplyPending(world.forceTime > 0 ? world.forceTime : h, rb.pendingForce,
                         BodyAccess::Acceleration(rb), rb.pendingTorque,
                         BodyAccess::AngularAcceleration(rb));
        rb.pendingForce = rb.pendingTorque = Vec3(0);
        BodyAccess::Acceleration(rb) = BodyAccess::AngularAcceleration(rb) = Vec3(0);
      }
      bool resting = sim.Step(h, steps - 1 - s);
      entry.poses.push_back(sim.pose());
      if (resting) {
        BodyAccess::SleepTimer(rb) += h;
      } else {
        BodyAccess::SleepTimer(rb) = 0;
      }
    }
    Pose out = sim.pose();
    t.SetPositionAndRotation(out.position, out.rotation);
    bool asleep = BodyAccess::SleepTimer(rb) >= kSleepTime;
    rb.velocity = asleep ? Vec3(0) : sim.velocity();
    rb.angularVelocity = asleep ? Vec3(0) : sim.angularVelocity();
    if (asleep) BodyAccess::SetSleeping(rb);
    for (auto& comp : rb.gameObject().components())
      if (auto* c = AsCollider(comp.get()))
        if (const World::Impl::Entry* e = I.EntryOf(*c))
          I.Sync(static_cast<std::uint32_t>(e - I.entries.data()));
  }
}

Rigidbody::~Rigidbody() {
  if (world_) world_->Remove(*this);
  if (watching_)
    if (auto* o = scene().FindSystem<engine::Observers>()) o->RemoveWatcher(*this);
}

void Rigidbody::OnCreate() {
  if (!world_) World::Of(scene()).Add(*this);
  // A body touches what it runs into.
  if (!watching_) {
    engine::Observers::Of(scene()).AddWatcher(*this);
    watching_ = true;
  }
}

void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
  float m = std::max(mass, 1e-4f);
  switch (mode) {
    case ForceMode::Force:
      pendingForce += force;
      break;
    case ForceMode::Acceleration:
      pendingAcceleration_ += force;
      break;
    case ForceMode::Impulse:
      velocity += force / m;
      break;
    case ForceMode::VelocityChange:
      velocity += force;
      break;
  }
  WakeUp();
}

void Rigidbody::AddTorque(Vec3 torque, ForceMode mode) {
  switch (mode) {
    case ForceMode::Force:
      pendingTorque += torque;
      break;
    case ForceMode::Acceleration:
      pendingAngularAcceleration_ += torque;
      break;
    case ForceMode::Impulse: {
      Pose pose = WorldPose(transform());
      Model model = BuildModel(*this, pose.scale);
      angularVelocity += InverseInertiaWorld(model, pose.rotation) * torque;
      break;
    }
    case ForceMode::VelocityChange:
      angularVelocity += torque;
      break;
  }
  WakeUp();
}

}  // namespace physics
