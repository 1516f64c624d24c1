/*
 * Turns JSON object trees into descriptions and then into live game objects. ParseObject reads a
 * value into an ObjectDesc, collecting one setter per field and recording cross-object references
 * in the ParseScope. CheckRefs tests those references afterwards, because a field may name an
 * object that comes later in the file. Building takes two passes: BuildInto creates the objects
 * and components and fills the path map of the BuildContext, then ApplySettings runs the setters,
 * which look up their targets in that map. Running the setters before the tree is complete would
 * leave references to later objects null.
 */
#include "content/object_tree.h"

#include <algorithm>
#include <functional>

#include "engine/scene.h"

namespace content {

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. Numbers without a name here, such as 1 to 4, can still be given as plain integers.
const std::map<std::string, int>& LayerNames() {
  static const std::map<std::string, int> names = {
      {"Default", 0},  {"UI", 5},       {"Ground", 8},   {"Rider", 9},  {"Car", 10},
      {"CarHook", 11}, {"BotHook", 12}, {"Trigger", 13}, {"Loose", 14}, {"Effects", 15}};
  return names;
}

std::optional<int> ParseLayer(const Json& v, const std::string& path, const FileContext& ctx) {
  if (v.is_number_integer()) {
    // The range 0 to 31 is what lets ParseMask shift a 32-bit one by the result.
    if (auto n = ReadWhole(v, path, 0, 31, ctx)) return static_cast<int>(*n);
    return std::nullopt;
  }
  if (v.is_string()) {
    auto it = LayerNames().find(v.get<std::string>());
    if (it != LayerNames().end()) return it->second;
    std::vector<std::string> names;
    for (auto& [n, i] : LayerNames()) names.push_back(n);
    std::string hint = DidYouMean(v.get<std::string>(), names);
    ctx.Error(path, "unknown layer \"" + v.get<std::string>() + "\"" +
                        (hint.empty() ? "" : " (did you mean \"" + hint + "\"?)"));
    return std::nullopt;
  }
  ctx.Error(path, "expected a layer name or number, found " + TypeName(v));
  return std::nullopt;
}

// Combines the layers into one bit set: ["Ground", "Car"] gives bits 8 and 10, so 256 + 1024 =
// 1280. Repeated layers change nothing, an empty array gives 0, and one bad entry rejects the
// whole mask.
std::optional<std::uint32_t> ParseMask(const Json& v, const std::string& path,
                                       const FileContext& ctx) {
  if (!v.is_array()) {
    ctx.Error(path, "expected an array of layer names, found " + TypeName(v));
    return std::nullopt;
  }
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    auto layer = ParseLayer(v[i], JoinPath(path, i), ctx);
    if (!layer) return std::nullopt;
    mask |= 1u << *layer;
  }
  return mask;
}

std::optional<tween::Curve> ParseCurve(const Json& v, const std::string& path,
                                       const FileContext& ctx) {
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    if (s == "linear") return tween::Curve::Linear(0, 0, 1, 1);
    if (s == "easeInOut") return tween::Curve::EaseInOut(0, 0, 1, 1);
    ctx.Error(path, "unknown curve \"" + s + "\" (expected \"linear\", \"easeInOut\" or keys)");
    return std::nullopt;
  }
  // An empty array is refused here, so a curve built from keys has at least one.
  if (!v.is_array() || v.empty()) {
    ctx.Error(path,
              "expected a curve: \"linear\", \"easeInOut\" or keys [[time, value, inTangent, "
              "outTangent], ...]");
    return std::nullopt;
  }
  std::vector<tween::Key> keys;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const Json& k = v[i];
    if (!k.is_array() || (k.size() != 2 && k.size() != 4)) {
      ctx.Error(JoinPath(path, i),
                "expected a key [time, value] or [time, value, inTangent, outTangent]");
      return std::nullopt;
    }
    // A two-number key leaves both tangents at zero: [0.5, 2] becomes {0.5, 2, 0, 0}.
    float f[4] = {0, 0, 0, 0};
    for (std::size_t j = 0; j < k.size(); ++j) {
      auto n = ReadNumber(k[j], JoinPath(JoinPath(path, i), j), ctx);
      if (!n) return std::nullopt;
      f[j] = *n;
    }
    keys.push_back({f[0], f[1], f[2], f[3]});
  }
  return tween::Curve(keys);
}

// The pointer leads into the map itself. Later registrations don't move it, though registering the
// same name again replaces the entry it points to.
const ComponentRegistry::Entry* ComponentRegistry::Find(const std::string& name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> ComponentRegistry::names() const {
  std::vector<std::string> out;
  for (auto& [n, e] : entries_) out.push_back(n);
  return out;
}

// Problems are reported without throwing, and the desc comes back with whatever could be read, so
// a returned desc alone doesn't mean the input was valid. The scope must carry a context, and a
// library as soon as a "template" key appears.
ObjectDesc ParseObject(const Json& value, const std::string& path, ParseScope& scope,
                       const ComponentRegistry& registry) {
  ObjectDesc d;
  d.path = path;
  const FileContext& ctx = *scope.ctx;
  Reader r(value, path, ctx);
  if (!r.ok()) return d;
  // Depth is 0 at the root and grows by one per level of children, so level 64 is still accepted
  // and level 65 is refused. This bounds the recursion on hostile or broken nesting.
  if (scope.depth > 64) {
    ctx.Error(path, "objects nested too deeply");
    return d;
  }
  if (auto v = r.String("name")) d.name = *v;
  if (auto v = r.String("tag")) d.tag = *v;
  if (const Json* v = r.Get("layer"))
    if (auto l = ParseLayer(*v, r.PathOf("layer"), ctx)) d.layer = *l;
  if (auto v = r.Bool("active")) d.active = *v;
  if (auto v = r.Vector3("position")) d.position = *v;
  if (auto v = r.Vector3("rotation")) d.rotation = *v;
  if (const Json* v = r.Get("scale")) {
    // A single number scales all three axes alike: 2 becomes (2, 2, 2).
    if (v->is_number()) {
      if (auto s = ReadNumber(*v, r.PathOf("scale"), ctx)) d.scale = engine::Vec3(*s);
    } else if (auto s = ReadVec3(*v, r.PathOf("scale"), ctx)) {
      d.scale = *s;
    }
  }
  if (auto v = r.String("template")) {
    if (!scope.library->HasTemplate(*v)) {
      r.Error("template", scope.library->UnknownTemplateMessage(*v));
    } else {
      d.templateName = *v;
    }
  }
  if (const Json* list = r.ArrayOf("components")) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      std::string cpath = JoinPath(r.PathOf("components"), i);
      Reader cr((*list)[i], cpath, ctx);
      // A component that can't be identified is dropped and the loop goes on, so one pass reports
      // problems in the others too.
      if (!cr.ok()) continue;
      auto type = cr.String("type", true);
      if (!type) continue;
      const ComponentRegistry::Entry* entry = registry.Find(*type);
      if (!entry) {
        std::string hint = DidYouMean(*type, registry.names());
        ctx.Error(JoinPath(cpath, "type"),
                  "unknown component type \"" + *type + "\"" +
                      (hint.empty() ? "" : " (did you mean \"" + hint + "\"?)"));
        continue;
      }
      ComponentDesc cd;
      cd.type = *type;
      // The registered parser fills in both the add function and the field setters. The "enabled"
      // setter is appended after them, so it runs once the component's fields have their values.
      entry->parse(cr, scope, cd);
      if (auto on = cr.Bool("enabled"))
        cd.setters.push_back(
            [on = *on](engine::Component& c, const BuildContext&) { c.SetEnabled(on); });
      cr.Finish();
      d.components.push_back(std::move(cd));
    }
  }
  if (const Json* list = r.ArrayOf("children")) {
    ++scope.depth;
    for (std::size_t i = 0; i < list->size(); ++i)
      d.children.push_back(
          ParseObject((*list)[i], JoinPath(r.PathOf("children"), i), scope, registry));
    --scope.depth;
  }
  r.Finish();
  return d;
}

namespace {
// Every object of a tree by its path, included templates expanded.
void IndexTree(const ObjectDesc& d, const std::string& path, const Library& lib,
               std::map<std::string, std::vector<const ObjectDesc*>>& out, int depth) {
  // Both children and included templates add to the depth, so a template that includes itself
  // can't recurse forever here.
  if (depth > 16) return;
  auto& slot = out[path];
  slot.push_back(&d);
  if (!d.templateName.empty())
    if (const ObjectDesc* inc = lib.FindDesc(d.templateName)) {
      // The template is indexed with its own root as "", then each path is moved under the
      // including object: "Wheel" inside a template placed at "Car/Body" becomes "Car/Body/Wheel".
      // The template's root lands on "Car/Body" itself, so its components count as that object's.
      std::map<std::string, std::vector<const ObjectDesc*>> inner;
      IndexTree(*inc, "", lib, inner, depth + 1);
      for (auto& [p, list] : inner) {
        std::string full = p.empty() ? path : (path.empty() ? p : path + "/" + p);
        auto& s = out[full];
        s.insert(s.end(), list.begin(), list.end());
      }
    }
  for (const ObjectDesc& c : d.children)
    IndexTree(c, path.empty() ? c.name : path + "/" + c.name, lib, out, depth + 1);
}
}  // namespace

// With virtualRoot the root is only a container: its children are indexed under their own names
// and no entry "" exists. Otherwise "" names the root.
void CheckRefs(const ObjectDesc& root, ParseScope& scope, const ComponentRegistry& registry,
               bool virtualRoot) {
  std::map<std::string, std::vector<const ObjectDesc*>> index;
  if (virtualRoot) {
    for (const ObjectDesc& c : root.children) IndexTree(c, c.name, *scope.library, index, 0);
  } else {
    IndexTree(root, "", *scope.library, index, 0);
  }
  for (const PendingRef& ref : scope.refs) {
    auto it = index.find(ref.target);
    if (it == index.end()) {
      std::vector<std::string> paths;
      for (auto& [p, l] : index) paths.push_back(p);
      std::string hint = DidYouMean(ref.target, paths);
      scope.ctx->Error(ref.jsonPath, "no object at path \"" + ref.target + "\"" +
                                         (hint.empty() ? "" : " (did you mean \"" + hint + "\"?)"));
      continue;
    }
    if (ref.needsType.empty()) continue;
    bool found = false;
    for (const ObjectDesc* d : it->second)
      for (const ComponentDesc& c : d->components)
        if (const auto* e = registry.Find(c.type))
          found |= std::find(e->isA.begin(), e->isA.end(), ref.needsType) != e->isA.end();
    if (!found)
      scope.ctx->Error(ref.jsonPath, "the object at \"" + ref.target + "\" has no " +
                                         ref.needsType + " component");
  }
}

void BuildInto(const ObjectDesc& desc, engine::GameObject& target, BuildContext& ctx,
               const std::string& path) {
  ctx.byPath[path] = &target;
  // Validation refuses templates that include themselves; the depth cap keeps a build finite
  // even so.
  if (!desc.templateName.empty() && ctx.depth < 32)
    if (const ObjectDesc* inc = ctx.library->FindDesc(desc.templateName)) {
      // The template gets its own context so that its references resolve from its own root. Its
      // settings are applied before this object's components and children are added, because
      // ApplySettings finds its items by counting back from the end.
      BuildContext inner;
      inner.library = ctx.library;
      inner.depth = ctx.depth + 1;
      BuildInto(*inc, target, inner, "");
      ApplySettings(*inc, target, inner);
      // The template's paths are then published under this object's path. Its "" entry is skipped,
      // since the target is already recorded above.
      for (auto& [p, g] : inner.byPath)
        if (!p.empty()) ctx.byPath[path.empty() ? p : path + "/" + p] = g;
    }
  if (!desc.name.empty()) target.SetName(desc.name);
  // Tag and layer override the template's only when they differ from the defaults, so writing
  // "Untagged" or 0 has the same effect as omitting the key. The pose below has no such test: it
  // replaces the template root's pose even when left at its defaults.
  if (desc.tag != "Untagged" || desc.templateName.empty()) target.tag = desc.tag;
  if (desc.layer != 0 || desc.templateName.empty()) target.layer = desc.layer;
  engine::Transform& t = target.transform();
  t.SetLocalPosition(desc.position);
  t.SetLocalRotation(engine::Euler(desc.rotation));
  t.SetLocalScale(desc.scale);
  for (const ComponentDesc& c : desc.components) c.add(target);
  for (const ObjectDesc& child : desc.children) {
    engine::GameObject& g = target.scene().CreateObject(child.name, &target.transform());
    BuildInto(child, g, ctx, path.empty() ? child.name : path + "/" + child.name);
  }
  // This only switches off: an object whose included template is inactive stays inactive even with
  // "active" true.
  if (!desc.active) target.SetActive(false);
}

void ApplySettings(const ObjectDesc& desc, engine::GameObject& target, const BuildContext& ctx) {
  // Components of an included template come first on the object, then this object's own.
  const auto& comps = target.components();
  // With two components from a template and one of its own, the object has three and first is 2,
  // so the setters reach the right one. The template's components were already set in BuildInto,
  // and this walk doesn't visit them again.
  std::size_t first =
      comps.size() >= desc.components.size() ? comps.size() - desc.components.size() : 0;
  // Children added by this desc are the last ones on the transform.
  std::size_t kidsFirst = target.transform().children().size() >= desc.children.size()
                              ? target.transform().children().size() - desc.children.size()
                              : 0;
  for (std::size_t i = 0; i < desc.components.size() && first + i < comps.size(); ++i)
    for (const Setter& s : desc.components[i].setters) s(*comps[first + i], ctx);
  for (std::size_t i = 0; i < desc.children.size(); ++i) {
    auto& kids = target.transform().children();
    if (kidsFirst + i < kids.size())
      ApplySettings(desc.children[i], kids[kidsFirst + i]->gameObject(), ctx);
  }
}

}  // namespace content
