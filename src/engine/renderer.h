#pragma once
// The renderer and material model. Materials are shared between renderers; reading a renderer's
// material gives that renderer its own copy first (the car selection look relies on it).
#include <map>
#include <memory>
#include <string>

#include "engine/component.h"

namespace engine {

struct Texture {
  std::string name;
};
using TextureRef = std::shared_ptr<const Texture>;

struct Material {
  std::string name;
  Vec4 color{1, 1, 1, 1};
  std::map<std::string, TextureRef> textures;  // by slot, e.g. "_BaseMap"
  void SetTexture(const std::string& slot, TextureRef t) { textures[slot] = std::move(t); }
  TextureRef GetTexture(const std::string& slot) const {
    auto it = textures.find(slot);
    return it == textures.end() ? nullptr : it->second;
  }
};
using MaterialRef = std::shared_ptr<Material>;

// What the front end draws for an object: a mesh by name, sized, in a material.
class Renderer : public Component {
 public:
  std::string mesh = "box";  // "box", "sphere", "capsule", "road", a model name...
  Vec3 size{1, 1, 1};
  Vec3 offset{0};

  const MaterialRef& sharedMaterial() const { return material_; }
  void SetSharedMaterial(MaterialRef m) {
    material_ = std::move(m);
    owned_ = false;
  }
  // This renderer's own material, copied from the shared one on first read.
  MaterialRef material() {
    if (!owned_) {
      material_ = std::make_shared<Material>(material_ ? *material_ : Material{});
      owned_ = true;
    }
    return material_;
  }
  void SetMaterial(MaterialRef m) { SetSharedMaterial(std::move(m)); }

 private:
  MaterialRef material_;
  bool owned_ = false;
};

}  // namespace engine
