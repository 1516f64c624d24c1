/*
 * Breaks collider shapes into simple world-space pieces, then measures and sweeps a segment
 * against them. AddPrimitives appends boxes, capsules and triangles to the caller's list, and
 * Closest gives the separation, normal and gradient for one piece, leaving the mover's radius out.
 * The sweeps subtract that radius and call Closest again at successive positions until the mover
 * comes within the gap or is found to miss.
 */
#include "physics/contacts.h"

#include <algorithm>
#include <cmath>

namespace physics {

namespace {
// This is a distance of 1e-7. Below it the difference of the two closest points is too short to
// give a direction, so Closest takes one from the shape instead.
constexpr float kTouch2 = 1e-14f;  // squared distances below this count as touching
}

void AddPrimitives(Collider& c, const WorldShape& s, const geom::Box3& region,
                   std::vector<Primitive>& out, bool exactTriangles) {
  // Boxes and capsules are added whole without a test against `region`; a mesh is filtered by
  // triangle, in its own local space.
  switch (s.form) {
    case WorldShape::Form::Box: {
      Primitive p;
      p.kind = Primitive::Kind::Box;
      p.collider = &c;
      p.box = s.box;
      p.bounds = geom::BoundsOf(s.box);
      out.push_back(p);
      break;
    }
    case WorldShape::Form::Capsule: {
      Primitive p;
      p.kind = Primitive::Kind::Capsule;
      p.collider = &c;
      p.capsule = s.capsule;
      p.bounds = geom::BoundsOf(s.capsule);
      out.push_back(p);
      break;
    }
    case WorldShape::Form::Mesh: {
      if (!s.mesh) break;
      geom::Box3 local = WorldBoxToMeshLocal(s, region);
      ForEachTriangleIn(*s.mesh, local, [&](const TriangleMesh::LeafTriangle& t) {
        if (exactTriangles && !geom::BoxTriangle(local, t.v0, t.v1, t.v2, 1e-2f, false))
          return false;
        Primitive p;
        p.kind = Primitive::Kind::Triangle;
        p.collider = &c;
        p.tri = ToWorld(s, t);
        p.bounds = {glm::min(p.tri.v[0], glm::min(p.tri.v[1], p.tri.v[2])),
                    glm::max(p.tri.v[0], glm::max(p.tri.v[1], p.tri.v[2]))};
        out.push_back(p);
        return false;
      });
      break;
    }
  }
}

ClosestFeature Closest(Vec3 a, Vec3 b, const Primitive& p) {
  ClosestFeature f;
  Vec3 onSeg, onPrim;
  switch (p.kind) {
    case Primitive::Kind::Triangle: {
      const WorldTriangle& t = p.tri;
      geom::Feature feature;
      float d2 = geom::SegmentTriangle(a, b, t.v[0], t.v[1], t.v[2], &onSeg, &onPrim, &feature);
      if (d2 > kTouch2) {
        float d = std::sqrt(d2);
        f.separation = d;
        f.gradient = (onSeg - onPrim) / d;
        f.normal = TriangleContactNormal(t, onPrim, onSeg, feature);
        f.point = onPrim;
        return f;
      }
      // Crossing the face: out along the normal, to the side most of the segment is on.
      float sa = glm::dot(a - t.v[0], t.normal), sb = glm::dot(b - t.v[0], t.normal);
      // With sa = 0.3 and sb = -0.1 the sum is positive, so the segment is pushed out along
      // +normal and the separation is -0.1, the depth of its far end. On a tie the side facing up
      // wins.
      float side = sa + sb > 0 ? 1.f : (sa + sb < 0 ? -1.f : (t.normal.y >= 0 ? 1.f : -1.f));
      f.normal = f.gradient = t.normal * side;
      f.separation = std::min(0.f, std::min(sa * side, sb * side));
      f.point = onPrim;
      return f;
    }
    case Primitive::Kind::Box: {
      float d2 = geom::SegmentObb(a, b, p.box, &onSeg, &onPrim);
      if (d2 > kTouch2) {
        float d = std::sqrt(d2);
        f.separation = d;
        f.normal = f.gradient = (onSeg - onPrim) / d;
        f.point = onPrim;
        return f;
      }
      // Inside: the shortest way out along a box axis.
      Vec3 la = glm::transpose(p.box.axes) * (a - p.box.center);
      Vec3 lb = glm::transpose(p.box.axes) * (b - p.box.center);
      float best = INFINITY;
      Vec3 n(0, 1, 0);
      for (int i = 0; i < 3; ++i) {
        float lo = std::min(la[i], lb[i]), hi = std::max(la[i], lb[i]);
        // The push along this axis that brings the whole segment past the + face, and past the -
        // face. With half 1 and a span of 0.2 to 0.6, plus is 0.8 and minus 1.6, so + is the
        // shorter way.
        float plus = p.box.half[i] - lo, minus = hi + p.box.half[i];
        if (plus < best) {
          best = plus;
          n = p.box.axes[i];
        }
        if (minus < best) {
          best = minus;
          n = -p.box.axes[i];
        }
      }
      f.separation = -best;
      f.normal = f.gradient = n;
      f.point = onSeg + n * best;
      return f;
    }
    case Primitive::Kind::Capsule: {
      float d2 = geom::SegmentSegment(a, b, p.capsule.a, p.capsule.b, &onSeg, &onPrim);
      float r = p.capsule.radius;
      if (d2 > kTouch2) {
        float d = std::sqrt(d2);
        f.separation = d - r;
        f.normal = f.gradient = (onSeg - onPrim) / d;
        f.point = onPrim + f.normal * r;
        return f;
      }
      Vec3 n = glm::cross(b - a, p.capsule.b - p.capsule.a);
      // Parallel or zero-length segments have no common perpendicular, so one across the mover is
      // used; if that fails too, the mover lies along x and z will do.
      if (glm::dot(n, n) < 1e-12f)
        n = glm::cross(b - a == Vec3(0) ? Vec3(0, 1, 0) : b - a, Vec3(1, 0, 0));
      if (glm::dot(n, n) < 1e-12f) n = Vec3(0, 0, 1);
      n = glm::normalize(n);
      f.separation = -r;
      f.normal = f.gradient = n;
      f.point = onPrim + n * r;
      return f;
    }
  }
  return f;
}

namespace {

template <class First>
bool SweepImpl(Vec3 a, Vec3 b, float radius, Vec3 motion, const Primitive& p, float gap,
               First&& first, SweepHit* hit) {
  float len = glm::length(motion);
  if (len < 1e-9f) return false;
  Vec3 dir = motion / len;
  float t = 0;
  ClosestFeature f;
  // If 24 steps do not settle it, the sweep reports a hit at the fraction reached, with the normal
  // and point of the last position measured.
  for (int iter = 0; iter < 24; ++iter) {
    f = iter == 0 ? first() : Closest(a + motion * t, b + motion * t, p);
    float g = f.separation - radius;
    if (g <= gap + kSweepTolerance) {
      if (glm::dot(dir, f.normal) > -1e-5f) return false;
      *hit = {t, f.normal, f.point};
      return true;
    }
    // Newton on a convex function from below: never steps past the contact.
    float approach = -glm::dot(motion, f.gradient);
    // The gradient, not the smoothed normal, gives the true closing speed. When it is not positive
    // the gap cannot shrink, and dividing by it would step backwards.
    if (approach <= 0) return false;
    // Heading straight at a face with g = 1, gap = 0.01 and a motion 2 long, approach is 2 and t
    // grows by 0.495.
    t += (g - gap) / approach;
    if (t > 1) return false;
  }
  *hit = {t, f.normal, f.point};
  return true;
}

}  // namespace

bool Sweep(Vec3 a, Vec3 b, float radius, Vec3 motion, const Primitive& p, float gap,
           SweepHit* hit) {
  return SweepImpl(
      a, b, radius, motion, p, gap, [&] { return Closest(a + motion * 0.f, b + motion * 0.f, p); },
      hit);
}

bool SweepFrom(Vec3 a, Vec3 b, float radius, Vec3 motion, const Primitive& p, float gap,
               const ClosestFeature& atStart, SweepHit* hit) {
  return SweepImpl(
      a, b, radius, motion, p, gap, [&] { return atStart; }, hit);
}

}  // namespace physics
