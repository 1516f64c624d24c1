#pragma once
// The object-tree format shared by templates and the main scene: objects with a name, tag,
// layer, pose, components (with their fields) and children. Parsing checks everything; building
// makes the objects, sets every field, then runs the creation callbacks.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "content/reader.h"
#include "engine/game_object.h"
#include "engine/pool.h"
#include "engine/renderer.h"
#include "engine/template.h"
#include "tween/curve.h"

namespace content {

class Library;
struct ObjectDesc;

// While one tree is built: its objects by path ("" is the root; "Aim/Hook" a descendant).
struct BuildContext {
  // Spawning mid-race (a spark) builds one of these: its nodes come from the pool.
  std::map<std::string, engine::GameObject*, std::less<>,
           engine::PoolAllocator<std::pair<const std::string, engine::GameObject*>>>
      byPath;
  const Library* library = nullptr;
  int depth = 0;  // included templates within templates
  engine::GameObject* Find(const std::string& path) const {
    auto it = byPath.find(path);
    return it == byPath.end() ? nullptr : it->second;
  }
};

using Setter = std::function<void(engine::Component&, const BuildContext&)>;

struct ComponentDesc {
  std::string type;
  std::function<engine::Component&(engine::GameObject&)> add;
  std::vector<Setter> setters;
};

struct ObjectDesc {
  std::string name;
  std::string tag = "Untagged";
  int layer = 0;
  bool active = true;
  engine::Vec3 position{0};
  engine::Vec3 rotation{0};  // Euler degrees
  engine::Vec3 scale{1};
  std::vector<ComponentDesc> components;
  std::vector<ObjectDesc> children;
  std::string templateName;  // "template": another template's tree built here as this object
  std::string path;          // where it stands in its file (JSON pointer)
};

// A reference from a field to an object of the tree, checked once the whole tree is parsed.
struct PendingRef {
  std::string jsonPath;
  std::string target;     // path in the tree
  std::string needsType;  // registered component type name, or "" for any object
};

// What a component parser can reach while it reads one tree.
struct ParseScope {
  const FileContext* ctx = nullptr;
  const Library* library = nullptr;
  // A level parser may leave its costly checks for later when this is set, handing them back in
  // `laterCheck` (it reports to the context it is given and says whether the level passed).
  bool deferChecks = false;
  std::function<bool(const FileContext&)> laterCheck;
  std::vector<PendingRef> refs;
  int depth = 0;
};

// Named layers; a layer may also be given as a number 0-31.
const std::map<std::string, int>& LayerNames();
std::optional<int> ParseLayer(const Json& v, const std::string& path, const FileContext& ctx);
std::optional<std::uint32_t> ParseMask(const Json& v, const std::string& path,
                                       const FileContext& ctx);
std::optional<tween::Curve> ParseCurve(const Json& v, const std::string& path,
                                       const FileContext& ctx);

template <class T>
class Fields;

class ComponentRegistry {
 public:
  struct Entry {
    std::string name;
    std::vector<std::string> isA;  // its own name and the names of its bases
    std::function<void(Reader&, ParseScope&, ComponentDesc&)> parse;
  };
  template <class T>
  void Register(std::string name, std::vector<std::string> bases,
                std::function<void(Fields<T>&)> fields);
  const Entry* Find(const std::string& name) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, Entry> entries_;
};

// Parses an object (and its subtree). Problems go to the scope's context.
ObjectDesc ParseObject(const Json& value, const std::string& path, ParseScope& scope,
                       const ComponentRegistry& registry);
// Checks the references recorded while parsing the tree rooted at `root`.
void CheckRefs(const ObjectDesc& root, ParseScope& scope, const ComponentRegistry& registry,
               bool virtualRoot);

// Builds `desc` into `target` (already created): its own settings, components, children. The
// caller holds a creation batch open so that creation callbacks run after everything is set.
void BuildInto(const ObjectDesc& desc, engine::GameObject& target, BuildContext& ctx,
               const std::string& path);
// Applies the components' settings; run once the whole tree exists.
void ApplySettings(const ObjectDesc& desc, engine::GameObject& target, const BuildContext& ctx);

// --- Field readers for one component type ---------------------------------------------------
template <class T>
class Fields {
 public:
  Fields(Reader& r, ParseScope& s, ComponentDesc& d) : reader(r), scope(s), desc_(d) {}

  Reader& reader;
  ParseScope& scope;

  void Set(std::function<void(T&, const BuildContext&)> fn) {
    desc_.setters.push_back([fn = std::move(fn)](engine::Component& c, const BuildContext& ctx) {
      fn(static_cast<T&>(c), ctx);
    });
  }
  void Float(const char* key, float T::*m, float min = Reader::kInf * -1,
             float max = Reader::kInf) {
    if (auto v = reader.Float(key, min, max))
      Set([m, x = *v](T& c, const BuildContext&) { c.*m = x; });
  }
  void Int(const char* key, int T::*m, int min = std::numeric_limits<int>::min(),
           int max = std::numeric_limits<int>::max()) {
    if (auto v = reader.Int(key, min, max))
      Set([m, x = *v](T& c, const BuildContext&) { c.*m = x; });
  }
  void Bool(const char* key, bool T::*m) {
    if (auto v = reader.Bool(key)) Set([m, x = *v](T& c, const BuildContext&) { c.*m = x; });
  }
  void String(const char* key, std::string T::*m) {
    if (auto v = reader.String(key)) Set([m, x = *v](T& c, const BuildContext&) { c.*m = x; });
  }
  void Pair(const char* key, engine::Vec2 T::*m, float min = -Reader::kInf,
            float max = Reader::kInf, bool ordered = true) {
    if (auto v = reader.Pair(key, min, max, ordered))
      Set([m, x = *v](T& c, const BuildContext&) { c.*m = x; });
  }
  void Vector3(const char* key, engine::Vec3 T::*m) {
    if (auto v = reader.Vector3(key)) Set([m, x = *v](T& c, const BuildContext&) { c.*m = x; });
  }
  void Colour(const char* key, engine::Vec4 T::*m) {
    if (auto v = reader.Colour(key)) Set([m, x = *v](T& c, const BuildContext&) { c.*m = x; });
  }
  void Mask(const char* key, std::uint32_t T::*m) {
    if (const Json* v = reader.Get(key))
      if (auto x = ParseMask(*v, reader.PathOf(key), reader.context()))
        Set([m, x = *x](T& c, const BuildContext&) { c.*m = x; });
  }
  void Curve(const char* key, std::shared_ptr<const tween::Curve> T::*m) {
    if (const Json* v = reader.Get(key))
      if (auto x = ParseCurve(*v, reader.PathOf(key), reader.context())) {
        auto curve = std::make_shared<const tween::Curve>(*x);
        Set([m, curve](T& c, const BuildContext&) { c.*m = curve; });
      }
  }
  // A reference to an object of the tree (typeName "") or to a component on it.
  template <class R, class C>
  void Ref(const char* key, engine::Ref<R> C::*m, const char* typeName) {
    auto path = reader.String(key);
    if (!path) return;
    scope.refs.push_back({reader.PathOf(key), *path, typeName});
    Set([m, p = *path](T& c, const BuildContext& ctx) {
      c.*m = engine::Ref<R>(Resolve<R>(ctx, p));
    });
  }
  template <class R, class C>
  void RefList(const char* key, std::vector<engine::Ref<R>> C::*m, const char* typeName) {
    auto paths = reader.Strings(key);
    if (!paths) return;
    for (std::size_t i = 0; i < paths->size(); ++i)
      scope.refs.push_back({JoinPath(reader.PathOf(key), i), (*paths)[i], typeName});
    Set([m, ps = *paths](T& c, const BuildContext& ctx) {
      (c.*m).clear();
      for (const auto& p : ps) (c.*m).emplace_back(Resolve<R>(ctx, p));
    });
  }
  void Template(const char* key, engine::TemplateRef T::*m);
  void Templates(const char* key, std::vector<engine::TemplateRef> T::*m, bool nonEmpty);
  void Material(const char* key, engine::MaterialRef T::*m);
  void Materials(const char* key, std::vector<engine::MaterialRef> T::*m, bool nonEmpty);
  void Texture(const char* key, engine::TextureRef T::*m);
  void Textures(const char* key, std::vector<engine::TextureRef> T::*m);

  template <class R>
  static R* Resolve(const BuildContext& ctx, const std::string& path) {
    engine::GameObject* g = ctx.Find(path);
    if (!g) return nullptr;
    if constexpr (std::is_same_v<R, engine::GameObject>) {
      return g;
    } else {
      return g->GetComponent<R>();
    }
  }

 private:
  ComponentDesc& desc_;
};

template <class T>
void ComponentRegistry::Register(std::string name, std::vector<std::string> bases,
                                 std::function<void(Fields<T>&)> fields) {
  Entry e;
  e.name = name;
  e.isA = std::move(bases);
  e.isA.insert(e.isA.begin(), name);
  e.parse = [fields = std::move(fields)](Reader& r, ParseScope& s, ComponentDesc& d) {
    d.add = [](engine::GameObject& g) -> engine::Component& { return g.AddComponent<T>(); };
    Fields<T> f(r, s, d);
    if (fields) fields(f);
  };
  entries_[name] = std::move(e);
}

}  // namespace content

#include "content/library.h"

namespace content {

template <class T>
void Fields<T>::Template(const char* key, engine::TemplateRef T::*m) {
  auto name = reader.String(key);
  if (!name) return;
  if (!scope.library->HasTemplate(*name)) {
    reader.Error(key, scope.library->UnknownTemplateMessage(*name));
    return;
  }
  const Library* lib = scope.library;
  Set([m, n = *name, lib](T& c, const BuildContext&) { c.*m = lib->FindTemplate(n); });
}

template <class T>
void Fields<T>::Templates(const char* key, std::vector<engine::TemplateRef> T::*m, bool nonEmpty) {
  auto names = reader.Strings(key, nonEmpty);
  if (!names) return;
  for (std::size_t i = 0; i < names->size(); ++i)
    if (!scope.library->HasTemplate((*names)[i])) {
      reader.context().Error(JoinPath(reader.PathOf(key), i),
                             scope.library->UnknownTemplateMessage((*names)[i]));
      return;
    }
  const Library* lib = scope.library;
  Set([m, ns = *names, lib](T& c, const BuildContext&) {
    (c.*m).clear();
    for (const auto& n : ns) (c.*m).push_back(lib->FindTemplate(n));
  });
}

template <class T>
void Fields<T>::Material(const char* key, engine::MaterialRef T::*m) {
  auto name = reader.String(key);
  if (!name) return;
  engine::MaterialRef mat = scope.library->FindMaterial(*name);
  if (!mat) {
    reader.Error(key, scope.library->UnknownMaterialMessage(*name));
    return;
  }
  Set([m, mat](T& c, const BuildContext&) { c.*m = mat; });
}

template <class T>
void Fields<T>::Materials(const char* key, std::vector<engine::MaterialRef> T::*m, bool nonEmpty) {
  auto names = reader.Strings(key, nonEmpty);
  if (!names) return;
  std::vector<engine::MaterialRef> mats;
  for (std::size_t i = 0; i < names->size(); ++i) {
    engine::MaterialRef mat = scope.library->FindMaterial((*names)[i]);
    if (!mat) {
      reader.context().Error(JoinPath(reader.PathOf(key), i),
                             scope.library->UnknownMaterialMessage((*names)[i]));
      return;
    }
    mats.push_back(mat);
  }
  Set([m, mats](T& c, const BuildContext&) { c.*m = mats; });
}

template <class T>
void Fields<T>::Texture(const char* key, engine::TextureRef T::*m) {
  if (auto name = reader.String(key)) {
    engine::TextureRef t = scope.library->TextureNamed(*name);
    Set([m, t](T& c, const BuildContext&) { c.*m = t; });
  }
}

template <class T>
void Fields<T>::Textures(const char* key, std::vector<engine::TextureRef> T::*m) {
  if (auto names = reader.Strings(key)) {
    std::vector<engine::TextureRef> ts;
    for (const auto& n : *names) ts.push_back(scope.library->TextureNamed(n));
    Set([m, ts](T& c, const BuildContext&) { c.*m = ts; });
  }
}

}  // namespace content
