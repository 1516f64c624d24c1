#pragma once
// Trigonometry that gives the same bits on every platform. The C libraries of the desktop and of
// WebAssembly round sin, atan2 and friends differently in the last place, which is enough to part
// two races after a few hundred frames. These are computed in double from + - * / and sqrt only
// (each exactly rounded by IEEE 754), so they agree wherever doubles do; the float versions are
// within one unit in the last place of the true value. Game code calls these, never <cmath>'s.
namespace engine::pmath {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDegToRad = kPi / 180.f;
inline constexpr float kRadToDeg = 180.f / kPi;

// Radians in, any finite argument (huge ones are reduced exactly); NaN for NaN and infinities.
float Sin(float x);
float Cos(float x);
float Tan(float x);
void SinCos(float x, float& sine, float& cosine);

// NaN outside [-1, 1].
float Asin(float x);
float Acos(float x);
float Atan(float x);
// The angle of (x, y) in [-pi, pi], with C's conventions for zeros and infinities.
float Atan2(float y, float x);

double Asin(double x);
double Acos(double x);
double Atan(double x);
double Atan2(double y, double x);

}  // namespace engine::pmath
