/*
 * Reads materials, templates, levels and a scene from JSON and keeps them by name, ready to be
 * built into game objects. LoadAssets registers the names of all template and level files before
 * it parses any of them, and what is wrong in a document goes into the caller's Problems list
 * while the remaining files are still read. Templates and levels end up in the same map, so their
 * names must not clash. Parsing a template or the scene only stores descriptions; objects are made
 * later, by a template's build function or by BuildScene. Single documents can also be loaded or
 * validated against what is already known.
 */
#include "content/library.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "content/object_tree.h"
#include "engine/file_services.h"
#include "engine/runtime.h"

namespace content {

namespace fs = std::filesystem;

Library::Library(const ComponentRegistry& registry, LevelParser levelParser, Actions actions)
    : registry_(registry), levelParser_(std::move(levelParser)), actions_(std::move(actions)) {
}

Library::~Library() = default;

engine::TemplateRef Library::FindTemplate(const std::string& name) const {
  auto it = templates_.find(name);
  return it == templates_.end() ? nullptr : it->second;
}

std::string Library::UnknownTemplateMessage(const std::string& name) const {
  // Suggestions come from the known names, which include levels and files that failed to parse, so
  // a hint may name something FindTemplate does not return.
  std::vector<std::string> names(knownTemplates_.begin(), knownTemplates_.end());
  std::string hint = DidYouMean(name, names);
  return "no template named \"" + name + "\"" +
         (hint.empty() ? "" : " (did you mean \"" + hint + "\"?)");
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

// Fills the cache even though it is const: the first request for a name creates its texture, and
// later ones share that same object.
engine::TextureRef Library::TextureNamed(const std::string& name) const {
  auto& t = textures_[name];
  if (!t) t = std::make_shared<engine::Texture>(engine::Texture{name});
  return t;
}

const ObjectDesc* Library::FindDesc(const std::string& name) const {
  auto it = descs_.find(name);
  return it == descs_.end() ? nullptr : it->second.get();
}

// False means out must not be used; the reason is already in problems. A file that cannot be read
// within kMaxFileBytes is reported with an empty JSON path, since the fault lies with the file as
// a whole.
bool Library::ReadJson(const fs::path& file, Json& out, Problems& problems) {
  engine::FileText in = engine::ReadTextFile(file, kMaxFileBytes);
  if (!in.ok()) {
    problems.Add(file.string(), "", in.error);
    return false;
  }
  return ParseJsonText(in.text, file.string(), out, problems);
}

namespace {
// FNV-1a: a stable 64-bit hash of a document's canonical text (keys sorted, no spaces).
std::uint64_t HashOf(const Json& doc) {
  std::uint64_t h = 14695981039346656037ull;
  // The bytes are taken as unsigned so that those above 127, as in UTF-8 text, mix in as 128 to
  // 255 on every platform instead of being sign-extended over the high bits of the hash.
  for (unsigned char c : doc.dump()) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}
}  // namespace

// Printing a document costs more than parsing it, and a session asks for one level's hash:
// the documents are kept and hashed when asked.
std::uint64_t Library::DataHash(const std::string& name) const {
  // Gives 0 for a name whose document was never kept. The first call for a kept one stores the
  // hash and frees the document; later calls return the stored value.
  auto it = hashes_.find(name);
  if (it == hashes_.end()) return 0;
  if (it->second.doc) {
    it->second.value = HashOf(*it->second.doc);
    it->second.doc.reset();
  }
  return it->second.value;
}

void Library::KeepForHash(const std::string& name, Json&& doc) {
  // Replaces any earlier entry, so a document parsed again under the same name gets a fresh hash,
  // not the old cached one.
  hashes_[name] = {0, std::make_unique<Json>(std::move(doc))};
}

namespace {

// Every *.json entry of a folder, whatever it is: one that is not a readable file (a folder, a
// device, a symbolic link loop) is reported when it is read.
std::vector<fs::path> JsonFilesIn(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return out;
  // The error_code overloads keep a failing folder from throwing: the listing just ends with the
  // entries found so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".json") out.push_back(it->path());
  // Directory order is unspecified; sorting makes the load order, and with it the order of
  // reported problems, the same on each run.
  std::sort(out.begin(), out.end());
  return out;
}

bool Present(const fs::path& file) {
  std::error_code ec;
  // The link itself is looked at, not its target, so a dangling link counts as present and its
  // failure is reported by ReadJson instead of being taken for an absent optional file.
  return fs::symlink_status(file, ec).type() != fs::file_type::not_found && !ec;
}

// The objects of a tree that include another template, with where they say so.
void IncludesOf(const ObjectDesc& d, std::vector<std::pair<std::string, std::string>>& out) {
  if (!d.templateName.empty()) out.push_back({d.templateName, JoinPath(d.path, "template")});
  for (const ObjectDesc& c : d.children) IncludesOf(c, out);
}
}  // namespace

// Looks for include chains that lead from a template back to itself. With `only` set, just that
// template is tried as a start, though the search still walks through the others.
void Library::CheckIncludeCycles(Problems& problems, const std::string& only) const {
  for (const auto& entry : descs_) {
    const std::string& start = entry.first;
    if (!only.empty() && start != only) continue;
    std::vector<std::pair<std::string, std::string>> first;
    IncludesOf(*entry.second, first);
    for (const auto& [target, jsonPath] : first) {
      // Depth-first from this include; the chain of names is the message.
      std::set<std::string> seen;
      // If a includes b and b includes a, the chain starts as a, b; the search from b adds a and
      // stops there, giving "a -> b -> a". A template that includes itself directly matches at
      // once and gives "a -> a".
      std::vector<std::string> chain{start, target};
      std::function<bool(const std::string&)> reaches = [&](const std::string& name) {
        if (name == start) return true;
        // Each name is expanded once per search. This also ends the search on a loop that does not
        // pass through start, which would otherwise recurse forever; that loop is found when one
        // of its own members is the start.
        if (!seen.insert(name).second) return false;
        auto it = descs_.find(name);
        // A name without a description, such as an unknown one, has no includes to follow here.
        if (it == descs_.end()) return false;
        std::vector<std::pair<std::string, std::string>> next;
        IncludesOf(*it->second, next);
        for (const auto& n : next) {
          chain.push_back(n.first);
          if (reaches(n.first)) return true;
          // Undone only on a dead end: on success the names stay, so chain holds exactly the loop
          // to print.
          chain.pop_back();
        }
        return false;
      };
      if (!reaches(target)) continue;
      std::string text;
      for (const std::string& n : chain) text += (text.empty() ? "" : " -> ") + n;
      auto file = templateFiles_.find(start);
      problems.Add(file == templateFiles_.end() ? start : file->second, jsonPath,
                   "the template includes itself (" + text + "); spawning it would never end");
      // One report per starting template is enough, even if several of its includes lead back to
      // it.
      break;
    }
  }
}

// Only names found in the templates folder by LoadAssets count as taken; templates met through
// ValidateDocument are not added to that set.
void Library::CheckLevelName(const std::string& name, const FileContext& ctx) const {
  if (templateFileNames_.count(name))
    ctx.Error("", "a template named \"" + name +
                      "\" exists; a level of the same name would replace it (rename the level)");
}

void Library::LoadAssets(const fs::path& dir, Problems& problems) {
  Json doc;
  fs::path materials = dir / "materials.json";
  if (Present(materials) && ReadJson(materials, doc, problems)) {
    FileContext ctx{materials.string(), &problems};
    ParseMaterials(doc, ctx);
  }
  auto templateFiles = JsonFilesIn(dir / "templates");
  auto levelFiles = JsonFilesIn(dir / "levels");
  // Every name is known before any file is read, so files may refer to each other freely.
  for (const auto& f : templateFiles) {
    knownTemplates_.insert(f.stem().string());
    templateFileNames_.insert(f.stem().string());
    templateFiles_[f.stem().string()] = f.string();
  }
  for (const auto& f : levelFiles) {
    // Levels are registered as templates too, because they share the template map and can be
    // looked up with FindTemplate.
    knownTemplates_.insert(f.stem().string());
    knownLevels_.insert(f.stem().string());
  }
  for (const auto& f : templateFiles)
    if (ReadJson(f, doc, problems)) {
      FileContext ctx{f.string(), &problems};
      if (ParseTemplate(doc, f.stem().string(), ctx))
        KeepForHash(f.stem().string(), std::move(doc));
    }
  // This has to wait until all templates are parsed, since an include may point to a file that
  // sorts later and has no description before then.
  CheckIncludeCycles(problems);
  for (const auto& f : levelFiles)
    if (ReadJson(f, doc, problems)) {
      FileContext ctx{f.string(), &problems};
      CheckLevelName(f.stem().string(), ctx);
      if (ParseLevel(doc, f.stem().string(), ctx)) KeepForHash(f.stem().string(), std::move(doc));
    }
  fs::path scene = dir / "scene.json";
  if (Present(scene) && ReadJson(scene, doc, problems)) {
    FileContext ctx{scene.string(), &problems};
    ParseScene(doc, ctx);
  }
}

engine::TemplateRef Library::LoadLevelFile(const fs::path& file, Problems& problems) {
  Json doc;
  if (!ReadJson(file, doc, problems)) return nullptr;
  return LoadLevelDocument(file, doc, problems);
}

engine::TemplateRef Library::LoadLevelDocument(const fs::path& file, const Json& doc,
                                               Problems& problems) {
  std::string name = file.stem().string();
  FileContext ctx{file.string(), &problems};
  // Success is judged by the growth of the list, so problems from earlier files do not matter:
  // with 3 on entry, a fourth makes the result null.
  std::size_t before = problems.size();
  CheckLevelName(name, ctx);
  // A name clash stops the load before anything is registered, so the existing template of that
  // name is left untouched.
  if (problems.size() != before) return nullptr;
  knownTemplates_.insert(name);
  knownLevels_.insert(name);
  if (ParseLevel(doc, name, ctx)) KeepForHash(name, Json(doc));
  // Runs a check that ParseLevel may have put off, so that its problems count in the result below.
  CheckLevel(name, problems);
  return problems.size() == before ? FindTemplate(name) : nullptr;
}

bool Library::CheckLevel(const std::string& name, Problems& problems) {
  auto it = waitingChecks_.find(name);
  if (it == waitingChecks_.end()) return true;
  // The check is taken out before it runs, so it runs once per parse. A second call finds nothing
  // waiting and returns true, even if the first one failed.
  WaitingCheck waiting = std::move(it->second);
  waitingChecks_.erase(it);
  FileContext ctx{waiting.file, &problems};
  return waiting.check(ctx);
}

std::optional<Library::Kind> Library::ParseKind(const std::string& name) {
  if (name == "level") return Kind::Level;
  if (name == "template") return Kind::Template;
  if (name == "scene") return Kind::Scene;
  if (name == "materials") return Kind::Materials;
  return std::nullopt;
}

// Guesses the kind from the shape of the document, so the order of the tests matters: the earlier
// ones win.
Library::Kind Library::KindOf(const Json& doc) {
  if (!doc.is_object()) return Kind::Template;  // reported as a template that is not an object
  if (doc.contains("objects")) return Kind::Scene;
  // Materials first: their names may be anything, "road" included.
  bool materials = !doc.empty();
  for (const Json& m : doc) {
    // An empty entry is no evidence of a material. {"road": {"color": ...}} is taken for
    // materials, while {"road": {}} fails here and becomes a level through its "road" key.
    if (!m.is_object() || m.empty()) materials = false;
    for (auto it = m.begin(); materials && it != m.end(); ++it)
      if (it.key() != "color" && it.key() != "textures") materials = false;
    if (!materials) break;
  }
  if (materials) return Kind::Materials;
  // Any key only a level has makes it one, so that a level missing its road is reported as a
  // level and not as a template with unknown keys.
  for (const char* key : {"road", "vehicleManager", "botManager", "player", "finish", "deathZones"})
    if (doc.contains(key)) return Kind::Level;
  return Kind::Template;
}

void Library::ValidateFile(const fs::path& file, Problems& problems, std::optional<Kind> kind) {
  Json doc;
  if (!ReadJson(file, doc, problems)) return;
  ValidateDocument(file, doc, problems, kind);
}

void Library::ValidateDocument(const fs::path& file, const Json& doc, Problems& problems,
                               std::optional<Kind> kind) {
  FileContext ctx{file.string(), &problems};
  std::string name = file.stem().string();
  // A kind given by the caller overrides the guess.
  switch (kind ? *kind : KindOf(doc)) {
    case Kind::Materials: {
      // Parse into a scratch map so the loaded materials stay as they are.
      auto saved = materials_;
      materials_.clear();
      ParseMaterials(doc, ctx);
      materials_ = saved;
      break;
    }
    case Kind::Template:
      if (knownLevels_.count(name))
        ctx.Error("", "a level named \"" + name +
                          "\" exists; a template of the same name would replace it (rename one)");
      // Registered before parsing so that a reference to its own name is a known one; the cycle
      // check below then reports the self-include.
      knownTemplates_.insert(name);
      templateFiles_[name] = file.string();
      if (ParseTemplate(doc, name, ctx)) KeepForHash(name, Json(doc));
      CheckIncludeCycles(problems, name);
      break;
    case Kind::Level:
      // Unlike in LoadLevelDocument, a clash does not stop the work: the document is still parsed,
      // so its other problems are reported in the same pass.
      CheckLevelName(name, ctx);
      knownTemplates_.insert(name);
      knownLevels_.insert(name);
      if (ParseLevel(doc, name, ctx)) KeepForHash(name, Json(doc));
      break;
    case Kind::Scene:
      ParseScene(doc, ctx);
      break;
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
          // A bad texture entry is dropped on its own; the material keeps its colour and its other
          // textures.
          continue;
        }
        m->SetTexture(t.key(), TextureNamed(t->get<std::string>()));
      }
    }
    r.Finish();
    materials_[it.key()] = m;
  }
}

// Returns true even when problems were reported: the description is stored regardless, and callers
// learn of errors from the Problems list alone.
bool Library::ParseTemplate(const Json& doc, const std::string& name, const FileContext& ctx) {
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
  // The shared description lives as long as the template, even if descs_ gets a newer one under
  // this name. The library is held by plain pointer, so it must outlive any use of the template.
  t->build = [desc, lib](engine::GameObject& root) {
    BuildContext bc;
    bc.library = lib;
    BuildInto(*desc, root, bc, "");
    // Settings come after the whole tree is built, with the same context, so the objects they
    // apply to already exist.
    ApplySettings(*desc, root, bc);
  };
  templates_[name] = t;
  return true;
}

// False means there is no level parser or it returned no template; then nothing is stored under
// the name, and an earlier level stays in place.
bool Library::ParseLevel(const Json& doc, const std::string& name, const FileContext& ctx) {
  ParseScope scope;
  scope.ctx = &ctx;
  scope.library = this;
  scope.deferChecks = deferLevelChecks_;
  if (!levelParser_) return false;
  engine::TemplateRef t = levelParser_(doc, name, scope);
  if (!t) return false;
  templates_[name] = t;
  // The file name is copied because ctx belongs to the caller and may be gone when the check runs.
  // A parse without a check removes the one left by an earlier parse, which would otherwise run
  // against outdated data.
  if (scope.laterCheck)
    waitingChecks_[name] = {ctx.file, std::move(scope.laterCheck)};
  else
    waitingChecks_.erase(name);
  // A level parsed again keeps its first place in the list and is not listed twice.
  if (std::find(levelNames_.begin(), levelNames_.end(), name) == levelNames_.end())
    levelNames_.push_back(name);
  return true;
}

void Library::ParseScene(const Json& doc, const FileContext& ctx) {
  ParseScope scope;
  scope.ctx = &ctx;
  scope.library = this;
  std::size_t before = ctx.problems->size();
  Reader r(doc, "", ctx);
  auto objects = std::make_shared<std::vector<ObjectDesc>>();
  if (const Json* list = r.ArrayOf("objects", true)) {
    for (std::size_t i = 0; i < list->size(); ++i)
      objects->push_back(ParseObject((*list)[i], JoinPath("/objects", i), scope, registry_));
  }
  r.Finish();
  // A nameless root gathers the objects into one tree, so that references are checked across the
  // whole scene and not object by object.
  ObjectDesc root;
  root.children = *objects;
  CheckRefs(root, scope, registry_, true);
  // The extra check runs only on a scene that added no problems of its own.
  if (sceneCheck_ && ctx.problems->size() == before) sceneCheck_(doc, ctx);
  scene_ = objects;
}

void Library::BuildScene(engine::Scene& scene,
                         const std::function<void(engine::Scene&)>& configure) const {
  // Without a parsed scene nothing happens, and configure is not called either.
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
  // A second pass, so that every object of the scene exists before settings are applied to the
  // first. made was filled in the order of scene_, so index i pairs a description with its object.
  for (std::size_t i = 0; i < scene_->size(); ++i) ApplySettings((*scene_)[i], *made[i], bc);
  // Runs inside the creation batch, with the scene's objects built and their settings applied.
  if (configure) configure(scene);
  scene.EndCreationBatch();
}

void Library::Install(engine::Runtime& runtime) const {
  // Levels go along with the templates, as both are in this map. The template build functions
  // point back to this library, so it has to stay alive while the runtime can spawn from them.
  for (auto& [name, t] : templates_) runtime.AddTemplate(t);
}

}  // namespace content
