/*
 * Copies a level's optional looks block over the values already in a Looks, key by key, so a
 * missing or rejected key leaves its own field alone and the others are still read.
 */
#include "game/data/level_looks_reader.h"

namespace game {

namespace {

using content::Json;

// A colour of three numbers 0 to 1: looks have no transparency.
std::optional<engine::Vec3> Rgb(content::Reader& r, const char* key) {
  const Json* v = r.Get(key);
  if (!v) return std::nullopt;
  // Refused before the general colour reader sees it: the Vec3 conversion below would drop a
  // fourth number silently.
  if (v->is_array() && v->size() == 4) {
    r.Error(key, "expected a colour [r, g, b] of numbers 0 to 1 (looks take no alpha)");
    return std::nullopt;
  }
  auto c = content::ReadColour(*v, r.PathOf(key), r.context());
  if (!c) return std::nullopt;
  return engine::Vec3(*c);
}

}  // namespace

void ReadLooks(content::Reader& level, Looks& out) {
  const Json* v = level.ObjectOf("looks");
  if (!v) return;
  content::Reader r(*v, level.PathOf("looks"), level.context());
  if (!r.ok()) return;
  if (auto c = Rgb(r, "skyTop")) out.skyTop = *c;
  if (auto c = Rgb(r, "skyHorizon")) out.skyHorizon = *c;
  if (auto c = Rgb(r, "sea")) out.sea = *c;
  if (auto c = Rgb(r, "road")) out.road = *c;
  if (auto c = Rgb(r, "sunColor")) out.sunColor = *c;
  if (auto c = Rgb(r, "skyLight")) out.skyLight = *c;
  if (auto h = r.Float("sunHeight", Looks::kMinSunHeight, Looks::kMaxSunHeight)) out.sunHeight = *h;
  // A bearing of 90 puts the sun towards +x; at a sunHeight of 90 the bearing makes no difference.
  if (auto b = r.Float("sunBearing", -180, 180)) out.sunBearing = *b;
  r.Finish();
}

}  // namespace game
