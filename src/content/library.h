#pragma once
// The game's data: materials, object templates, levels and the main scene, loaded from an
// assets folder with strict validation.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "content/problems.h"
#include "content/reader.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/template.h"

namespace content {

class ComponentRegistry;
struct ObjectDesc;
struct ParseScope;

class Library {
 public:
  // Turns a level file into a template whose spawn builds the level root.
  using LevelParser = std::function<engine::TemplateRef(const Json& doc, const std::string& name,
                                                        ParseScope& scope)>;
  // Actions a scene button may be bound to, by name ("UIManager.StartGame").
  using Actions = std::map<std::string, std::function<void()>>;
  // What the game needs of its main scene, checked once the scene file parsed clean.
  using SceneCheck = std::function<void(const Json& doc, const FileContext& ctx)>;

  // No data file the game reads is anywhere near this; anything larger is refused unread.
  static constexpr std::size_t kMaxFileBytes = 16u << 20;

  Library(const ComponentRegistry& registry, LevelParser levelParser, Actions actions);
  ~Library();
  void SetSceneCheck(SceneCheck check) { sceneCheck_ = std::move(check); }

  // Loads materials.json, templates/*.json, levels/*.json and scene.json of `dir`.
  void LoadAssets(const std::filesystem::path& dir, Problems& problems);
  // For a host that plays one level it names: levels loaded from now on are read and checked
  // as documents, but whether each can be played (its road built, its start, finish and zones
  // placed on it) waits for CheckLevel. A level file loaded on its own is checked at once.
  void DeferLevelChecks() { deferLevelChecks_ = true; }
  // Runs a level's waiting check now, reporting against its file as loading would have; true
  // when the level passes or had nothing waiting.
  bool CheckLevel(const std::string& name, Problems& problems);
  // A level file from anywhere, checked against the loaded templates and materials.
  engine::TemplateRef LoadLevelFile(const std::filesystem::path& file, Problems& problems);
  // What a file holds. Told by its content where no kind is given: a scene has "objects", a
  // level a key only levels have ("road", "botManager", ...), materials are an object of
  // {"color", "textures"} objects; anything else is a template. Never by its folder's name.
  enum class Kind { Materials, Template, Level, Scene };
  static std::optional<Kind> ParseKind(const std::string& name);  // "level", "template", ...
  // Checks one file of any kind against what is loaded.
  void ValidateFile(const std::filesystem::path& file, Problems& problems,
                    std::optional<Kind> kind = std::nullopt);
  // The same for a document already read: `file` names it.
  void ValidateDocument(const std::filesystem::path& file, const Json& doc, Problems& problems,
                        std::optional<Kind> kind = std::nullopt);
  // A level document as if read from `file`.
  engine::TemplateRef LoadLevelDocument(const std::filesystem::path& file, const Json& doc,
                                        Problems& problems);

  bool HasTemplate(const std::string& name) const { return knownTemplates_.count(name) > 0; }
  // A level's name (a file of levels/ or a level file loaded from elsewhere).
  bool IsLevel(const std::string& name) const { return knownLevels_.count(name) > 0; }
  // A hash of a template's or level's data as parsed (0 when unknown): recordings keep the one of
  // the level they were made on.
  std::uint64_t DataHash(const std::string& name) const;
  engine::TemplateRef FindTemplate(const std::string& name) const;
  std::string UnknownTemplateMessage(const std::string& name) const;
  engine::MaterialRef FindMaterial(const std::string& name) const;
  std::string UnknownMaterialMessage(const std::string& name) const;
  engine::TextureRef TextureNamed(const std::string& name) const;
  const ObjectDesc* FindDesc(const std::string& name) const;
  const std::vector<std::string>& levelNames() const { return levelNames_; }
  const Actions& actions() const { return actions_; }
  const ComponentRegistry& registry() const { return registry_; }

  bool hasScene() const { return scene_ != nullptr; }
  // Builds the main scene into an empty scene; `configure` runs once every setting is in place
  // and before any creation callback (the place for command-line overrides).
  void BuildScene(engine::Scene& scene,
                  const std::function<void(engine::Scene&)>& configure = nullptr) const;
  // Registers every template and level with the runtime.
  void Install(engine::Runtime& runtime) const;

 private:
  static Kind KindOf(const Json& doc);
  void ParseMaterials(const Json& doc, const FileContext& ctx);
  // Both say whether the document became a template; the caller then keeps it for its hash.
  bool ParseTemplate(const Json& doc, const std::string& name, const FileContext& ctx);
  bool ParseLevel(const Json& doc, const std::string& name, const FileContext& ctx);
  void KeepForHash(const std::string& name, Json&& doc);
  void ParseScene(const Json& doc, const FileContext& ctx);
  static bool ReadJson(const std::filesystem::path& file, Json& out, Problems& problems);
  // Reports templates that include themselves, directly or through others (only those in
  // `only` when it is given).
  void CheckIncludeCycles(Problems& problems, const std::string& only = "") const;
  void CheckLevelName(const std::string& name, const FileContext& ctx) const;

  const ComponentRegistry& registry_;
  LevelParser levelParser_;
  Actions actions_;
  SceneCheck sceneCheck_;
  std::set<std::string> knownTemplates_;
  std::set<std::string> knownLevels_;
  std::set<std::string> templateFileNames_;  // templates/*.json of the assets folder
  std::map<std::string, std::string> templateFiles_;
  struct Hash {
    std::uint64_t value = 0;
    std::unique_ptr<Json> doc;  // not hashed yet
  };
  mutable std::map<std::string, Hash> hashes_;
  std::map<std::string, std::shared_ptr<const ObjectDesc>> descs_;
  std::map<std::string, engine::TemplateRef> templates_;
  std::map<std::string, engine::MaterialRef> materials_;
  mutable std::map<std::string, engine::TextureRef> textures_;
  std::vector<std::string> levelNames_;
  std::shared_ptr<const std::vector<ObjectDesc>> scene_;
  bool deferLevelChecks_ = false;
  struct WaitingCheck {
    std::string file;
    std::function<bool(const FileContext&)> check;
  };
  std::map<std::string, WaitingCheck> waitingChecks_;
};

}  // namespace content
