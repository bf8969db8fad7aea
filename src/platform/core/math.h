// Small vector types of the engine layer. The plane of play is x/y; z only orders
// depth and takes part in no rule.
#pragma once

#include <cmath>

namespace tarvix::platform {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
};

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  // Component-wise product, as scales compose.
  constexpr Vec3 Scaled(Vec3 o) const { return {x * o.x, y * o.y, z * o.z}; }
  constexpr float SqrMagnitude() const { return x * x + y * y + z * z; }
  static constexpr Vec3 One() { return {1.0f, 1.0f, 1.0f}; }
};

// Two vectors are the same when their squared distance is below 1e-10.
constexpr bool ApproxEqual(Vec3 a, Vec3 b) { return (a - b).SqrMagnitude() < 1e-10f; }
constexpr bool operator==(Vec3 a, Vec3 b) { return ApproxEqual(a, b); }

// Nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -0.5 -> 0).
inline int RoundHalfEven(float v) { return static_cast<int>(std::nearbyint(v)); }

struct Rect {
  float xMin = 0.0f;
  float yMin = 0.0f;
  float xMax = 0.0f;
  float yMax = 0.0f;
  float Width() const { return xMax - xMin; }
  float Height() const { return yMax - yMin; }
  bool Contains(Vec2 p) const { return p.x >= xMin && p.x <= xMax && p.y >= yMin && p.y <= yMax; }
};

}  // namespace tarvix::platform
