#pragma once
// The order in which the game's component types run in each frame's walks (Start, Update,
// LateUpdate), lower first; types not listed run at 0 in creation order (the scene's own objects,
// then the level and its cars, then the bots spawned at the start). The frame reads: the
// player's rider, each bot, the camera rig, the progress bar, the name tags; and late: the
// riders' aims, the tow lines, the late follow.
namespace game::order {

inline constexpr int kPlayer = -20;      // PlayerController: steers and moves first
inline constexpr int kBots = 0;          // AI, with the cars' followers in creation order
inline constexpr int kTowLines = 5;      // Hook: draws its line after every rider's aim turned
inline constexpr int kCameraRig = 10;    // CameraController: on the rider where it is now
inline constexpr int kProgressBar = 20;  // Progress: eases toward this frame's progress
inline constexpr int kNameTags = 30;     // BotNameDisplay: faces the camera
inline constexpr int kLateFollow = 40;   // CameraFollow: last of the late updates

}  // namespace game::order
