/*
 * Draws a sprite from a JSON recipe: the layers become a flat list of draw operations, which are
 * painted in order onto a floating-point surface and then converted to 8-bit pixels. Builder walks
 * the layers recursively, through groups, used recipes and cell boards, and multiplies transforms
 * and opacities on the way down. For a DrawOp, Surface takes pixel centres back into the layer's
 * coordinates, turns the shape's distance or mask there into coverage, and blends in the paint's
 * colour. Shapes, paints, clips and cuts of one layer thus share a coordinate system, while the
 * surface works in view units.
 */
#include "assetgen/sprite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "assetgen/recipe.h"
#include "assetgen/text_mask.h"

namespace tarvix::assetgen {

namespace {

constexpr double kPi = std::numbers::pi;
// Deepest level ReadLayers accepts: 16 passes and 17 fails. Groups and cell boards count towards
// it as well as used files, and it is what ends a recipe that uses itself.
constexpr int kMaxDepth = 16;

// ---- Geometry ------------------------------------------------------------

struct Vec2 {
  double x = 0, y = 0;
};
Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }
double Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
double Length(Vec2 a) { return std::sqrt(Dot(a, a)); }

struct Box {
  // Starts inside out, so the first point added sets all four sides.
  double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
  void Add(Vec2 p) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  Box Grown(double m) const { return {x0 - m, y0 - m, x1 + m, y1 + m}; }
};

// Maps a layer's own coordinates to its parent's: x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  Vec2 operator()(Vec2 p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // this after inner: first inner, then this.
  Affine operator*(const Affine& in) const {
    return {a * in.a + c * in.b, b * in.a + d * in.b, a * in.c + c * in.d,
            b * in.c + d * in.d, a * in.e + c * in.f + e, b * in.e + d * in.f + f};
  }
  // The determinant is divided by without a test, so the matrix must be invertible. A scale of 0,
  // which would break that, is refused in ReadTransform.
  Affine Inverse() const {
    const double det = a * d - b * c;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(ia * e + ic * f), -(ib * e + id * f)};
  }
  // Square root of the area factor, a single figure for converting lengths: scaling by 2 and 8
  // gives 4. It is exact when both axes scale alike and a mean otherwise.
  double Scale() const { return std::sqrt(std::abs(a * d - b * c)); }
  static Affine Translate(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
  static Affine Scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  // With y growing downwards, positive angles turn clockwise: at 90 degrees, (1, 0) goes to (0,
  // 1), which is below the origin.
  static Affine Rotation(double degrees) {
    const double r = degrees * kPi / 180.0;
    return {std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0};
  }
};

// All four corners are mapped because a rotation can make any of them the outermost. The result
// encloses the turned box and may be larger than it.
Box MapBox(const Affine& m, const Box& b) {
  Box out;
  out.Add(m({b.x0, b.y0}));
  out.Add(m({b.x1, b.y0}));
  out.Add(m({b.x0, b.y1}));
  out.Add(m({b.x1, b.y1}));
  return out;
}

Vec2 ReadPoint(const Field& f) {
  const std::vector<double> v = f.Numbers(2);
  return {v[0], v[1]};
}

std::vector<Vec2> ReadPoints(const Field& f, std::size_t atLeast) {
  if (f.Size() < atLeast) f.Fail("needs at least " + std::to_string(atLeast) + " points");
  std::vector<Vec2> out;
  for (std::size_t i = 0; i < f.Size(); ++i) out.push_back(ReadPoint(f.Item(i)));
  return out;
}

// ---- Colours and paints --------------------------------------------------

struct Colour {
  double r = 0, g = 0, b = 0, a = 0;  // straight alpha, 0 to 1
};

Colour Mix(const Colour& p, const Colour& q, double t) {
  return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
}

// Short forms repeat each digit, which is what multiplying by 17 does: "#f80" gives 255, 136, 0.
// Alpha keeps its preset 255 when no digits are given for it.
Colour ParseColour(const Field& f) {
  const std::string s = f.String();
  auto hex = [&](char ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    f.Fail("\"" + s + "\" is not a colour (#rgb, #rgba, #rrggbb or #rrggbbaa)");
  };
  if (s.empty() || s[0] != '#') f.Fail("\"" + s + "\" is not a colour (#rgb, #rgba, #rrggbb or #rrggbbaa)");
  const std::string digits = s.substr(1);
  std::array<int, 4> v = {0, 0, 0, 255};
  if (digits.size() == 3 || digits.size() == 4) {
    for (std::size_t i = 0; i < digits.size(); ++i) v[i] = hex(digits[i]) * 17;
  } else if (digits.size() == 6 || digits.size() == 8) {
    for (std::size_t i = 0; i < digits.size() / 2; ++i) v[i] = hex(digits[2 * i]) * 16 + hex(digits[2 * i + 1]);
  } else {
    f.Fail("\"" + s + "\" is not a colour (#rgb, #rgba, #rrggbb or #rrggbbaa)");
  }
  return {v[0] / 255.0, v[1] / 255.0, v[2] / 255.0, v[3] / 255.0};
}

// A colour for a point in the layer's own coordinates, with the layer's offset already taken off,
// so gradients and noise move and turn with the shape they fill.
class Paint {
 public:
  virtual ~Paint() = default;
  virtual Colour At(Vec2 p) const = 0;
};

class SolidPaint final : public Paint {
 public:
  explicit SolidPaint(Colour c) : colour_(c) {}
  Colour At(Vec2) const override { return colour_; }

 private:
  Colour colour_;
};

struct Stop {
  double at;
  Colour colour;
};

// A bare colour is placed by its index, so three of them sit at 0, 0.5 and 1; a pair brings its
// own position. Both forms may be mixed as long as positions do not fall. Two stops at the same
// position make a hard edge.
std::vector<Stop> ReadStops(const Field& f) {
  if (f.Size() < 2) f.Fail("needs at least two stops");
  std::vector<Stop> stops;
  for (std::size_t i = 0; i < f.Size(); ++i) {
    const Field item = f.Item(i);
    if (item.IsString()) {
      stops.push_back({static_cast<double>(i) / (f.Size() - 1), ParseColour(item)});
    } else {
      if (item.Size() != 2) item.Fail("a stop is a colour or [position, colour]");
      stops.push_back({item.Item(0).NumberIn(0, 1), ParseColour(item.Item(1))});
    }
    if (i > 0 && stops[i].at < stops[i - 1].at) item.Fail("stops must go in order");
  }
  return stops;
}

// Outside the stops the nearest end colour holds. With stops at 0, 0.5 and 1, t = 0.75 lands in
// the second span and mixes its two colours half and half.
Colour AtStops(const std::vector<Stop>& stops, double t) {
  if (t <= stops.front().at) return stops.front().colour;
  for (std::size_t i = 1; i < stops.size(); ++i) {
    if (t <= stops[i].at) {
      const double span = stops[i].at - stops[i - 1].at;
      return Mix(stops[i - 1].colour, stops[i].colour, span > 0 ? (t - stops[i - 1].at) / span : 1.0);
    }
  }
  return stops.back().colour;
}

class LinearPaint final : public Paint {
 public:
  LinearPaint(Vec2 from, Vec2 to, std::vector<Stop> stops) : from_(from), dir_(to - from), stops_(std::move(stops)) {
    const double l2 = Dot(dir_, dir_);
    // Dividing by the squared length makes the dot product in At run from 0 at the start to 1 at
    // the end: from (0, 0) to (10, 0), x = 5 gives 0.5. If both points coincide, the direction is
    // zero and the first colour is used throughout.
    dir_ = l2 > 0 ? dir_ * (1.0 / l2) : Vec2{};
  }
  Colour At(Vec2 p) const override { return AtStops(stops_, Dot(p - from_, dir_)); }

 private:
  Vec2 from_, dir_;
  std::vector<Stop> stops_;
};

class RadialPaint final : public Paint {
 public:
  RadialPaint(Vec2 centre, double rx, double ry, std::vector<Stop> stops)
      : centre_(centre), rx_(rx), ry_(ry), stops_(std::move(stops)) {}
  Colour At(Vec2 p) const override {
    const Vec2 q = p - centre_;
    // The distance is counted in radii, so 0 is the centre and 1 the edge of the ellipse, whatever
    // its proportions.
    return AtStops(stops_, std::sqrt((q.x / rx_) * (q.x / rx_) + (q.y / ry_) * (q.y / ry_)));
  }

 private:
  Vec2 centre_;
  double rx_, ry_;
  std::vector<Stop> stops_;
};

// Smooth value noise summed over octaves, 0 to 1, mapped through the stops.
class NoisePaint final : public Paint {
 public:
  NoisePaint(double scale, int octaves, std::uint32_t seed, std::vector<Stop> stops)
      : scale_(scale), octaves_(octaves), seed_(seed), stops_(std::move(stops)) {}
  Colour At(Vec2 p) const override {
    // Octaves halve in strength and double in frequency. Three of them weigh 1, 0.5 and 0.25, and
    // dividing by their total of 1.75 brings the sum back to the range of the stops.
    double sum = 0, amplitude = 1, total = 0, freq = 1.0 / scale_;
    for (int o = 0; o < octaves_; ++o) {
      // A different seed per octave keeps the finer ones from repeating the coarse pattern in
      // small.
      sum += amplitude * Value(p.x * freq, p.y * freq, seed_ + static_cast<std::uint32_t>(o) * 1013u);
      total += amplitude;
      amplitude *= 0.5;
      freq *= 2.0;
    }
    return AtStops(stops_, sum / total);
  }

 private:
  // Integer mixing alone, so a grid point and seed give the same value on each run. The top 53
  // bits fill a double's precision exactly, and the result is at least 0 and below 1.
  static double Hash(std::int64_t x, std::int64_t y, std::uint32_t seed) {
    std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                      static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^ (static_cast<std::uint64_t>(seed) << 32);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<double>(h >> 11) / static_cast<double>(1ull << 53);
  }
  static double Value(double x, double y, std::uint32_t seed) {
    // Floor, unlike a plain cast, rounds negative coordinates down, so the cells on both sides of
    // 0 keep equal size.
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<std::int64_t>(fx), iy = static_cast<std::int64_t>(fy);
    // The curve is flat at 0 and 1, which hides creases where grid cells meet.
    auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    const double u = fade(x - fx), v = fade(y - fy);
    const double a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
    const double c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
    return (a + (b - a) * u) * (1 - v) + (c + (d - c) * u) * v;
  }
  double scale_;
  int octaves_;
  std::uint32_t seed_;
  std::vector<Stop> stops_;
};

// The stops are read before the kind of gradient. If several kinds are given, linear goes before
// radial and radial before noise.
std::unique_ptr<Paint> ReadPaint(const Field& f) {
  if (f.IsString()) return std::make_unique<SolidPaint>(ParseColour(f));
  if (!f.IsObject()) f.Fail("expected a colour or a gradient object");
  f.AllowOnly({"linear", "radial", "noise", "stops"});
  const std::vector<Stop> stops = ReadStops(f.Get("stops"));
  if (auto lin = f.Find("linear")) {
    const std::vector<double> v = lin->Numbers(4);
    return std::make_unique<LinearPaint>(Vec2{v[0], v[1]}, Vec2{v[2], v[3]}, stops);
  }
  if (auto rad = f.Find("radial")) {
    if (rad->Size() != 3 && rad->Size() != 4) rad->Fail("expected [x, y, radius] or [x, y, rx, ry]");
    const std::vector<double> v = rad->Numbers(rad->Size());
    const double rx = v[2], ry = v.size() == 4 ? v[3] : v[2];
    if (rx <= 0 || ry <= 0) rad->Fail("radii must be above 0");
    return std::make_unique<RadialPaint>(Vec2{v[0], v[1]}, rx, ry, stops);
  }
  if (auto noise = f.Find("noise")) {
    noise->AllowOnly({"scale", "octaves", "seed"});
    return std::make_unique<NoisePaint>(noise->NumberIn("scale", 32, 0.01, 1e6), noise->Integer("octaves", 3, 1, 8),
                                        static_cast<std::uint32_t>(noise->Integer("seed", 1, 0, 1 << 30)), stops);
  }
  f.Fail("a gradient needs \"linear\", \"radial\" or \"noise\"");
}

// ---- Shapes ----------------------------------------------------------------

class Shape {
 public:
  virtual ~Shape() = default;
  // Signed distance to the outline in the shape's coordinates; negative inside.
  virtual double Distance(Vec2 p) const = 0;
  // Draw visits just the pixels in this box plus a margin, so too small a box cuts the shape off,
  // while too large a one merely costs time.
  virtual Box Bounds() const = 0;
  // Shapes that are pictures of coverage rather than outlines (text).
  virtual bool IsMask() const { return false; }
  // Used in place of Distance when IsMask is true.
  virtual double Coverage(Vec2) const { return 0; }
};

double SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 pa = p - a, ba = b - a;
  const double l2 = Dot(ba, ba);
  // h is how far along the segment the nearest point lies, held to the ends. A segment of no
  // length is measured as the point a.
  const double h = l2 > 0 ? std::clamp(Dot(pa, ba) / l2, 0.0, 1.0) : 0.0;
  return Length(pa - ba * h);
}

class RoundRect final : public Shape {
 public:
  // The radius cannot exceed half the shorter side: a 100 by 40 rect with radius 50 gets 20, which
  // makes round ends.
  RoundRect(Vec2 origin, Vec2 size, double radius)
      : centre_(origin + size * 0.5), half_(size * 0.5), radius_(std::min({radius, half_.x, half_.y})) {}
  double Distance(Vec2 p) const override {
    // Folds the point into one quadrant and measures from the centre of the corner's circle. With
    // halves 50 and 20 and radius 5, a point 60 right of the centre gives q = (15, -15), an
    // outside length of 15 and a distance of 10; the centre itself gives -20.
    const Vec2 q = {std::abs(p.x - centre_.x) - half_.x + radius_, std::abs(p.y - centre_.y) - half_.y + radius_};
    const Vec2 outside = {std::max(q.x, 0.0), std::max(q.y, 0.0)};
    return Length(outside) + std::min(std::max(q.x, q.y), 0.0) - radius_;
  }
  Box Bounds() const override { return {centre_.x - half_.x, centre_.y - half_.y, centre_.x + half_.x, centre_.y + half_.y}; }

 private:
  Vec2 centre_, half_;
  double radius_;
};

class Ellipse final : public Shape {
 public:
  Ellipse(Vec2 centre, double rx, double ry) : centre_(centre), rx_(rx), ry_(ry) {}
  double Distance(Vec2 p) const override {
    const Vec2 q = p - centre_;
    // The circle case is exact. The formula below is an estimate for ellipses: zero on the
    // outline, right in sign, but not the true distance everywhere.
    if (rx_ == ry_) return Length(q) - rx_;
    const double k0 = Length({q.x / rx_, q.y / ry_});
    const double k1 = Length({q.x / (rx_ * rx_), q.y / (ry_ * ry_)});
    // At the centre k1 is 0 and the quotient undefined, so the shorter radius stands for the depth
    // there.
    return k1 > 0 ? k0 * (k0 - 1.0) / k1 : -std::min(rx_, ry_);
  }
  Box Bounds() const override { return {centre_.x - rx_, centre_.y - ry_, centre_.x + rx_, centre_.y + ry_}; }

 private:
  Vec2 centre_;
  double rx_, ry_;
};

class Polygon final : public Shape {
 public:
  Polygon(std::vector<Vec2> points, double round) : points_(std::move(points)), round_(round) {}
  double Distance(Vec2 p) const override {
    const std::size_t n = points_.size();
    double d = Dot(p - points_[0], p - points_[0]);
    double sign = 1.0;
    // j trails i by one point and starts at the last, so the closing edge is included.
    for (std::size_t i = 0, j = n - 1; i < n; j = i, ++i) {
      const Vec2 e = points_[j] - points_[i];
      const Vec2 w = p - points_[i];
      const double h = std::clamp(Dot(w, e) / Dot(e, e), 0.0, 1.0);
      const Vec2 b = w - e * h;
      d = std::min(d, Dot(b, b));
      // Counts edges crossed on a level line from the point, flipping the sign at each. The test
      // is closed at one end and open at the other, so a corner shared by two edges is not counted
      // twice. Areas the outline encloses twice come out as holes.
      const bool c1 = p.y >= points_[i].y, c2 = p.y < points_[j].y, c3 = e.x * w.y > e.y * w.x;
      if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) sign = -sign;
    }
    // Distances stay squared until here, which saves a root per edge. Subtracting the rounding
    // pushes the outline outwards and rounds its corners, so Bounds grows by the same amount.
    return sign * std::sqrt(d) - round_;
  }
  Box Bounds() const override {
    Box b;
    for (Vec2 p : points_) b.Add(p);
    return b.Grown(round_);
  }

 private:
  std::vector<Vec2> points_;
  double round_;
};

// A thick path with round ends and joins, and an optional arrow head at its end.
class Path final : public Shape {
 public:
  Path(std::vector<Vec2> points, double width, bool closed, double headLength, double headWidth)
      : points_(std::move(points)), half_(width / 2) {
    // Repeating the first point supplies the closing segment.
    if (closed) points_.push_back(points_.front());
    if (headLength > 0) {
      const Vec2 tip = points_.back();
      // The direction at the end, over a distance of about the head's length.
      Vec2 back = points_[points_.size() - 2];
      // Walks back from the end to a point at least half a head's length away. The last piece of a
      // curve can be very short, and its direction alone would be a poor guide. If no point is
      // that far, the first one is used.
      for (std::size_t i = points_.size() - 1; i-- > 0;) {
        back = points_[i];
        if (Length(tip - back) >= headLength * 0.5) break;
      }
      Vec2 dir = tip - back;
      const double l = Length(dir);
      dir = l > 0 ? dir * (1.0 / l) : Vec2{1, 0};
      const Vec2 side = {-dir.y, dir.x};
      const Vec2 base = tip - dir * headLength;
      // The tip is moved forward by a quarter of the line's width, and the rounding adds as much
      // again. With a width of 8 the head thus reaches 4 past the last point, as far as a plain
      // round end would.
      head_.emplace(std::vector<Vec2>{tip + dir * (half_ * 0.5), base + side * (headWidth / 2), base - side * (headWidth / 2)},
                    half_ * 0.5);
      // The line stops inside the head so that its round end does not show past the tip.
      points_.back() = base + dir * (headLength * 0.3);
    }
  }
  double Distance(Vec2 p) const override {
    double d = 1e30;
    for (std::size_t i = 1; i < points_.size(); ++i) d = std::min(d, SegmentDistance(p, points_[i - 1], points_[i]));
    d -= half_;
    if (head_) d = std::min(d, head_->Distance(p));
    return d;
  }
  Box Bounds() const override {
    Box b;
    for (Vec2 p : points_) b.Add(p);
    b = b.Grown(half_);
    if (head_) {
      const Box h = head_->Bounds();
      b.Add({h.x0, h.y0});
      b.Add({h.x1, h.y1});
    }
    return b;
  }

 private:
  std::vector<Vec2> points_;
  double half_;
  std::optional<Polygon> head_;
};

// A piece of a ring from one angle to another (degrees, 0 pointing right, growing clockwise).
class Arc final : public Shape {
 public:
  Arc(Vec2 centre, double radius, double from, double to, double width)
      : centre_(centre), radius_(radius), from_(from), span_(to - from), half_(width / 2) {
    const double a = from * kPi / 180, b = to * kPi / 180;
    endA_ = centre + Vec2{std::cos(a), std::sin(a)} * radius;
    endB_ = centre + Vec2{std::cos(b), std::sin(b)} * radius;
  }
  double Distance(Vec2 p) const override {
    const Vec2 q = p - centre_;
    // The angle is counted from the start of the arc and brought into 0 to 360, so an arc across 0
    // is written with its end above 360. From 350 to 380, a point at 10 degrees first gives -340,
    // then 20, which is within the span of 30.
    double angle = std::atan2(q.y, q.x) * 180 / kPi - from_;
    angle = std::fmod(std::fmod(angle, 360.0) + 360.0, 360.0);
    if (span_ >= 360 || angle <= span_) return std::abs(Length(q) - radius_) - half_;
    // Beyond the span the nearest end point counts, which gives the arc round ends.
    return std::min(Length(p - endA_), Length(p - endB_)) - half_;
  }
  Box Bounds() const override {
    // The box is that of the whole ring, whatever the span.
    const double r = radius_ + half_;
    return {centre_.x - r, centre_.y - r, centre_.x + r, centre_.y + r};
  }

 private:
  Vec2 centre_;
  double radius_, from_, span_, half_;
  Vec2 endA_, endB_;
};

// Parallel bars across a rounded rect.
class Stripes final : public Shape {
 public:
  Stripes(RoundRect region, double angle, double period, double width, double phase)
      : region_(region), period_(period), half_(width / 2), phase_(phase) {
    const double a = angle * kPi / 180;
    normal_ = {std::cos(a), std::sin(a)};
  }
  double Distance(Vec2 p) const override {
    const double u = Dot(p, normal_) - phase_;
    // Position within one period; floor keeps it positive for negative u as well. The bar lies
    // around the middle: with period 10 and width 4, u = -3 gives m = 7, exactly on a bar's edge.
    const double m = u - period_ * std::floor(u / period_);
    const double bar = std::abs(m - period_ / 2) - half_;
    // The larger of two distances is their intersection, so bars show just inside the rect.
    return std::max(region_.Distance(p), bar);
  }
  Box Bounds() const override { return region_.Bounds(); }

 private:
  RoundRect region_;
  double period_, half_, phase_;
  Vec2 normal_;
};

class Canvas final : public Shape {
 public:
  explicit Canvas(Box box) : box_(box) {}
  // Deep inside everywhere, so a fill covers it fully; the box alone limits what is drawn.
  double Distance(Vec2) const override { return -1e6; }
  Box Bounds() const override { return box_; }

 private:
  Box box_;
};

class Text final : public Shape {
 public:
  // The mask is in output pixels, so its size is divided by the scale to get layer units. The text
  // is centred vertically on the given point, and horizontally unless it is aligned left or right.
  Text(TextMask mask, Vec2 at, double pixelsPerUnit, const std::string& align) : mask_(std::move(mask)), scale_(pixelsPerUnit) {
    const double w = mask_.width / scale_, h = mask_.height / scale_;
    origin_ = {at.x - (align == "left" ? 0.0 : align == "right" ? w : w / 2), at.y - h / 2};
  }
  // Far outside everywhere. Draw takes the Coverage branch for text, and ReadPlainShape refuses
  // text as a clip or cut, so this value does not decide what is drawn.
  double Distance(Vec2) const override { return 1e6; }
  Box Bounds() const override {
    return {origin_.x, origin_.y, origin_.x + mask_.width / scale_, origin_.y + mask_.height / scale_};
  }
  bool IsMask() const override { return true; }
  double Coverage(Vec2 p) const override {
    // Bilinear look-up in the mask's pixels.
    const double x = (p.x - origin_.x) * scale_ - 0.5, y = (p.y - origin_.y) * scale_ - 0.5;
    const double fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const double u = x - fx, v = y - fy;
    auto at = [&](int cx, int cy) -> double {
      // Beyond the mask coverage is 0, so glyphs touching its border still fade out smoothly.
      if (cx < 0 || cy < 0 || cx >= mask_.width || cy >= mask_.height) return 0.0;
      return mask_.coverage[static_cast<std::size_t>(cy) * mask_.width + cx];
    };
    return (at(ix, iy) * (1 - u) + at(ix + 1, iy) * u) * (1 - v) + (at(ix, iy + 1) * (1 - u) + at(ix + 1, iy + 1) * u) * v;
  }

 private:
  TextMask mask_;
  double scale_;
  Vec2 origin_;
};

// Taking off 90 degrees puts the first point at the top. Four sides without rotation give corners
// at -90, 0, 90 and 180 degrees, a diamond and not an upright square.
std::vector<Vec2> RegularPoints(Vec2 centre, double radius, int sides, double rotation) {
  std::vector<Vec2> out;
  for (int i = 0; i < sides; ++i) {
    const double a = (rotation - 90 + 360.0 * i / sides) * kPi / 180;
    out.push_back(centre + Vec2{std::cos(a), std::sin(a)} * radius);
  }
  return out;
}

// Outer and inner points alternate, starting with an outer one at the top. A star of 5 has 10
// corners, 36 degrees apart.
std::vector<Vec2> StarPoints(Vec2 centre, double outer, double inner, int points, double rotation) {
  std::vector<Vec2> out;
  for (int i = 0; i < points * 2; ++i) {
    const double a = (rotation - 90 + 180.0 * i / points) * kPi / 180;
    out.push_back(centre + Vec2{std::cos(a), std::sin(a)} * (i % 2 == 0 ? outer : inner));
  }
  return out;
}

// Three control points make a quadratic curve and anything else is read as a cubic, so the caller
// must pass 3 or 4. Both ends are included, which gives steps + 1 points.
std::vector<Vec2> Bezier(const std::vector<Vec2>& c, int steps) {
  std::vector<Vec2> out;
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps, s = 1 - t;
    if (c.size() == 3) {
      out.push_back(c[0] * (s * s) + c[1] * (2 * s * t) + c[2] * (t * t));
    } else {
      out.push_back(c[0] * (s * s * s) + c[1] * (3 * s * s * t) + c[2] * (3 * s * t * t) + c[3] * (t * t * t));
    }
  }
  return out;
}

// ---- Reading layers ----------------------------------------------------------

enum class Blend { Normal, Add, Screen, Multiply, Atop, Erase };

// One drawn layer, complete in itself: no reference back to the recipe remains. Shape, clip, cuts
// and paints are in the layer's coordinates, as are the stroke width, softness, grow and offset.
// At least one of fill and stroke is set, and text has a fill.
struct DrawOp {
  std::unique_ptr<Shape> shape;
  std::unique_ptr<Shape> clip;
  std::vector<std::unique_ptr<Shape>> cuts;
  std::unique_ptr<Paint> fill;
  std::unique_ptr<Paint> stroke;
  double strokeWidth = 0;
  Affine toView;
  Vec2 offset;
  double opacity = 1, softness = 0, grow = 0;
  Blend blend = Blend::Normal;
};

// What a layer inherits: the transforms and opacities of its ancestors, already multiplied
// together. It is copied on the way down, so siblings do not affect one another.
struct Scope {
  Affine toView;
  double opacity = 1;
};

const std::vector<std::string_view> kCommonKeys = {"type", "fill", "stroke", "opacity", "softness", "grow",
                                                   "offset", "blend", "clip", "cut", "transform", "comment"};

// Collects operations in ops, in reading order, which is also the drawing order. The files and
// options are references and must outlive the builder.
struct Builder {
  RecipeFiles& files;
  const SpriteOptions& options;
  double viewPerPixel;  // view units per output pixel
  Box view;
  std::vector<DrawOp> ops;

  Affine ReadTransform(const Field& layer) const {
    auto t = layer.Find("transform");
    if (!t) return {};
    t->AllowOnly({"translate", "rotate", "scale", "about"});
    const Vec2 about = t->Has("about") ? ReadPoint(t->Get("about")) : Vec2{};
    const Vec2 move = t->Has("translate") ? ReadPoint(t->Get("translate")) : Vec2{};
    double sx = 1, sy = 1;
    if (auto s = t->Find("scale")) {
      if (s->IsNumber()) {
        sx = sy = s->NumberIn(1e-6, 1e6);
      } else {
        const std::vector<double> v = s->Numbers(2);
        sx = v[0];
        sy = v[1];
        if (sx <= 0 || sy <= 0) s->Fail("scales must be above 0");
      }
    }
    const double rotate = t->Number("rotate", 0);
    // Read from right to left: the pivot goes to the origin, then scaling, rotation, and the way
    // back together with the move. With scale 2 about (50, 50), the point (60, 50) becomes (10,
    // 0), (20, 0) and finally (70, 50).
    return Affine::Translate(move + about) * Affine::Rotation(rotate) * Affine::Scaling(sx, sy) *
           Affine::Translate(about * -1.0);
  }

  // A shape from a layer or from a "clip"/"cut" object; keys are checked by the caller.
  std::unique_ptr<Shape> ReadShape(const Field& f, const Affine& toView) {
    const std::string type = f.Get("type").String();
    // Text is rendered at the resolution it will have in the output. A layer scale of 0.5 with
    // 0.25 view units per pixel gives 2 mask pixels per layer unit.
    const double pixelsPerUnit = toView.Scale() / viewPerPixel;
    auto radius = [&](const char* key, double fallback) { return f.NumberIn(key, fallback, 0, 1e6); };
    if (type == "rect") {
      const std::vector<double> r = f.Get("rect").Numbers(4);
      if (r[2] <= 0 || r[3] <= 0) f.Get("rect").Fail("width and height must be above 0");
      return std::make_unique<RoundRect>(Vec2{r[0], r[1]}, Vec2{r[2], r[3]}, radius("radius", 0));
    }
    if (type == "circle") {
      const double r = f.Get("radius").NumberIn(1e-6, 1e6);
      return std::make_unique<Ellipse>(ReadPoint(f.Get("centre")), r, r);
    }
    if (type == "ellipse") {
      const std::vector<double> r = f.Get("radii").Numbers(2);
      if (r[0] <= 0 || r[1] <= 0) f.Get("radii").Fail("radii must be above 0");
      return std::make_unique<Ellipse>(ReadPoint(f.Get("centre")), r[0], r[1]);
    }
    if (type == "polygon") return std::make_unique<Polygon>(ReadPoints(f.Get("points"), 3), radius("round", 0));
    if (type == "regular") {
      return std::make_unique<Polygon>(RegularPoints(ReadPoint(f.Get("centre")), f.Get("radius").NumberIn(1e-6, 1e6),
                                                     f.Integer("sides", 6, 3, 64), f.Number("rotation", 0)),
                                       radius("round", 0));
    }
    if (type == "star") {
      const double outer = f.Get("radius").NumberIn(1e-6, 1e6);
      // The inner radius may not exceed the outer, so the first point stays an outer one.
      return std::make_unique<Polygon>(StarPoints(ReadPoint(f.Get("centre")), outer, f.Get("inner").NumberIn(1e-6, outer),
                                                  f.Integer("points", 5, 2, 64), f.Number("rotation", 0)),
                                       radius("round", 0));
    }
    if (type == "line" || type == "curve") {
      std::vector<Vec2> points;
      if (type == "line") {
        points = ReadPoints(f.Get("points"), 2);
      } else {
        const Field p = f.Get("points");
        if (p.Size() != 3 && p.Size() != 4) p.Fail("a curve has 3 or 4 control points");
        points = Bezier(ReadPoints(p, 3), 48);
      }
      const double width = f.Get("width").NumberIn(1e-6, 1e6);
      double headLength = 0, headWidth = 0;
      if (auto head = f.Find("head")) {
        head->AllowOnly({"length", "width"});
        headLength = head->Get("length").NumberIn(1e-6, 1e6);
        headWidth = head->NumberIn("width", headLength * 1.2, 1e-6, 1e6);
      }
      return std::make_unique<Path>(std::move(points), width, f.Bool("closed", false), headLength, headWidth);
    }
    if (type == "arc") {
      return std::make_unique<Arc>(ReadPoint(f.Get("centre")), f.Get("radius").NumberIn(1e-6, 1e6), f.Get("from").Number(),
                                   f.Get("to").Number(), f.Get("width").NumberIn(1e-6, 1e6));
    }
    if (type == "stripes") {
      const std::vector<double> r = f.Get("rect").Numbers(4);
      const double period = f.Get("period").NumberIn(1e-3, 1e6);
      // A bar is at most one period wide, so neighbouring bars can touch but not overlap.
      return std::make_unique<Stripes>(RoundRect({r[0], r[1]}, {r[2], r[3]}, radius("radius", 0)), f.Number("angle", 45),
                                       period, f.Get("width").NumberIn(0, period), f.Number("phase", 0));
    }
    // The view is mapped back into the layer's coordinates, so the canvas covers the picture
    // however the layer is turned or scaled; the extra unit gives a margin at the edge.
    if (type == "canvas") return std::make_unique<Canvas>(MapBox(toView.Inverse(), view).Grown(1));
    if (type == "text") {
      const std::string font = f.String("font", "DejaVuSans-Bold.ttf");
      const double size = f.Get("size").NumberIn(1e-3, 1e5);
      const std::string align = f.String("align", "centre");
      // The default is a valid value, so a bad one must have come from the recipe and Get finds
      // the key.
      if (align != "left" && align != "centre" && align != "right") f.Get("align").Fail("left, centre or right");
      try {
        TextMask mask = RenderTextMask(options.fontDir / font, size * pixelsPerUnit, f.Get("text").String());
        return std::make_unique<Text>(std::move(mask), ReadPoint(f.Get("at")), pixelsPerUnit, align);
      } catch (const std::runtime_error& e) {
        // RecipeError is itself a runtime_error and already names its field, so it passes through
        // unchanged. Other failures get the text's place in the recipe added.
        if (dynamic_cast<const RecipeError*>(&e) != nullptr) throw;
        f.Get("text").Fail(e.what());
      }
    }
    f.Get("type").Fail("unknown shape \"" + type +
                       "\" (rect, circle, ellipse, polygon, regular, star, line, curve, arc, stripes, canvas, text)");
  }

  // Must list the keys ReadShape reads: AllowOnly runs first, so a key absent here is refused
  // before it can be used. The views point at string literals and stay valid. An unknown type gets
  // an empty list, as "canvas" does, and ReadShape tells them apart.
  static std::vector<std::string_view> ShapeKeys(const std::string& type) {
    if (type == "rect") return {"rect", "radius"};
    if (type == "circle") return {"centre", "radius"};
    if (type == "ellipse") return {"centre", "radii"};
    if (type == "polygon") return {"points", "round"};
    if (type == "regular") return {"centre", "radius", "sides", "rotation", "round"};
    if (type == "star") return {"centre", "radius", "inner", "points", "rotation", "round"};
    if (type == "line" || type == "curve") return {"points", "width", "closed", "head"};
    if (type == "arc") return {"centre", "radius", "from", "to", "width"};
    if (type == "stripes") return {"rect", "radius", "angle", "period", "width", "phase"};
    if (type == "text") return {"text", "font", "size", "at", "align"};
    return {};
  }

  // A clip or cut takes the shape's keys and "type", nothing more. It has no transform of its own
  // and lies in the coordinates of the layer it belongs to. Text is refused because these need a
  // distance.
  std::unique_ptr<Shape> ReadPlainShape(const Field& f, const Affine& toView) {
    std::vector<std::string_view> keys = ShapeKeys(f.Get("type").String());
    keys.push_back("type");
    f.AllowOnly(keys);
    std::unique_ptr<Shape> s = ReadShape(f, toView);
    if (s->IsMask()) f.Get("type").Fail("text cannot clip or cut");
    return s;
  }

  void ReadLayers(const Field& layers, const Scope& scope, int depth) {
    if (depth > kMaxDepth) layers.Fail("\"use\" nests too deep (does a file use itself?)");
    for (std::size_t i = 0; i < layers.Size(); ++i) ReadLayer(layers.Item(i), scope, depth);
  }

  void ReadLayer(const Field& layer, const Scope& parent, int depth) {
    const std::string type = layer.Get("type").String();
    Scope scope = parent;
    // The parent's transform goes on the left, so the layer's own is applied first.
    scope.toView = parent.toView * ReadTransform(layer);
    // Opacity is passed on to single layers, not applied to a group as a whole. Two overlapping
    // opaque layers in a group of opacity 0.5 give an alpha of 0.75 where they overlap.
    scope.opacity = parent.opacity * layer.NumberIn("opacity", 1, 0, 1);
    if (type == "group") {
      layer.AllowOnly({"type", "layers", "opacity", "transform", "comment"});
      ReadLayers(layer.Get("layers"), scope, depth + 1);
      return;
    }
    if (type == "use") {
      layer.AllowOnly({"type", "file", "vars", "opacity", "transform", "comment"});
      const Field file = layer.Get("file");
      json vars = json::object();
      if (auto v = layer.Find("vars")) {
        if (!v->IsObject()) v->Fail("expected an object of variables");
        // The values were already filled in when the enclosing file was loaded, so a "$name" here
        // hands on that file's own variable.
        vars = v->Json();
      }
      // The path counts from the recipe root, not from the folder of the file that uses it.
      const std::filesystem::path path = options.recipeRoot / file.String();
      if (!std::filesystem::exists(path)) file.Fail("no such recipe file " + path.string());
      try {
        const Field used = files.Load(path, vars);
        // A sprite's top-level fields such as "size" are not allowed here, so a complete sprite
        // recipe cannot serve as a used one.
        used.AllowOnly({"vars", "layers", "comment"});
        ReadLayers(used.Get("layers"), scope, depth + 1);
      } catch (const RecipeError& e) {
        // Name the way there too: a value may have come in through "vars".
        throw RecipeError(e.File(), e.FieldPath(), e.Message() + " (used from " + layer.File() + ": " + layer.Path() + ")");
      }
      return;
    }
    if (type == "cells") {
      ReadCells(layer, scope, depth);
      return;
    }
    std::vector<std::string_view> keys = ShapeKeys(type);
    keys.insert(keys.end(), kCommonKeys.begin(), kCommonKeys.end());
    layer.AllowOnly(keys);

    DrawOp op;
    op.toView = scope.toView;
    op.opacity = scope.opacity;
    op.shape = ReadShape(layer, scope.toView);
    if (auto fill = layer.Find("fill")) op.fill = ReadPaint(*fill);
    if (auto stroke = layer.Find("stroke")) {
      if (op.shape->IsMask()) stroke->Fail("text cannot be stroked");
      stroke->AllowOnly({"width", "fill"});
      op.strokeWidth = stroke->Get("width").NumberIn(1e-6, 1e6);
      op.stroke = ReadPaint(stroke->Get("fill"));
    }
    if (!op.fill && !op.stroke) layer.Fail("draws nothing: give it a \"fill\" or a \"stroke\"");
    op.softness = layer.NumberIn("softness", 0, 0, 1e6);
    // Negative values are allowed and shrink the shape.
    op.grow = layer.Number("grow", 0);
    if (auto offset = layer.Find("offset")) op.offset = ReadPoint(*offset);
    if (auto blend = layer.Find("blend")) {
      const std::string b = blend->String();
      if (b == "normal") op.blend = Blend::Normal;
      else if (b == "add") op.blend = Blend::Add;
      else if (b == "screen") op.blend = Blend::Screen;
      else if (b == "multiply") op.blend = Blend::Multiply;
      else if (b == "atop") op.blend = Blend::Atop;
      else if (b == "erase") op.blend = Blend::Erase;
      else blend->Fail("unknown blend \"" + b + "\" (normal, add, screen, multiply, atop, erase)");
    }
    if (auto clip = layer.Find("clip")) op.clip = ReadPlainShape(*clip, scope.toView);
    if (auto cut = layer.Find("cut")) {
      for (std::size_t i = 0; i < cut->Size(); ++i) op.cuts.push_back(ReadPlainShape(cut->Item(i), scope.toView));
    }
    ops.push_back(std::move(op));
  }

  // A board of cells: each character of "rows" names layers from "key", drawn in a
  // 100 × 100 cell scaled to "size" and placed every "pitch" units from "at".
  void ReadCells(const Field& layer, const Scope& scope, int depth) {
    layer.AllowOnly({"type", "at", "pitch", "size", "rows", "key", "opacity", "transform", "comment"});
    const Vec2 at = ReadPoint(layer.Get("at"));
    const double pitch = layer.Get("pitch").NumberIn(1e-6, 1e6);
    const double size = layer.NumberIn("size", pitch, 1e-6, 1e6);
    const Field rows = layer.Get("rows");
    const Field key = layer.Get("key");
    if (!key.IsObject()) key.Fail("expected an object from characters to layers");
    for (std::size_t r = 0; r < rows.Size(); ++r) {
      const std::string row = rows.Item(r).String();
      for (std::size_t c = 0; c < row.size(); ++c) {
        // Rows are split into bytes, so the keys have to be single-byte characters.
        const std::string ch(1, row[c]);
        if (!key.Has(ch)) {
          // A space is an empty cell unless "key" gives it layers.
          if (ch == " ") continue;
          rows.Item(r).Fail("character '" + ch + "' at column " + std::to_string(c) + " is not in \"key\"");
        }
        Scope cell = scope;
        // The pitch places the cell and the size scales its contents. With pitch 50, size 40 and
        // the board at (0, 0), column 2 of row 1 starts at (100, 50), and its local corner (100,
        // 100) lands on (140, 90).
        cell.toView = scope.toView * Affine::Translate(at + Vec2{pitch * c, pitch * r}) * Affine::Scaling(size / 100, size / 100);
        const Field layers = key.Get(ch);
        if (layers.IsArray()) {
          ReadLayers(layers, cell, depth + 1);
        } else {
          ReadLayer(layers, cell, depth + 1);
        }
      }
    }
  }
};

// ---- Drawing -------------------------------------------------------------------

struct Pixel {
  double r = 0, g = 0, b = 0, a = 0;  // premultiplied
};

// Turns a signed distance into coverage over a band centred on the outline: 1 at half a width
// inside, 0.5 on the line, 0 at half a width outside. With width 1, a distance of -0.25 gives
// 0.75. The smooth form keeps those three values and flattens both ends.
double Ramp(double d, double width, bool smooth) {
  double t = std::clamp(0.5 - d / width, 0.0, 1.0);
  if (smooth) t = t * t * (3 - 2 * t);
  return t;
}

Pixel Premultiplied(const Colour& c, double coverage) {
  const double a = c.a * coverage;
  return {c.r * a, c.g * a, c.b * a, a};
}

// All inputs are premultiplied, so colour and alpha scale together. Where the destination is
// empty, Normal, Add, Screen and Multiply leave the source as it is, while Atop and Erase leave
// nothing.
void Composite(Pixel& d, const Pixel& s, Blend blend) {
  switch (blend) {
    case Blend::Normal:
      d = {s.r + d.r * (1 - s.a), s.g + d.g * (1 - s.a), s.b + d.b * (1 - s.a), s.a + d.a * (1 - s.a)};
      break;
    case Blend::Add:
      // Sums may pass 1 and are kept that way for later layers; Finish limits them.
      d = {d.r + s.r, d.g + s.g, d.b + s.b, s.a + d.a * (1 - s.a)};
      break;
    case Blend::Screen:
      d = {s.r + d.r - s.r * d.r, s.g + d.g - s.g * d.g, s.b + d.b - s.b * d.b, s.a + d.a - s.a * d.a};
      break;
    case Blend::Multiply:
      d = {s.r * (1 - d.a) + d.r * (1 - s.a) + s.r * d.r, s.g * (1 - d.a) + d.g * (1 - s.a) + s.g * d.g,
           s.b * (1 - d.a) + d.b * (1 - s.a) + s.b * d.b, s.a + d.a * (1 - s.a)};
      break;
    case Blend::Atop:
      // The alpha already there is kept, so the source colours existing parts without extending
      // them.
      d = {s.r * d.a + d.r * (1 - s.a), s.g * d.a + d.g * (1 - s.a), s.b * d.a + d.b * (1 - s.a), d.a};
      break;
    case Blend::Erase:
      // Just the source's alpha counts; its colour is ignored.
      d = {d.r * (1 - s.a), d.g * (1 - s.a), d.b * (1 - s.a), d.a * (1 - s.a)};
      break;
  }
}

// The picture being drawn, in premultiplied doubles, starting fully transparent. The two step
// sizes are view units per pixel and may differ when the view and the picture have different
// proportions.
class Surface {
 public:
  Surface(int w, int h, Vec2 view) : width_(w), height_(h), sx_(view.x / w), sy_(view.y / h), pixels_(static_cast<std::size_t>(w) * h) {}

  void Draw(const DrawOp& op) {
    const Affine toLocal = op.toView.Inverse();
    const double scale = op.toView.Scale();
    const double px = (sx_ + sy_) / 2;
    // Edge widths are in view units: one pixel for a crisp edge, plus the softness converted from
    // layer units.
    const double aa = px + op.softness * scale;
    const bool smooth = op.softness > 0;
    // This margin is in layer units, hence the division of the two spare pixels by the scale. With
    // grow 2, stroke 4, softness 3, px 1 and scale 2 it is 2 + 2 + 3 + 1 = 8. A negative grow does
    // not reduce it.
    const double margin = std::max(0.0, op.grow) + op.strokeWidth / 2 + op.softness + 2 * px / scale;
    Box local = op.shape->Bounds().Grown(margin);
    local = {local.x0 + op.offset.x, local.y0 + op.offset.y, local.x1 + op.offset.x, local.y1 + op.offset.y};
    const Box area = MapBox(op.toView, local);
    // Limits are held to the picture, and the upper ones are exclusive; a layer wholly outside
    // leaves an empty loop.
    const int x0 = std::max(0, static_cast<int>(std::floor(area.x0 / sx_)));
    const int y0 = std::max(0, static_cast<int>(std::floor(area.y0 / sy_)));
    const int x1 = std::min(width_, static_cast<int>(std::ceil(area.x1 / sx_)) + 1);
    const int y1 = std::min(height_, static_cast<int>(std::ceil(area.y1 / sy_)) + 1);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        // The pixel's centre is taken back to layer coordinates. Subtracting the offset here moves
        // shape, paint, clip and cuts together.
        const Vec2 p = toLocal({(x + 0.5) * sx_, (y + 0.5) * sy_}) - op.offset;
        double keep = 1.0;
        if (op.clip) keep *= Ramp(op.clip->Distance(p) * scale, px, false);
        // Cuts multiply what is left, so the soft edges of overlapping cuts combine without going
        // below 0.
        for (const auto& cut : op.cuts) keep *= 1.0 - Ramp(cut->Distance(p) * scale, px, false);
        if (keep <= 0) continue;
        Pixel src;
        if (op.shape->IsMask()) {
          const double cov = op.shape->Coverage(p);
          if (cov <= 0) continue;
          // A fill is certain here, since text cannot be stroked and a layer without fill or
          // stroke is refused. Softness and grow do not alter the mask.
          src = Premultiplied(op.fill->At(p), cov);
        } else {
          // Times the scale, the distance is in view units like aa. Taking grow off moves the
          // outline outwards, for fill and stroke alike.
          const double d = op.shape->Distance(p) * scale - op.grow * scale;
          if (op.fill) {
            const double cov = Ramp(d, aa, smooth);
            if (cov > 0) src = Premultiplied(op.fill->At(p), cov);
          }
          if (op.stroke) {
            const double cov = Ramp(std::abs(d) - op.strokeWidth * scale / 2, aa, smooth);
            // The stroke is centred on the outline and laid over the fill before opacity is
            // applied. The two then fade as one, and the fill does not show more strongly through
            // a faded stroke.
            if (cov > 0) Composite(src, Premultiplied(op.stroke->At(p), cov), Blend::Normal);
          }
        }
        const double k = keep * op.opacity;
        if (src.a <= 0) continue;
        // Premultiplied values need the factor on all four channels.
        src = {src.r * k, src.g * k, src.b * k, src.a * k};
        Composite(pixels_[static_cast<std::size_t>(y) * width_ + x], src, op.blend);
      }
    }
  }

  Picture Finish(bool dither) const {
    // Thresholds for ordered dithering, giving offsets from -0.46875 to 0.46875 of one step. A
    // level of 100.25 rounds up to 101 at the four highest of the 16 places and to 100 elsewhere,
    // so the average is kept. Whole levels do not change, so clear stays clear and opaque stays
    // opaque.
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    Picture out;
    out.width = width_;
    out.height = height_;
    out.rgba.resize(pixels_.size() * 4);
    std::vector<bool> known(pixels_.size());
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
        const Pixel& p = pixels_[i];
        const double a = std::clamp(p.a, 0.0, 1.0);
        const double offset = dither ? (bayer[y & 3][x & 3] + 0.5) / 16.0 - 0.5 : 0.0;
        auto byte = [&](double v) {
          return static_cast<std::uint8_t>(std::clamp(std::floor(v * 255.0 + 0.5 + offset), 0.0, 255.0));
        };
        std::uint8_t* o = &out.rgba[i * 4];
        o[3] = byte(a);
        // A nonzero alpha byte means p.a is above 0, so the divisions back to straight colour are
        // valid.
        if (o[3] > 0) {
          o[0] = byte(p.r / p.a);
          o[1] = byte(p.g / p.a);
          o[2] = byte(p.b / p.a);
          known[i] = true;
        }
      }
    }
    Bleed(out, known);
    return out;
  }

 private:
  // Transparent pixels take the colour of their neighbours, so that filtering
  // at the edge of a shape does not pull in black.
  static void Bleed(Picture& out, std::vector<bool>& known) {
    const int w = out.width, h = out.height;
    // One pass spreads colour by one pixel, diagonals included, so four reach four pixels from the
    // visible edge.
    for (int pass = 0; pass < 4; ++pass) {
      std::vector<std::size_t> filled;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * w + x;
          if (known[i]) continue;
          int sum[3] = {0, 0, 0}, count = 0;
          for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
              const int nx = x + dx, ny = y + dy;
              if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
              const std::size_t j = static_cast<std::size_t>(ny) * w + nx;
              if (!known[j]) continue;
              for (int c = 0; c < 3; ++c) sum[c] += out.rgba[j * 4 + c];
              ++count;
            }
          }
          if (count == 0) continue;
          // Just the three colour bytes are written; alpha stays 0 and the pixel invisible.
          for (int c = 0; c < 3; ++c) out.rgba[i * 4 + c] = static_cast<std::uint8_t>(sum[c] / count);
          filled.push_back(i);
        }
      }
      if (filled.empty()) break;
      // Marked after the pass, not during it. Otherwise colours filled in a moment ago would feed
      // their neighbours, and the result would depend on the direction of the scan.
      for (std::size_t i : filled) known[i] = true;
    }
  }

  int width_, height_;
  double sx_, sy_;
  std::vector<Pixel> pixels_;
};

const std::vector<std::string_view> kSpriteKeys = {"sprite", "size", "view", "dither", "vars", "layers", "comment"};

}  // namespace

// Loads the recipe and checks its top-level fields, but reads no layers. Without a "sprite" field
// the file's stem is the name: "blue.json" gives "blue".
std::string SpriteRecipeName(const std::filesystem::path& recipe) {
  RecipeFiles files;
  const Field root = files.Load(recipe);
  root.AllowOnly(kSpriteKeys);
  return root.String("sprite", recipe.stem().string());
}

SpriteResult RenderSprite(const std::filesystem::path& recipe, const SpriteOptions& options) {
  RecipeFiles files;
  const Field root = files.Load(recipe);
  root.AllowOnly(kSpriteKeys);
  SpriteResult result;
  result.name = root.String("sprite", recipe.stem().string());
  const Field sizeField = root.Get("size");
  const std::vector<double> size = sizeField.Numbers(2);
  for (double s : size) {
    // Tested before the casts to int, which would drop a fraction without notice.
    if (s < 1 || s > 8192 || s != std::floor(s)) sizeField.Fail("sizes are whole numbers of pixels from 1 to 8192");
  }
  // Without a "view", one unit is one pixel of the recipe's size.
  Vec2 view = {size[0], size[1]};
  if (auto v = root.Find("view")) {
    view = ReadPoint(*v);
    if (view.x <= 0 || view.y <= 0) v->Fail("must be above 0");
  }
  int w = static_cast<int>(size[0]), h = static_cast<int>(size[1]);
  // Changes the number of pixels but not the view, so the same drawing comes out larger or
  // smaller. Different proportions stretch it.
  if (options.size) {
    if (options.size->first < 1 || options.size->first > 8192 || options.size->second < 1 ||
        options.size->second > 8192) {
      throw std::invalid_argument("a drawing size is a whole number of pixels from 1 to 8192");
    }
    std::tie(w, h) = *options.size;
  }
  // The mean of both axes: a view of 100 by 100 drawn at 200 by 200 gives 0.5. Text masks take
  // their resolution from it, so the final size must be known by now.
  Builder builder{files, options, (view.x / w + view.y / h) / 2, Box{0, 0, view.x, view.y}, {}};
  builder.ReadLayers(root.Get("layers"), Scope{}, 0);
  Surface surface(w, h, view);
  for (const DrawOp& op : builder.ops) surface.Draw(op);
  result.picture = surface.Finish(root.Bool("dither", false));
  // Taken after the layers are read, because used recipes join the list as they are loaded.
  result.used = files.Used();
  return result;
}

}  // namespace tarvix::assetgen
