#include "content/library.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "content/object_tree.h"
#include "engine/runtime.h"

namespace content {

namespace fs = std::filesystem;

Library::Library(const ComponentRegistry& registry, LevelParser levelParser, Actions actions)
    : registry_(registry), levelParser_(std::move(levelParser)), actions_(std::move(actions)) {}

Library::~Library() = default;

engine::TemplateRef Library::FindTemplate(const std::string& name) const {
  auto it = templates_.find(name);
  return it == templates_.end() ? nullptr : it->second;
}

std::string Library::UnknownTemplateMessage(const std::string& name) const {
  std::vector<std::string> names(knownTemplates_.begin(), knownTemplates_.end());
  std::string hint = DidYouMean(name, names);
  return "no template named \"" + name + "\"" + (hint.empty() ? "" : " (did you mean \"" + hint + "\"?)");
}

engine::MaterialRef Library::FindMaterial(const std::string& name) const {
  auto it = materials_.find(name);
  return it == materials_.end() ? nullptr : it->second;
}

std::string Library::UnknownMaterialMessage(const std::string& name) const {
  std::vector<std::string> names;
  for (auto& [n, m] : materials_) names.push_back(n);
  std::string hint = DidYouMean(name, names);
  return "no material named \"" + name + "\" in materials.json" +
         (hint.empty() ? "" : " (did you mean \"" + hint + "\"?)");
}

engine::TextureRef Library::TextureNamed(const std::string& name) const {
  auto& t = textures_[name];
  if (!t) t = std::make_shared<engine::Texture>(engine::Texture{name});
  return t;
}

const ObjectDesc* Library::FindDesc(const std::string& name) const {
  auto it = descs_.find(name);
  return it == descs_.end() ? nullptr : it->second.get();
}

bool Library::ReadJson(const fs::path& file, Json& out, Problems& problems) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    problems.Add(file.string(), "", "cannot be read");
    return false;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  try {
    out = Json::parse(buf.str());
  } catch (const Json::parse_error& e) {
    problems.Add(file.string(), "", std::string("is not valid JSON: ") + e.what());
    return false;
  }
  return true;
}

namespace {
std::vector<fs::path> JsonFilesIn(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return out;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file() && e.path().extension() == ".json") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}
}  // namespace

void Library::LoadAssets(const fs::path& dir, Problems& problems) {
  Json doc;
  fs::path materials = dir / "materials.json";
  if (fs::exists(materials) && ReadJson(materials, doc, problems)) {
    FileContext ctx{materials.string(), &problems};
    ParseMaterials(doc, ctx);
  }
  auto templateFiles = JsonFilesIn(dir / "templates");
  auto levelFiles = JsonFilesIn(dir / "levels");
  // Every name is known before any file is read, so files may refer to each other freely.
  for (const auto& f : templateFiles) knownTemplates_.insert(f.stem().string());
  for (const auto& f : levelFiles) {
    if (knownTemplates_.count(f.stem().string()))
      problems.Add(f.string(), "", "a template of the same name exists; names must be unique");
    knownTemplates_.insert(f.stem().string());
  }
  for (const auto& f : templateFiles)
    if (ReadJson(f, doc, problems)) {
      FileContext ctx{f.string(), &problems};
      ParseTemplate(doc, f.stem().string(), ctx);
    }
  for (const auto& f : levelFiles)
    if (ReadJson(f, doc, problems)) {
      FileContext ctx{f.string(), &problems};
      ParseLevel(doc, f.stem().string(), ctx);
    }
  fs::path scene = dir / "scene.json";
  if (fs::exists(scene) && ReadJson(scene, doc, problems)) {
    FileContext ctx{scene.string(), &problems};
    ParseScene(doc, ctx);
  }
}

engine::TemplateRef Library::LoadLevelFile(const fs::path& file, Problems& problems) {
  Json doc;
  if (!ReadJson(file, doc, problems)) return nullptr;
  std::string name = file.stem().string();
  FileContext ctx{file.string(), &problems};
  std::size_t before = problems.size();
  knownTemplates_.insert(name);
  ParseLevel(doc, name, ctx);
  return problems.size() == before ? FindTemplate(name) : nullptr;
}

Library::Kind Library::KindOf(const fs::path& file, const Json& doc) const {
  if (file.filename() == "materials.json") return Kind::Materials;
  if (doc.is_object() && doc.contains("objects")) return Kind::Scene;
  if (doc.is_object() && doc.contains("road")) return Kind::Level;
  if (file.parent_path().filename() == "levels") return Kind::Level;
  return Kind::Template;
}

void Library::ValidateFile(const fs::path& file, Problems& problems) {
  Json doc;
  if (!ReadJson(file, doc, problems)) return;
  FileContext ctx{file.string(), &problems};
  std::string name = file.stem().string();
  switch (KindOf(file, doc)) {
    case Kind::Materials: {
      // Parse into a scratch map so the loaded materials stay as they are.
      auto saved = materials_;
      materials_.clear();
      ParseMaterials(doc, ctx);
      materials_ = saved;
      break;
    }
    case Kind::Template:
      knownTemplates_.insert(name);
      ParseTemplate(doc, name, ctx);
      break;
    case Kind::Level:
      knownTemplates_.insert(name);
      ParseLevel(doc, name, ctx);
      break;
    case Kind::Scene: ParseScene(doc, ctx); break;
  }
}

void Library::ParseMaterials(const Json& doc, const FileContext& ctx) {
  if (!doc.is_object()) {
    ctx.Error("", "expected an object of materials by name, found " + TypeName(doc));
    return;
  }
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    Reader r(*it, JoinPath("", it.key()), ctx);
    if (!r.ok()) continue;
    auto m = std::make_shared<engine::Material>();
    m->name = it.key();
    if (auto c = r.Colour("color")) m->color = *c;
    if (const Json* tex = r.ObjectOf("textures")) {
      for (auto t = tex->begin(); t != tex->end(); ++t) {
        if (!t->is_string()) {
          ctx.Error(JoinPath(r.PathOf("textures"), t.key()), "expected a texture name (a string)");
          continue;
        }
        m->SetTexture(t.key(), TextureNamed(t->get<std::string>()));
      }
    }
    r.Finish();
    materials_[it.key()] = m;
  }
}

void Library::ParseTemplate(const Json& doc, const std::string& name, const FileContext& ctx) {
  ParseScope scope;
  scope.ctx = &ctx;
  scope.library = this;
  auto desc = std::make_shared<ObjectDesc>(ParseObject(doc, "", scope, registry_));
  desc->name = name;
  CheckRefs(*desc, scope, registry_, false);
  descs_[name] = desc;
  auto t = std::make_shared<engine::Template>();
  t->name = name;
  t->position = desc->position;
  t->rotation = engine::Euler(desc->rotation);
  const Library* lib = this;
  t->build = [desc, lib](engine::GameObject& root) {
    BuildContext bc;
    bc.library = lib;
    BuildInto(*desc, root, bc, "");
    ApplySettings(*desc, root, bc);
  };
  templates_[name] = t;
}

void Library::ParseLevel(const Json& doc, const std::string& name, const FileContext& ctx) {
  ParseScope scope;
  scope.ctx = &ctx;
  scope.library = this;
  if (!levelParser_) return;
  engine::TemplateRef t = levelParser_(doc, name, scope);
  if (!t) return;
  templates_[name] = t;
  if (std::find(levelNames_.begin(), levelNames_.end(), name) == levelNames_.end())
    levelNames_.push_back(name);
}

void Library::ParseScene(const Json& doc, const FileContext& ctx) {
  ParseScope scope;
  scope.ctx = &ctx;
  scope.library = this;
  Reader r(doc, "", ctx);
  auto objects = std::make_shared<std::vector<ObjectDesc>>();
  if (const Json* list = r.ArrayOf("objects", true)) {
    for (std::size_t i = 0; i < list->size(); ++i)
      objects->push_back(ParseObject((*list)[i], JoinPath("/objects", i), scope, registry_));
  }
  r.Finish();
  ObjectDesc root;
  root.children = *objects;
  CheckRefs(root, scope, registry_, true);
  scene_ = objects;
}

void Library::BuildScene(engine::Scene& scene,
                         const std::function<void(engine::Scene&)>& configure) const {
  if (!scene_) return;
  BuildContext bc;
  bc.library = this;
  scene.BeginCreationBatch();
  std::vector<engine::GameObject*> made;
  for (const ObjectDesc& d : *scene_) {
    engine::GameObject& g = scene.CreateObject(d.name);
    BuildInto(d, g, bc, d.name);
    made.push_back(&g);
  }
  for (std::size_t i = 0; i < scene_->size(); ++i) ApplySettings((*scene_)[i], *made[i], bc);
  if (configure) configure(scene);
  scene.EndCreationBatch();
}

void Library::Install(engine::Runtime& runtime) const {
  for (auto& [name, t] : templates_) runtime.AddTemplate(t);
}

}  // namespace content
