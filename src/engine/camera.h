#pragma once
#include "engine/component.h"

namespace engine {

// A perspective camera looking along its object's forward (+z), +x on the screen's right.
class Camera : public Component {
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClip = 0.3f;
  float farClip = 2000;

  void OnCreate() override;
  ~Camera() override;

  // Pixel x and y (origin bottom-left) and depth along the view axis of a world point.
  Vec3 WorldToScreen(Vec3 world, int screenWidth, int screenHeight) const;
};

}  // namespace engine
