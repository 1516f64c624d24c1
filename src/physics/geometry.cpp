/*
 * Works out ray hits, closest points and overlaps for spheres, capsules, oriented boxes and
 * triangles. The functions keep no state and hand results back through return values and out
 * pointers. Box tests first move the other shape into the box's frame, where its faces are plain
 * limits per axis. The capsule overlaps reduce to a squared distance from the core segment
 * compared with a squared radius, while the box overlaps look for an axis on which the two shapes'
 * projections stay apart.
 */
#include "physics/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace physics::geom {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

inline float Dot(Vec3 a, Vec3 b) {
  return glm::dot(a, b);
}
inline float Len2(Vec3 a) {
  return glm::dot(a, a);
}
inline Vec3 ToLocal(const Obb& o, Vec3 p) {
  // The axes are orthonormal, so the transpose is the inverse rotation; scaled or skewed axes
  // would give wrong distances.
  return glm::transpose(o.axes) * (p - o.center);
}
inline Vec3 DirToLocal(const Obb& o, Vec3 d) {
  return glm::transpose(o.axes) * d;
}

// Closest points of two segments with their parameters.
float SegmentSegmentParams(Vec3 p0, Vec3 p1, Vec3 q0, Vec3 q1, float* sOut, float* tOut) {
  Vec3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
  float a = Len2(d1), e = Len2(d2), f = Dot(d2, r);
  float s = 0, t = 0;
  constexpr float kTiny = 1e-12f;
  // Zero-length segments are handled as points first, because a and e are divisors below.
  if (a <= kTiny && e <= kTiny) {
    s = t = 0;
  } else if (a <= kTiny) {
    s = 0;
    t = std::clamp(f / e, 0.f, 1.f);
  } else {
    float c = Dot(d1, r);
    if (e <= kTiny) {
      t = 0;
      s = std::clamp(-c / a, 0.f, 1.f);
    } else {
      float b = Dot(d1, d2);
      // This equals a * e times the squared sine of the angle between the segments, so comparing
      // it with a * e makes the parallel test independent of their lengths.
      float denom = a * e - b * b;
      // Parallel segments: any s works for the distance; start from p0.
      s = denom > 1e-7f * a * e ? std::clamp((b * f - c * e) / denom, 0.f, 1.f) : 0.f;
      t = (b * s + f) / e;
      // Once t is clamped, the s found for the infinite lines no longer fits and is solved again
      // for that end of q. For p from (0,0,0) to (1,0,0) and q from (2,1,0) to (2,3,0), t comes
      // out as -0.5, becomes 0, and s is 1.
      if (t < 0) {
        t = 0;
        s = std::clamp(-c / a, 0.f, 1.f);
      } else if (t > 1) {
        t = 1;
        s = std::clamp((b - c) / a, 0.f, 1.f);
      }
    }
  }
  *sOut = s;
  *tOut = t;
  Vec3 c0 = p0 + d1 * s, c1 = q0 + d2 * t;
  return Len2(c0 - c1);
}

}  // namespace

Box3 BoundsOf(const Obb& o) {
  Vec3 e(0);
  // Each axis adds the absolute value of its reach. A box of half size 1 turned 45 degrees about y
  // reaches 0.707 + 0.707 = 1.414 along x and z, and 1 along y.
  for (int j = 0; j < 3; ++j) e += glm::abs(o.axes[j]) * o.half[j];
  return {o.center - e, o.center + e};
}

bool RaySphere(Vec3 origin, Vec3 dir, float maxT, Vec3 center, float radius, bool solid,
               RayHit* hit) {
  Vec3 m = origin - center;
  float r2 = radius * radius;
  if (Len2(m) <= r2) {
    if (!solid) return false;
    hit->t = 0;
    hit->normal = -dir;
    return true;
  }
  float b = Dot(m, dir);
  // The origin is outside by now, so a ray heading away from the center cannot hit.
  if (b > 0) return false;
  // The discriminant from the perpendicular offset keeps its precision far from the sphere.
  Vec3 q = m - b * dir;
  float disc = r2 - Len2(q);
  if (disc < 0) return false;
  // The nearer root is the entry point. From 5 units away, straight at a sphere of radius 1, b is
  // -5 and disc is 1, so t is 4.
  float t = std::max(0.f, -b - std::sqrt(disc));
  if (t > maxT) return false;
  hit->t = t;
  hit->normal = glm::normalize(m + t * dir);
  return true;
}

bool RayCapsule(Vec3 origin, Vec3 dir, float maxT, const Capsule& c, bool solid, RayHit* hit) {
  Vec3 ab = c.b - c.a;
  float L2 = Len2(ab);
  if (L2 < 1e-12f) return RaySphere(origin, dir, maxT, c.a, c.radius, solid, hit);
  float r2 = c.radius * c.radius;
  {
    // The start is tested against the whole capsule here, which lets the code below look for entry
    // points alone.
    float s = ClosestOnSegment(origin, c.a, c.b);
    if (Len2(origin - (c.a + s * ab)) <= r2) {
      if (!solid) return false;
      hit->t = 0;
      hit->normal = -dir;
      return true;
    }
  }
  float L = std::sqrt(L2);
  Vec3 u = ab / L;
  // Start the maths near the capsule: nothing of it lies before this point of the ray.
  Vec3 mid = 0.5f * (c.a + c.b);
  // The capsule fits in a ball of radius L/2 + radius around mid, and one unit is kept as margin.
  // With L = 2, radius 0.5 and mid 100 ahead, shift is 97.5. It must be added back to each t, and
  // taken off maxT for the caps.
  float shift = std::max(0.f, Dot(mid - origin, dir) - (0.5f * L + c.radius) - 1.f);
  if (shift > maxT) return false;
  Vec3 o = origin + dir * shift;
  Vec3 m = o - c.a;
  float md = Dot(m, u), dd = Dot(dir, u);
  Vec3 mp = m - md * u, dp = dir - dd * u;
  // Coefficients of A t^2 + 2 B t + C = 0, where the ray's distance from the capsule's line equals
  // the radius. A near zero means the ray runs along the axis, so only the caps can be hit.
  float A = Len2(dp), B = Dot(mp, dp), C = Len2(mp) - r2;
  if (A > 1e-12f) {
    float disc = B * B - A * C;
    if (disc < 0) return false;  // misses the infinite cylinder, so the capsule too
    float t = (-B - std::sqrt(disc)) / A;
    float s = md + t * dd;
    // s is the hit's position along the core. Outside 0 to L the cylinder wall is not part of the
    // capsule, and the caps decide.
    if (t >= 0 && s >= 0 && s <= L) {
      if (t + shift > maxT) return false;
      hit->t = t + shift;
      hit->normal = glm::normalize(mp + t * dp);
      return true;
    }
  }
  RayHit h0, h1;
  bool b0 = RaySphere(o, dir, maxT - shift, c.a, c.radius, false, &h0);
  bool b1 = RaySphere(o, dir, maxT - shift, c.b, c.radius, false, &h1);
  if (!b0 && !b1) return false;
  // The nearer cap is where the ray enters; the farther one's hit may lie inside the capsule.
  const RayHit& h = (b0 && (!b1 || h0.t <= h1.t)) ? h0 : h1;
  hit->t = h.t + shift;
  hit->normal = h.normal;
  return true;
}

bool RayObb(Vec3 origin, Vec3 dir, float maxT, const Obb& o, bool solid, RayHit* hit) {
  Vec3 p = ToLocal(o, origin);
  Vec3 d = DirToLocal(o, dir);
  if (std::fabs(p.x) <= o.half.x && std::fabs(p.y) <= o.half.y && std::fabs(p.z) <= o.half.z) {
    if (!solid) return false;
    hit->t = 0;
    hit->normal = -dir;
    return true;
  }
  float tEnter = -kInf, tExit = kInf;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to this pair of faces either stays between them or misses; dividing by d[i]
    // would not be usable.
    if (std::fabs(d[i]) < 1e-12f) {
      if (std::fabs(p[i]) > o.half[i]) return false;
      continue;
    }
    float inv = 1.f / d[i];
    float t1 = (-o.half[i] - p[i]) * inv;
    float t2 = (o.half[i] - p[i]) * inv;
    if (t1 > t2) std::swap(t1, t2);
    // The ray is inside the box once it has entered all the slabs, so the last entry counts, and
    // its axis gives the face that was hit.
    if (t1 > tEnter) {
      tEnter = t1;
      axis = i;
    }
    tExit = std::min(tExit, t2);
    if (tEnter > tExit) return false;
  }
  // A negative entry means the box lies behind the origin, since a start inside was dealt with
  // above.
  if (axis < 0 || tEnter < 0 || tEnter > maxT) return false;
  hit->t = tEnter;
  hit->normal = o.axes[axis] * (d[axis] > 0 ? -1.f : 1.f);
  return true;
}

bool RayTriangle(Vec3 origin, Vec3 dir, float maxT, Vec3 v0, Vec3 v1, Vec3 v2, float* tOut) {
  Vec3 e1 = v1 - v0, e2 = v2 - v0;
  Vec3 p = glm::cross(dir, e2);
  float det = Dot(e1, p);
  // The determinant vanishes when the ray runs in the triangle's plane or the triangle has no
  // area. Its sign is not tested, so both faces are hit.
  if (std::fabs(det) < 1e-20f) return false;
  float inv = 1.f / det;
  Vec3 s = origin - v0;
  float u = Dot(s, p) * inv;
  // A hair of tolerance so that rays through shared edges find one of the two triangles.
  constexpr float kEdge = 1e-6f;
  if (u < -kEdge || u > 1 + kEdge) return false;
  Vec3 q = glm::cross(s, e1);
  float v = Dot(dir, q) * inv;
  if (v < -kEdge || u + v > 1 + kEdge) return false;
  float t = Dot(e2, q) * inv;
  if (t < 0 || t > maxT) return false;
  *tOut = t;
  return true;
}

float ClosestOnSegment(Vec3 p, Vec3 a, Vec3 b) {
  Vec3 ab = b - a;
  float l2 = Len2(ab);
  if (l2 < 1e-20f) return 0;
  return std::clamp(Dot(p - a, ab) / l2, 0.f, 1.f);
}

float SegmentSegment(Vec3 p0, Vec3 p1, Vec3 q0, Vec3 q1, Vec3* onP, Vec3* onQ) {
  float s, t;
  float d2 = SegmentSegmentParams(p0, p1, q0, q1, &s, &t);
  *onP = p0 + (p1 - p0) * s;
  *onQ = q0 + (q1 - q0) * t;
  return d2;
}

Vec3 ClosestOnTriangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c, Feature* feature) {
  // Voronoi regions of the vertices, then the edges, then the face.
  Vec3 ab = b - a, ac = c - a, ap = p - a;
  float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) {
    *feature = kVertex0;
    return a;
  }
  Vec3 bp = p - b;
  float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) {
    *feature = kVertex1;
    return b;
  }
  // vc, vb and va are the unscaled weights of c, b and a at p's projection. One that is not
  // positive puts the projection on or beyond the opposite edge.
  float vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) {
    *feature = kEdge0;
    // d1 and d3 are p's offsets from a and b along ab, times its length. With ab 4 long and p 1
    // along it, they are 4 and -12, giving 4 / 16 = 0.25.
    return a + ab * (d1 / (d1 - d3));
  }
  Vec3 cp = p - c;
  float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) {
    *feature = kVertex2;
    return c;
  }
  float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) {
    *feature = kEdge2;
    return a + ac * (d2 / (d2 - d6));
  }
  float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
    *feature = kEdge1;
    return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  }
  // Dividing by the sum makes the three weights add up to 1; a's share is implied by starting from
  // a.
  float denom = 1.f / (va + vb + vc);
  *feature = kFace;
  return a + ab * (vb * denom) + ac * (vc * denom);
}

float SegmentTriangle(Vec3 a, Vec3 b, Vec3 v0, Vec3 v1, Vec3 v2, Vec3* onSeg, Vec3* onTri,
                      Feature* feature) {
  Vec3 n = glm::cross(v1 - v0, v2 - v0);
  float da = Dot(a - v0, n), db = Dot(b - v0, n);
  // The ends lie on opposite sides of the plane or on it. Requiring da != db leaves out a segment
  // lying in the plane, which would divide by zero next.
  if (((da <= 0 && db >= 0) || (da >= 0 && db <= 0)) && da != db) {
    Vec3 p = a + (b - a) * (da / (da - db));
    // The crossing point must be on the inner side of all three edges, with the border counted as
    // inside.
    if (Dot(glm::cross(v1 - v0, p - v0), n) >= 0 && Dot(glm::cross(v2 - v1, p - v1), n) >= 0 &&
        Dot(glm::cross(v0 - v2, p - v2), n) >= 0) {
      *onSeg = *onTri = p;
      *feature = kFace;
      return 0;
    }
  }
  // Without a crossing, the shortest distance is at an end of the segment or on an edge of the
  // triangle, so the ends and then the three edges are tried. A later candidate must be strictly
  // nearer to replace an earlier one.
  Feature f;
  Vec3 c = ClosestOnTriangle(a, v0, v1, v2, &f);
  float best = Len2(a - c);
  *onSeg = a;
  *onTri = c;
  *feature = f;
  if (Len2(b - a) < 1e-20f) return best;
  c = ClosestOnTriangle(b, v0, v1, v2, &f);
  float d = Len2(b - c);
  if (d < best) {
    best = d;
    *onSeg = b;
    *onTri = c;
    *feature = f;
  }
  const Vec3 v[3] = {v0, v1, v2};
  // A closest point at the end of an edge is reported as that vertex, not as the edge.
  for (int i = 0; i < 3; ++i) {
    float s, t;
    Vec3 e0 = v[i], e1 = v[(i + 1) % 3];
    d = SegmentSegmentParams(a, b, e0, e1, &s, &t);
    if (d < best) {
      best = d;
      *onSeg = a + (b - a) * s;
      *onTri = e0 + (e1 - e0) * t;
      *feature = t <= 0 ? Feature(kVertex0 + i)
                        : (t >= 1 ? Feature(kVertex0 + (i + 1) % 3) : Feature(kEdge0 + i));
    }
  }
  return best;
}

float SegmentObb(Vec3 a, Vec3 b, const Obb& o, Vec3* onSeg, Vec3* onBox) {
  // f(t) = squared distance of a + t (b - a) to the box is convex and piecewise quadratic; its
  // pieces change where the point crosses a slab plane. Minimise each piece exactly.
  Vec3 A = ToLocal(o, a);
  Vec3 D = DirToLocal(o, b - a);
  const Vec3& h = o.half;
  // Room for the two ends plus two face planes on each of three axes.
  float ts[8];
  int n = 0;
  ts[n++] = 0;
  ts[n++] = 1;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(D[i]) < 1e-12f) continue;
    for (float bound : {-h[i], h[i]}) {
      float t = (bound - A[i]) / D[i];
      if (t > 0 && t < 1) ts[n++] = t;
    }
  }
  std::sort(ts, ts + n);
  auto eval = [&](float t) {
    Vec3 x = A + D * t;
    Vec3 c = glm::clamp(x, -h, h);
    return Len2(x - c);
  };
  float bestT = 0, best = eval(0);
  for (int k = 0; k + 1 < n; ++k) {
    float t0 = ts[k], t1 = ts[k + 1];
    if (t1 <= t0) continue;
    // No face plane is crossed inside a piece, so its midpoint tells which axes are outside the
    // box, and on which side, for the whole piece.
    Vec3 xm = A + D * (0.5f * (t0 + t1));
    float alpha = 0, beta = 0;
    for (int i = 0; i < 3; ++i) {
      float bound;
      if (xm[i] < -h[i]) {
        bound = -h[i];
      } else if (xm[i] > h[i]) {
        bound = h[i];
      } else {
        continue;
      }
      alpha += D[i] * D[i];
      beta += D[i] * (A[i] - bound);
    }
    // The sum of (A + D t - bound)^2 is least at -beta / alpha, kept within the piece. With alpha
    // 0 the distance is constant there, so the start of the piece serves as well as any point.
    float t = alpha > 0 ? std::clamp(-beta / alpha, t0, t1) : t0;
    float f = eval(t);
    if (f < best) {
      best = f;
      bestT = t;
    }
  }
  float f1 = eval(1);
  if (f1 < best) {
    best = f1;
    bestT = 1;
  }
  Vec3 x = A + D * bestT;
  *onSeg = a + (b - a) * bestT;
  *onBox = o.center + o.axes * glm::clamp(x, -h, h);
  return best;
}

Vec3 ClosestOnObb(Vec3 p, const Obb& o) {
  Vec3 x = glm::clamp(ToLocal(o, p), -o.half, o.half);
  return o.center + o.axes * x;
}

bool ObbObb(const Obb& a, const Obb& b) {
  float R[3][3], AbsR[3][3];
  constexpr float kEps = 1e-6f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = Dot(a.axes[i], b.axes[j]);
      // The cross product of two nearly parallel axes is almost zero, and rounding could make it
      // look separating. The small addition tips such cases toward overlap.
      AbsR[i][j] = std::fabs(R[i][j]) + kEps;
    }
  Vec3 d = b.center - a.center;
  float t[3] = {Dot(d, a.axes[0]), Dot(d, a.axes[1]), Dot(d, a.axes[2])};
  // The faces of a come first, then those of b, then the nine cross products of their axes. For
  // two aligned boxes of half size 1, centers 3 apart along x are separated and centers 2 apart
  // still touch.
  for (int i = 0; i < 3; ++i) {
    float rb = b.half[0] * AbsR[i][0] + b.half[1] * AbsR[i][1] + b.half[2] * AbsR[i][2];
    if (std::fabs(t[i]) > a.half[i] + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    float ra = a.half[0] * AbsR[0][j] + a.half[1] * AbsR[1][j] + a.half[2] * AbsR[2][j];
    float tj = t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j];
    if (std::fabs(tj) > ra + b.half[j]) return false;
  }
  for (int i = 0; i < 3; ++i) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      // The axis a[i] x b[j] is perpendicular to both, so each box reaches along it through its
      // two other axes alone.
      float ra = a.half[i1] * AbsR[i2][j] + a.half[i2] * AbsR[i1][j];
      float rb = b.half[j1] * AbsR[i][j2] + b.half[j2] * AbsR[i][j1];
      float dist = std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]);
      if (dist > ra + rb) return false;
    }
  }
  return true;
}

bool ObbTriangle(const Obb& o, Vec3 w0, Vec3 w1, Vec3 w2) {
  // In the box's frame the box is centered at the origin and spans -h to h, so one radius r
  // describes its projection on an axis.
  const Vec3 v[3] = {ToLocal(o, w0), ToLocal(o, w1), ToLocal(o, w2)};
  const Vec3& h = o.half;
  for (int i = 0; i < 3; ++i) {
    float lo = std::min(v[0][i], std::min(v[1][i], v[2][i]));
    float hi = std::max(v[0][i], std::max(v[1][i], v[2][i]));
    if (lo > h[i] || hi < -h[i]) return false;
  }
  auto separated = [&](Vec3 axis) {
    float r = h.x * std::fabs(axis.x) + h.y * std::fabs(axis.y) + h.z * std::fabs(axis.z);
    float p0 = Dot(v[0], axis), p1 = Dot(v[1], axis), p2 = Dot(v[2], axis);
    float lo = std::min(p0, std::min(p1, p2)), hi = std::max(p0, std::max(p1, p2));
    return lo > r || hi < -r;
  };
  Vec3 e[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
  Vec3 n = glm::cross(e[0], e[1]);
  if (Len2(n) > 0 && separated(n)) return false;
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 3; ++i) {
      Vec3 unit(0);
      unit[i] = 1;
      Vec3 axis = glm::cross(unit, e[k]);
      // An edge parallel to this box axis gives no usable cross product. The limit scales with the
      // edge, so short edges are not skipped for their length.
      if (Len2(axis) < 1e-12f * Len2(e[k])) continue;
      if (separated(axis)) return false;
    }
  }
  return true;
}

bool BoxTriangle(const Box3& b, Vec3 w0, Vec3 w1, Vec3 w2, float slack, bool allAxes) {
  const Vec3 c = (b.min + b.max) * 0.5f;
  // With a slack of 0.01, a triangle 0.005 beyond a face still counts as meeting the box.
  const Vec3 h = (b.max - b.min) * 0.5f + Vec3(slack);
  const Vec3 v[3] = {w0 - c, w1 - c, w2 - c};
  for (int i = 0; i < 3; ++i) {
    float lo = std::min(v[0][i], std::min(v[1][i], v[2][i]));
    float hi = std::max(v[0][i], std::max(v[1][i], v[2][i]));
    if (lo > h[i] || hi < -h[i]) return false;
  }
  auto separated = [&](Vec3 axis) {
    float r = h.x * std::fabs(axis.x) + h.y * std::fabs(axis.y) + h.z * std::fabs(axis.z);
    float p0 = Dot(v[0], axis), p1 = Dot(v[1], axis), p2 = Dot(v[2], axis);
    float lo = std::min(p0, std::min(p1, p2)), hi = std::max(p0, std::max(p1, p2));
    return lo > r || hi < -r;
  };
  const Vec3 e[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
  // Road triangles are long and thin: the edge axes in the ground plane separate most misses.
  // Across edge k its two ends project alike; the third vertex gives the other end.
  for (int k = 0; k < 3; ++k) {
    // The axis is perpendicular to both y and the edge. It has no y part, so h.y does not enter r,
    // and its sign does not matter because the box's range is symmetric.
    const float ax = -e[k].z, az = e[k].x;
    const float r = h.x * std::fabs(ax) + h.z * std::fabs(az);
    const Vec3& a = v[k];
    const Vec3& c = v[(k + 2) % 3];
    const float pa = a.x * ax + a.z * az, pc = c.x * ax + c.z * az;
    if (std::min(pa, pc) > r || std::max(pa, pc) < -r) return false;
  }
  Vec3 n = glm::cross(e[0], e[1]);
  if (separated(n)) return false;
  // Stopping here can leave a miss reported as a meeting, but not the reverse, since each test so
  // far rejects on a real separation.
  if (!allAxes) return true;
  for (int k = 0; k < 3; ++k) {
    if (separated(Vec3(0, -e[k].z, e[k].y))) return false;
    if (separated(Vec3(e[k].y, -e[k].x, 0))) return false;
  }
  return true;
}

bool CapsuleObb(const Capsule& c, const Obb& o) {
  Vec3 p, q;
  // Both sides are squared, which spares a square root, and <= makes touching count.
  return SegmentObb(c.a, c.b, o, &p, &q) <= c.radius * c.radius;
}

bool CapsuleCapsule(const Capsule& a, const Capsule& b) {
  Vec3 p, q;
  // Two cores may be as far apart as both radii together: for 0.5 and 0.3 the squared distance is
  // compared with 0.64.
  float r = a.radius + b.radius;
  return SegmentSegment(a.a, a.b, b.a, b.b, &p, &q) <= r * r;
}

bool CapsuleTriangle(const Capsule& c, Vec3 v0, Vec3 v1, Vec3 v2) {
  Vec3 p, q;
  Feature f;
  return SegmentTriangle(c.a, c.b, v0, v1, v2, &p, &q, &f) <= c.radius * c.radius;
}

}  // namespace physics::geom
