// The browser front end: a WebGL2 canvas that fills the page, touch and mouse input, the
// animation-frame loop, the page's visibility, lost contexts, localStorage and vibration.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <emscripten/html5_webgl.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/web_game.h"
#include "platform/web/web_sound.h"
#include "render/renderer.h"

namespace {

constexpr const char* kCanvas = "#canvas";

// Every call into the page's storage and vibration is guarded: a browser may throw on any of
// them (private mode, storage switched off or full, vibration blocked).
// clang-format off
EM_JS(char*, js_storage_read, (const char* key), {
  try {
    var v = window.localStorage.getItem(UTF8ToString(key));
    // A missing key returns a null pointer, which Read turns into nullopt. A stored empty text
    // still gets a one-byte buffer, so the two stay apart.
    if (v == null) return 0;
    // Sizes count UTF-8 bytes, not characters, plus one for the terminating zero: "é" is one
    // character but needs 3 bytes here.
    var n = lengthBytesUTF8(v) + 1;
    var p = _malloc(n);
    stringToUTF8(v, p, n);
    return p;
  } catch (e) {
    return 0;
  }
});
EM_JS(int, js_storage_write, (const char* key, const char* value), {
  try {
    window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
    return 1;
  } catch (e) {
    return 0;
  }
});
// Tests storage with a real write and removal, because a browser may let a page read while
// refusing its writes.
EM_JS(int, js_storage_available, (), {
  try {
    var k = "towline.probe";
    window.localStorage.setItem(k, "1");
    window.localStorage.removeItem(k);
    return 1;
  } catch (e) {
    return 0;
  }
});
EM_JS(int, js_has_vibrate, (), { return typeof navigator.vibrate == "function" ? 1 : 0; });
EM_JS(void, js_vibrate, (int ms), {
  try {
    navigator.vibrate(ms);
  } catch (e) {
  }
});
EM_JS(char*, js_query, (), {
  var s = window.location.search || "";
  var n = lengthBytesUTF8(s) + 1;
  var p = _malloc(n);
  stringToUTF8(s, p, n);
  return p;
});
EM_JS(void, js_warn, (const char* text), { console.warn(UTF8ToString(text)); });
EM_JS(void, js_fail, (const char* text), {
  console.error(UTF8ToString(text));
  if (window.towlinePage) window.towlinePage.fail(UTF8ToString(text));
});
// Publishes the exported C++ functions to the page's scripts. Each wrapper copies and parses the
// text at once, since the pointer it gets is into a buffer that the next call to any of the three
// overwrites.
EM_JS(void, js_ready, (), {
  window.towline = window.towline || {};
  window.towline.state = function() {
    return JSON.parse(UTF8ToString(_towline_state()));
  };
  window.towline.reports = function() {
    return JSON.parse(UTF8ToString(_towline_reports()));
  };
  window.towline.recording = function() {
    return JSON.parse(UTF8ToString(_towline_recording()));
  };
  if (window.towlinePage) window.towlinePage.started();
});
EM_JS(void, js_first_frame, (), {
  window.towline.firstFrameMs = performance.now();
  if (window.towlinePage) window.towlinePage.drawn();
});
// clang-format on

std::string TakeString(char* p) {
  // Takes over a buffer that the JavaScript side allocated with _malloc: the text is copied and
  // the buffer freed, so a pointer may be passed here only once. Null gives an empty string.
  if (!p) return {};
  std::string s(p);
  std::free(p);
  return s;
}

class LocalStorage : public web::KeyValueStore {
 public:
  std::optional<std::string> Read(const std::string& key) override {
    char* p = js_storage_read(key.c_str());
    if (!p) return std::nullopt;
    return TakeString(p);
  }
  bool Write(const std::string& key, const std::string& value) override {
    return js_storage_write(key.c_str(), value.c_str()) != 0;
  }
  bool Available() override { return js_storage_available() != 0; }
};

// Everything the browser's callbacks need. It is allocated once in main and never deleted, because
// events and frames keep arriving after main has returned. The haptics, the sound and the game
// hold raw pointers to `prefs`, so `prefs` must outlive them.
struct Page {
  LocalStorage storage;
  std::unique_ptr<web::WebPreferences> prefs;
  std::unique_ptr<web::WebHaptics> haptics;
  std::unique_ptr<web::WebSound> sound;
  std::unique_ptr<web::WebGame> game;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl = 0;
  std::unique_ptr<render::Renderer> renderer;
  double lastTime = 0;
  bool looping = false;
  bool firstFrame = true;
  // Shared by towline_state, towline_reports and towline_recording: it keeps the returned text
  // alive after the function ends.
  std::string state;  // the last state handed to the page
};
Page* page = nullptr;

web::Viewport MeasureCanvas() {
  double w = 0, h = 0;
  emscripten_get_element_css_size(kCanvas, &w, &h);
  return web::ViewportFor(w, h, emscripten_get_device_pixel_ratio());
}

// Keeps the backing store at the canvas's CSS size x the capped pixel ratio.
void FitCanvas() {
  web::Viewport v = MeasureCanvas();
  int w = 0, h = 0;
  emscripten_get_canvas_element_size(kCanvas, &w, &h);
  // Setting a canvas's size clears it, even to the same numbers, so it is set only on a change.
  if (w != v.pixelWidth || h != v.pixelHeight)
    emscripten_set_canvas_element_size(kCanvas, v.pixelWidth, v.pixelHeight);
  // The CSS size is compared as well as the pixels: 1000 CSS pixels at ratio 2 and 2000 at ratio 1
  // both give 2000 pixels, yet touches scale differently. An unchanged viewport skips Resize,
  // which would otherwise force a redraw on every frame.
  const web::Viewport& old = page->game->pointer().viewport();
  if (old.pixelWidth != v.pixelWidth || old.pixelHeight != v.pixelHeight ||
      old.cssWidth != v.cssWidth || old.cssHeight != v.cssHeight)
    page->game->Resize(v);
}

// WebGame::AnimationFrame calls this through SetDraw, only when something needs redrawing. The
// draw times go back to the game, and the page hears of the first drawn frame once.
void Draw(engine::Scene& scene, int width, int height, const render::Overlay& overlay) {
  emscripten_webgl_make_context_current(page->gl);
  page->renderer->Draw(scene, width, height, overlay);
  const render::FrameStats& stats = page->renderer->stats();
  page->game->NoteDrawTimes(stats.buildMs, stats.submitMs);
  if (page->firstFrame) {
    page->firstFrame = false;
    js_first_frame();
  }
}

EM_BOOL OnAnimationFrame(double timeMs, void*) {
  // Returning EM_FALSE ends the request loop. `looping` must be cleared with it, or StartLoop
  // would take the loop for a live one and the game would stay frozen when the page shows again.
  if (page->game->hidden()) {
    page->looping = false;  // the browser stops frames for a hidden page; so do we
    return EM_FALSE;
  }
  // The first frame after StartLoop has no earlier time to measure from and counts as 0 s. After
  // that, frames at 1000 ms and 1016 ms give 0.016 s.
  double seconds = page->lastTime > 0 ? (timeMs - page->lastTime) / 1000.0 : 0.0;
  page->lastTime = timeMs;
  // The canvas is fitted before the game's frame, so a canvas cleared by a new size is drawn again
  // in this same frame.
  FitCanvas();
  page->sound->SetPaused(page->game->paused() || page->game->hidden());
  page->game->AnimationFrame(seconds);
  page->haptics->Flush();
  return EM_TRUE;
}

void StartLoop() {
  // A second loop beside a running one would call OnAnimationFrame twice per display frame, so a
  // repeated start does nothing.
  if (page->looping) return;
  page->looping = true;
  // Zero makes the next frame start measuring afresh, so the time spent hidden is not handed to
  // the game.
  page->lastTime = 0;
  emscripten_request_animation_frame_loop(OnAnimationFrame, nullptr);
}

std::vector<web::Touch> Touches(const EmscriptenTouchEvent* e) {
  std::vector<web::Touch> out;
  // All fingers on the screen are passed on, with `changed` marking those this event is about; the
  // router skips the rest. targetX and targetY are relative to the canvas, as the router expects.
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    out.push_back({t.identifier, t.isChanged != 0, static_cast<double>(t.targetX),
                   static_cast<double>(t.targetY)});
  }
  return out;
}

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void*) {
  web::TouchPhase phase = type == EMSCRIPTEN_EVENT_TOUCHSTART  ? web::TouchPhase::Start
                          : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? web::TouchPhase::Move
                          : type == EMSCRIPTEN_EVENT_TOUCHEND  ? web::TouchPhase::End
                                                               : web::TouchPhase::Cancel;
  // Browsers allow vibration once the page has been tapped: a finger lifted, not one put down.
  if (phase == web::TouchPhase::End) page->haptics->Arm();
  // Browsers let audio start from the end of a touch (some from its start).
  if (phase == web::TouchPhase::Start || phase == web::TouchPhase::End) page->sound->Unlock();
  auto touches = Touches(e);
  page->game->pointer().OnTouch(phase, touches);
  // No scrolling, zooming or the mouse events a browser makes up from touches. A touchcancel
  // cannot be cancelled: asking to only logs an error.
  return phase == web::TouchPhase::Cancel ? EM_FALSE : EM_TRUE;
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void*) {
  web::TouchPhase phase = web::TouchPhase::Move;
  if (type == EMSCRIPTEN_EVENT_MOUSEDOWN || type == EMSCRIPTEN_EVENT_MOUSEUP) {
    if (e->button != 0) return EM_FALSE;  // the left button only
    phase = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? web::TouchPhase::Start : web::TouchPhase::End;
  } else if (type == EMSCRIPTEN_EVENT_MOUSELEAVE) {
    phase = web::TouchPhase::End;  // a button let go outside the page would never come up
  }
  if (phase == web::TouchPhase::Start) {  // a mouse press is a tap already
    page->haptics->Arm();
    page->sound->Unlock();
  }
  page->game->pointer().OnMouse(phase, e->targetX, e->targetY);
  return EM_TRUE;
}

// SetHidden comes first because it may pause a running race, and the sound then reads paused().
// When the page shows again, the loop restarts but the sound stays paused for as long as the game
// is.
EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  page->game->SetHidden(e->hidden != 0);
  page->sound->SetPaused(e->hidden != 0 || page->game->paused());
  if (!e->hidden) StartLoop();
  return EM_FALSE;
}

// The animation loop goes on while the context is gone, but WebGame::AnimationFrame neither steps
// nor draws until OnContextRestored.
EM_BOOL OnContextLost(int, const void*, void*) {
  page->game->ContextLost();
  page->renderer->ContextLost();
  return EM_TRUE;  // preventDefault: ask the browser to give the context back
}

EM_BOOL OnContextRestored(int, const void*, void*) {
  // The context must be current before the renderer makes its GL calls. The game is told last,
  // since that is what lets frames be drawn again.
  emscripten_webgl_make_context_current(page->gl);
  page->renderer->ContextRestored();
  page->game->ContextRestored();
  return EM_TRUE;
}

EM_BOOL OnResize(int, const EmscriptenUiEvent*, void*) {
  FitCanvas();
  return EM_FALSE;
}

EM_BOOL OnOrientation(int, const EmscriptenOrientationChangeEvent*, void*) {
  FitCanvas();
  return EM_FALSE;
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* towline_state() {
  // Before the game exists the answer is still valid JSON, so the page's JSON.parse does not
  // throw.
  if (!page || !page->game) return "null";
  page->state = page->game->State().dump();
  return page->state.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* towline_reports() {
  if (!page || !page->game) return "[]";
  page->state = page->game->Reports().dump();
  return page->state.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* towline_recording() {
  if (!page || !page->game) return "null";
  page->state = page->game->Recording().dump();
  return page->state.c_str();
}

int main() {
  page = new Page();
  std::vector<std::string> warnings;
  web::PageOptions options = web::ParsePageOptions(TakeString(js_query()), warnings);
  for (const std::string& w : warnings) js_warn(("towline: " + w + "; ignored").c_str());

  // The preferences are made first: the haptics, the sound and the game below all take a pointer
  // to them.
  page->prefs = std::make_unique<web::WebPreferences>(page->storage);
  if (!page->prefs->problem().empty()) js_warn(("towline: " + page->prefs->problem()).c_str());
  // Stays empty in a browser without navigator.vibrate, so js_vibrate is never called there.
  std::function<void(int)> vibrate;
  if (js_has_vibrate()) vibrate = [](int ms) { js_vibrate(ms); };
  page->haptics = std::make_unique<web::WebHaptics>(vibrate, page->prefs.get());

  EmscriptenWebGLContextAttributes attr;
  emscripten_webgl_init_context_attributes(&attr);
  attr.majorVersion = 2;
  attr.minorVersion = 0;
  attr.alpha = EM_FALSE;
  attr.antialias = EM_FALSE;  // the backing store is already up to twice the CSS size
  attr.depth = EM_TRUE;
  attr.stencil = EM_FALSE;
  page->gl = emscripten_webgl_create_context(kCanvas, &attr);
  // A valid handle is above zero. From here on a failure returns before any listener or loop is
  // set up, so no callback can meet a half-built page.
  if (page->gl <= 0) {
    js_fail("This browser cannot show the game: WebGL 2 is switched off or missing.");
    return 0;
  }
  emscripten_webgl_make_context_current(page->gl);
  page->renderer = render::Renderer::Create(nullptr);
  if (!page->renderer) {
    js_fail("The game could not set up its drawing (WebGL 2).");
    return 0;
  }

  web::WebGame::Options o;
  o.page = options;
  // Mixes the clock in microseconds with 32 random bits, so that visits get different races.
  // WebGame::Create uses it only when the address gives no `seed`.
  o.seed = static_cast<std::uint64_t>(emscripten_get_now() * 1000.0) ^
           static_cast<std::uint64_t>(emscripten_random() * 4294967296.0);
  o.assetsDir = "/assets";
  o.preferences = page->prefs.get();
  o.haptics = page->haptics.get();
  o.viewport = MeasureCanvas();
  // Must exist before the game steps, because the afterStep callback below uses page->sound
  // without a check.
  page->sound = std::make_unique<web::WebSound>(page->prefs.get());
  o.afterStep = [](headless::GameHost& host) { page->sound->AfterStep(host.scene()); };
  // Gives the canvas the same size the game is created with, so picture and touch positions agree
  // from the first frame.
  emscripten_set_canvas_element_size(kCanvas, o.viewport.pixelWidth, o.viewport.pixelHeight);
  content::Problems problems;
  page->game = web::WebGame::Create(o, problems);
  if (!page->game) {
    for (const auto& p : problems.list()) js_warn(p.ToString().c_str());
    js_fail("The game's data is damaged; see the console.");
    return 0;
  }
  page->game->SetDraw(Draw);

  // The listeners are added only now because their handlers use page->game, page->sound and
  // page->haptics without checking for null.
  emscripten_set_touchstart_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
  emscripten_set_touchmove_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
  emscripten_set_touchend_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
  emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
  emscripten_set_mousedown_callback(kCanvas, nullptr, EM_TRUE, OnMouse);
  emscripten_set_mousemove_callback(kCanvas, nullptr, EM_TRUE, OnMouse);
  emscripten_set_mouseup_callback(kCanvas, nullptr, EM_TRUE, OnMouse);
  emscripten_set_mouseleave_callback(kCanvas, nullptr, EM_TRUE, OnMouse);
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
  emscripten_set_webglcontextlost_callback(kCanvas, nullptr, EM_FALSE, OnContextLost);
  emscripten_set_webglcontextrestored_callback(kCanvas, nullptr, EM_FALSE, OnContextRestored);
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnResize);
  emscripten_set_orientationchange_callback(nullptr, EM_FALSE, OnOrientation);

  // A page can be opened in a background tab, and the visibility event reports only later changes,
  // so the state at the start is asked for here.
  EmscriptenVisibilityChangeEvent vis;
  if (emscripten_get_visibility_status(&vis) == EMSCRIPTEN_RESULT_SUCCESS && vis.hidden)
    page->game->SetHidden(true);
  // Must run before the loop starts: js_first_frame writes into window.towline, which js_ready
  // creates. If the page is hidden, the first frame ends the loop and OnVisibility starts it
  // again.
  js_ready();
  StartLoop();
  return 0;
}
