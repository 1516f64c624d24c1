#include "spline/spline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/portable_math.h"
#include "engine/small_stack.h"

namespace spline {

namespace {

using D3 = glm::dvec3;

// Consecutive control points closer than this are one point: a repeated point has no tangent.
constexpr double kSamePoint = 1e-6;
// The curve is cut into short, nearly straight pieces. They are the entries of the arc-length
// table and the leaves of the projection tree; keeping them short and straight keeps the
// nearest-point search on one piece unimodal and the bounding boxes tight.
constexpr double kMaxPieceLength = 8.0;
constexpr double kMaxPieceTurn = 0.2;       // radians between the tangents at the piece's ends
constexpr double kLengthTolerance = 1e-11;  // relative, between one Gauss rule and two halves
constexpr int kMaxSplitDepth = 40;
constexpr int kLeafSize = 2;

// NaN reads as 0, so no caller can push a NaN into a binary search.
double Clamp01(double p) {
  return p > 0 ? (p < 1 ? p : 1) : 0;
}

// Five-point Gauss-Legendre on [-1, 1]: exact for polynomials up to degree 9, so a piece's speed
// (the root of a quartic) integrates far below the accuracy the table needs.
constexpr double kGaussX[5] = {0.0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                               0.9061798459386640};
constexpr double kGaussW[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                               0.2369268850561891, 0.2369268850561891};

// One segment between two control points: c0 + c1 u + c2 u^2 + c3 u^3 for u in [0, 1].
struct Cubic {
  D3 c0, c1, c2, c3;
  D3 At(double u) const { return c0 + u * (c1 + u * (c2 + u * c3)); }
  D3 Deriv(double u) const { return c1 + u * (2.0 * c2 + u * (3.0 * c3)); }
  D3 Deriv2(double u) const { return 2.0 * c2 + u * (6.0 * c3); }
  double Length(double a, double b) const {
    double half = 0.5 * (b - a), mid = 0.5 * (a + b), sum = 0;
    for (int i = 0; i < 5; ++i) sum += kGaussW[i] * glm::length(Deriv(mid + half * kGaussX[i]));
    return sum * half;
  }
};

// Centripetal Catmull-Rom between p1 and p2 (neighbours p0 and p3) as a cubic Hermite segment:
// knots spaced by the square root of the chord, which rules out cusps and loops inside a segment.
Cubic CatmullRom(D3 p0, D3 p1, D3 p2, D3 p3) {
  double d0 = std::sqrt(glm::length(p1 - p0));
  double d1 = std::sqrt(glm::length(p2 - p1));
  double d2 = std::sqrt(glm::length(p3 - p2));
  D3 m1 = ((p1 - p0) / d0 - (p2 - p0) / (d0 + d1) + (p2 - p1) / d1) * d1;
  D3 m2 = ((p2 - p1) / d1 - (p3 - p1) / (d1 + d2) + (p3 - p2) / d2) * d1;
  return {p1, m1, -3.0 * p1 + 3.0 * p2 - 2.0 * m1 - m2, 2.0 * p1 - 2.0 * p2 + m1 + m2};
}

struct Piece {
  int segment;
  double u0, u1;
  double s0;      // arc length from the road's start to u0
  double length;  // arc length of the piece
};

struct Box {
  D3 lo{std::numeric_limits<double>::infinity()};
  D3 hi{-std::numeric_limits<double>::infinity()};
  void Add(D3 p) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  void Add(const Box& b) {
    lo = glm::min(lo, b.lo);
    hi = glm::max(hi, b.hi);
  }
  double Distance2(D3 p) const {
    D3 d = glm::max(glm::max(lo - p, p - hi), D3(0));
    return glm::dot(d, d);
  }
};

// Tree over the pieces. A node's children are the next node and `right`; a leaf lists `count`
// pieces of `order` from `first`. minPiece/maxPiece let a percent range skip whole subtrees.
struct Node {
  Box box;
  int minPiece, maxPiece;
  int right = -1;
  int first = 0, count = 0;
};

struct Hit {
  double distance2 = std::numeric_limits<double>::infinity();
  int piece = -1;
  double u = 0;
  bool Beats(const Hit& o) const {
    if (distance2 != o.distance2) return distance2 < o.distance2;
    return piece != o.piece ? piece < o.piece : u < o.u;
  }
};

}  // namespace

struct Spline::Impl {
  std::vector<Vec3> points;
  std::vector<Cubic> segments;
  std::vector<Piece> pieces;
  std::vector<Box> pieceBoxes;
  std::vector<int> order;
  std::vector<Node> nodes;
  double length = 0;
  D3 start{0};  // the curve when there is no segment
  mutable Counts counts;

  explicit Impl(std::vector<Vec3> pts) : points(std::move(pts)) {
    std::vector<D3> p;
    for (const Vec3& v : points)
      if (p.empty() || glm::length(D3(v) - p.back()) > kSamePoint) p.emplace_back(v);
    if (!p.empty()) start = p.front();
    if (p.size() < 2) return;
    const std::size_t n = p.size();
    // End tangents by reflecting the neighbour through the end point.
    auto at = [&](std::ptrdiff_t i) {
      if (i < 0) return 2.0 * p[0] - p[1];
      if (i >= static_cast<std::ptrdiff_t>(n)) return 2.0 * p[n - 1] - p[n - 2];
      return p[i];
    };
    for (std::size_t i = 0; i + 1 < n; ++i) {
      auto k = static_cast<std::ptrdiff_t>(i);
      segments.push_back(CatmullRom(at(k - 1), at(k), at(k + 1), at(k + 2)));
    }
    for (int s = 0; s < static_cast<int>(segments.size()); ++s) Split(s, 0.0, 1.0, 0);
    for (Piece& piece : pieces) {
      piece.s0 = length;
      length += piece.length;
    }
    BuildTree();
  }

  static double Turn(D3 a, D3 b) {
    double la = glm::length(a), lb = glm::length(b);
    if (la <= 0 || lb <= 0) return 0;
    return engine::pmath::Acos(std::clamp(glm::dot(a, b) / (la * lb), -1.0, 1.0));
  }

  // Halves [a, b] until the piece is short, nearly straight and its Gauss length has converged.
  void Split(int seg, double a, double b, int depth) {
    const Cubic& c = segments[seg];
    double m = 0.5 * (a + b);
    double whole = c.Length(a, b);
    double halves = c.Length(a, m) + c.Length(m, b);
    bool split = whole > kMaxPieceLength ||
                 Turn(c.Deriv(a), c.Deriv(m)) + Turn(c.Deriv(m), c.Deriv(b)) > kMaxPieceTurn ||
                 std::fabs(whole - halves) > kLengthTolerance * std::max(1.0, halves);
    if (split && depth < kMaxSplitDepth) {
      Split(seg, a, m, depth + 1);
      Split(seg, m, b, depth + 1);
      return;
    }
    pieces.push_back({seg, a, b, 0.0, halves});
    // The piece as a Bezier curve: its control points bound it (convex hull).
    double h = b - a;
    D3 p0 = c.At(a), p3 = c.At(b);
    Box box;
    box.Add(p0);
    box.Add(p0 + c.Deriv(a) * (h / 3.0));
    box.Add(p3 - c.Deriv(b) * (h / 3.0));
    box.Add(p3);
    pieceBoxes.push_back(box);
  }

  void BuildTree() {
    order.resize(pieces.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    nodes.reserve(2 * pieces.size());
    Build(0, static_cast<int>(order.size()));
  }

  int Build(int begin, int end) {
    int index = static_cast<int>(nodes.size());
    nodes.emplace_back();
    Node node;
    node.minPiece = std::numeric_limits<int>::max();
    node.maxPiece = -1;
    Box centres;
    for (int i = begin; i < end; ++i) {
      int k = order[i];
      node.box.Add(pieceBoxes[k]);
      centres.Add(0.5 * (pieceBoxes[k].lo + pieceBoxes[k].hi));
      node.minPiece = std::min(node.minPiece, k);
      node.maxPiece = std::max(node.maxPiece, k);
    }
    if (end - begin <= kLeafSize) {
      // nth_element leaves a leaf's pieces in an order of the standard library's choosing.
      std::sort(order.begin() + begin, order.begin() + end);
      node.first = begin;
      node.count = end - begin;
      nodes[index] = node;
      return index;
    }
    // Median split along the widest axis of the piece centres; ties break on the piece index so
    // the tree is the same on every platform.
    D3 extent = centres.hi - centres.lo;
    int axis =
        extent.x >= extent.y ? (extent.x >= extent.z ? 0 : 2) : (extent.y >= extent.z ? 1 : 2);
    int mid = (begin + end) / 2;
    auto key = [&](int k) { return pieceBoxes[k].lo[axis] + pieceBoxes[k].hi[axis]; };
    std::nth_element(order.begin() + begin, order.begin() + mid, order.begin() + end,
                     [&](int x, int y) { return key(x) != key(y) ? key(x) < key(y) : x < y; });
    nodes[index] = node;
    Build(begin, mid);
    nodes[index].right = Build(mid, end);
    return index;
  }

  // The piece and parameter at arc length s (clamped to the road).
  // `hint`, when given, is a piece to try first (and the one after it); it ends as the piece
  // found. The piece is the one the search finds: the last whose start is at or before s.
  std::pair<int, double> Locate(double s, std::size_t* hint = nullptr) const {
    s = std::clamp(s, 0.0, length);
    const std::size_t count = pieces.size();
    auto holds = [&](std::size_t k) {
      return k < count && pieces[k].s0 <= s && (k + 1 == count || s < pieces[k + 1].s0);
    };
    int k;
    if (hint && holds(*hint)) {
      k = static_cast<int>(*hint);
    } else if (hint && holds(*hint + 1)) {
      k = static_cast<int>(*hint + 1);
    } else {
      auto it = std::upper_bound(pieces.begin(), pieces.end(), s,
                                 [](double v, const Piece& p) { return v < p.s0; });
      k = static_cast<int>(std::max<std::ptrdiff_t>(0, (it - pieces.begin()) - 1));
    }
    if (hint) *hint = static_cast<std::size_t>(k);
    const Piece& p = pieces[k];
    const Cubic& c = segments[p.segment];
    double target = std::clamp(s - p.s0, 0.0, p.length);
    if (target <= 0) return {k, p.u0};
    if (target >= p.length) return {k, p.u1};
    // Newton on the arc length from u0, kept inside a shrinking bracket.
    double lo = p.u0, hi = p.u1;
    double u = p.u0 + (p.u1 - p.u0) * (target / p.length);
    for (int i = 0; i < 30; ++i) {
      double f = c.Length(p.u0, u) - target;
      if (std::fabs(f) < 1e-12 * std::max(1.0, p.length)) break;
      (f > 0 ? hi : lo) = u;
      double speed = glm::length(c.Deriv(u));
      double next = speed > 0 ? u - f / speed : lo - 1;
      if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
      if (next == u) break;
      u = next;
    }
    return {k, u};
  }

  double ArcLength(int piece, double u) const {
    const Piece& p = pieces[piece];
    return p.s0 + segments[p.segment].Length(p.u0, u);
  }

  // The nearest point of one cubic to q for u in [a, b]: the ends, or the minimum inside where
  // the derivative of the squared distance changes sign (one at most on a straight-ish piece).
  static Hit NearestOn(const Cubic& c, D3 q, double a, double b) {
    auto g = [&](double u) { return glm::dot(c.At(u) - q, c.Deriv(u)); };
    auto d2 = [&](double u) {
      D3 d = c.At(u) - q;
      return glm::dot(d, d);
    };
    Hit best;
    best.distance2 = d2(a);
    best.u = a;
    if (b <= a) return best;
    double db = d2(b);
    if (db < best.distance2) {
      best.distance2 = db;
      best.u = b;
    }
    double ga = g(a), gb = g(b);
    if (!(ga < 0 && gb > 0)) return best;
    double lo = a, hi = b;
    double u = a - ga * (b - a) / (gb - ga);
    for (int i = 0; i < 40; ++i) {
      D3 d = c.At(u) - q, t = c.Deriv(u);
      double gu = glm::dot(d, t);
      if (gu == 0) break;
      (gu > 0 ? hi : lo) = u;
      double slope = glm::dot(t, t) + glm::dot(d, c.Deriv2(u));
      double next = slope > 0 ? u - gu / slope : lo - 1;
      if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
      if (std::fabs(next - u) <= 1e-15 * std::max(1.0, std::fabs(u)) || hi - lo <= 1e-16) {
        u = next;
        break;
      }
      u = next;
    }
    double du = d2(u);
    if (du < best.distance2) {
      best.distance2 = du;
      best.u = u;
    }
    return best;
  }

  Hit Nearest(D3 q, int firstPiece, double firstU, int lastPiece, double lastU) const {
    Hit best;
    best.piece = firstPiece;
    best.u = firstU;
    D3 d = segments[pieces[firstPiece].segment].At(firstU) - q;
    best.distance2 = glm::dot(d, d);
    if (!(best.distance2 >= 0)) return best;  // NaN query: the range's start will do

    struct Entry {
      int node;
      double distance2;
    };
    engine::SmallStack<Entry, 128> stack;
    stack.push({0, nodes[0].box.Distance2(q)});
    while (!stack.empty()) {
      Entry e = stack.pop();
      if (e.distance2 > best.distance2) continue;
      const Node& n = nodes[e.node];
      if (n.maxPiece < firstPiece || n.minPiece > lastPiece) continue;
      if (n.count > 0) {
        for (int i = n.first; i < n.first + n.count; ++i) {
          int k = order[i];
          if (k < firstPiece || k > lastPiece) continue;
          if (pieceBoxes[k].Distance2(q) > best.distance2) continue;
          const Piece& p = pieces[k];
          double a = k == firstPiece ? firstU : p.u0;
          double b = k == lastPiece ? lastU : p.u1;
          Hit h = NearestOn(segments[p.segment], q, a, b);
          h.piece = k;
          if (h.Beats(best)) best = h;
        }
        continue;
      }
      int l = e.node + 1, r = n.right;
      double dl = nodes[l].box.Distance2(q), dr = nodes[r].box.Distance2(q);
      // The nearer child goes on top so it is searched first and prunes the other.
      if (dl <= dr) {
        stack.push({r, dr});
        stack.push({l, dl});
      } else {
        stack.push({l, dl});
        stack.push({r, dr});
      }
    }
    return best;
  }

  Sample MakeSample(int piece, double u, double s) const {
    const Cubic& c = segments[pieces[piece].segment];
    Sample out;
    out.position = Vec3(c.At(u));
    D3 t = c.Deriv(u);
    if (glm::dot(t, t) <= 0) t = c.At(1.0) - c.At(0.0);
    out.rotation = engine::LookRotation(Vec3(glm::normalize(t)), engine::kUp);
    out.percent = length > 0 ? std::clamp(s / length, 0.0, 1.0) : 0.0;
    return out;
  }

  Sample Evaluate(double percent, std::size_t* hint) const {
    ++counts.evaluations;
    percent = Clamp01(percent);
    if (pieces.empty()) return Degenerate(percent);
    auto [piece, u] = Locate(percent * length, hint);
    Sample out = MakeSample(piece, u, 0.0);
    out.percent = percent;
    return out;
  }

  Sample Degenerate(double percent) const {
    Sample out;
    out.position = Vec3(start);
    out.percent = percent;
    return out;
  }
};

Spline::Spline(std::vector<Vec3> points) : impl_(std::make_unique<Impl>(std::move(points))) {
}
Spline::~Spline() = default;
Spline::Spline(Spline&&) noexcept = default;
Spline& Spline::operator=(Spline&&) noexcept = default;

const std::vector<Vec3>& Spline::points() const {
  return impl_->points;
}
double Spline::length() const {
  return impl_->length;
}

const Spline::Counts& Spline::counts() const {
  return impl_->counts;
}

Sample Spline::Evaluate(double percent) const {
  return impl_->Evaluate(percent, nullptr);
}

Sample Spline::Evaluate(double percent, std::size_t& hint) const {
  return impl_->Evaluate(percent, &hint);
}

glm::dvec3 Spline::PositionAt(double percent) const {
  ++impl_->counts.evaluations;
  if (impl_->pieces.empty()) return impl_->start;
  auto [piece, u] = impl_->Locate(Clamp01(percent) * impl_->length);
  return impl_->segments[impl_->pieces[piece].segment].At(u);
}

Sample Spline::Project(Vec3 point, double from, double to) const {
  ++impl_->counts.projections;
  from = Clamp01(from);
  to = Clamp01(to);
  if (from > to) std::swap(from, to);
  if (impl_->pieces.empty()) return impl_->Degenerate(from);
  auto [firstPiece, firstU] = impl_->Locate(from * impl_->length);
  auto [lastPiece, lastU] = impl_->Locate(to * impl_->length);
  Hit h = impl_->Nearest(D3(point), firstPiece, firstU, lastPiece, lastU);
  Sample out = impl_->MakeSample(h.piece, h.u, impl_->ArcLength(h.piece, h.u));
  // The arc length of a range end, recomputed from its parameter, can stray by rounding.
  out.percent = std::clamp(out.percent, from, to);
  return out;
}

double Spline::Length(double from, double to) const {
  return (Clamp01(to) - Clamp01(from)) * impl_->length;
}

double Spline::Travel(double from, double distance) const {
  from = Clamp01(from);
  if (impl_->length <= 0) return from;
  double to = from + distance / impl_->length;
  return std::isnan(to) ? from : Clamp01(to);
}

}  // namespace spline
