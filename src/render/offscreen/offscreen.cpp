/*
 * Draws without a window: EGL supplies a context that has no surface, and a framebuffer object
 * made by Init takes the place of the screen. Create runs Init and hands out the object only if
 * every step succeeded. After that the caller binds, draws and reads the pixels back, with the
 * context current on the thread that called Create. The destructor also cleans up after an Init
 * that stopped halfway.
 */
#include "render/offscreen/offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <algorithm>

#include "render/loaded_libraries.h"

namespace render {

namespace {

class EglOffscreen final : public OffscreenContext {
 public:
  // GL deletes act on the current context, so this one is made current first and released before
  // it is destroyed. Handles still at their initial values show how far Init got, and those steps
  // are skipped.
  ~EglOffscreen() override {
    if (display_ != EGL_NO_DISPLAY) {
      if (context_ != EGL_NO_CONTEXT) {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (color_) glDeleteRenderbuffers(1, &color_);
        if (depth_) glDeleteRenderbuffers(1, &depth_);
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
      }
      eglTerminate(display_);
    }
  }

  bool Init(int width, int height, std::string& error) {
    width_ = width;
    height_ = height;
    // This is an extension function, so its address is looked up at run time instead of being
    // linked.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return Fail(error, "EGL has no eglGetPlatformDisplayEXT");
    display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) {
      // Marks the display as unusable, so the destructor doesn't terminate one that was never
      // initialised.
      display_ = EGL_NO_DISPLAY;
      return Fail(error, "no surfaceless EGL display (Mesa's EGL_MESA_platform_surfaceless)");
    }
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE,
                                    EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    // The call can succeed and still find nothing, hence the test of count. The second attempt
    // drops the pbuffer request, and EGL then applies its default surface type, window. No surface
    // is created from either config.
    if (!eglChooseConfig(display_, configAttribs, &config, 1, &count) || count < 1) {
      const EGLint anyAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
      if (!eglChooseConfig(display_, anyAttribs, &config, 1, &count) || count < 1)
        return Fail(error, "no OpenGL ES 3 EGL config");
    }
    // eglCreateContext makes a context for the API bound at that moment, so this has to come
    // first.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return Fail(error, "cannot bind the OpenGL ES API");
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttribs);
    if (context_ == EGL_NO_CONTEXT) return Fail(error, "cannot create an OpenGL ES 3 context");
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
      return Fail(error, "cannot make the surfaceless context current");
    PinLoadedLibraries();

    // With no surface there is no default framebuffer to draw into. Renderbuffers suffice because
    // the image is only read back, never sampled as a texture. The framebuffer stays bound on
    // return.
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glGenRenderbuffers(1, &color_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    // Also catches a width or height of zero, since an attachment without area is incomplete.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      return Fail(error, "the offscreen framebuffer is incomplete");
    return true;
  }

  int width() const override { return width_; }
  int height() const override { return height_; }
  void Bind() override { glBindFramebuffer(GL_FRAMEBUFFER, fbo_); }
  void Finish() override { glFinish(); }

  // GL returns the bottom row first, so the rows are copied in reverse: with height 3, output row
  // 0 comes from row 2. glReadPixels waits for earlier drawing itself. The framebuffer stays bound
  // and the pack alignment stays 1 afterwards.
  std::vector<std::uint8_t> ReadPixels() override {
    std::vector<std::uint8_t> bottomUp(std::size_t(width_) * height_ * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint8_t> topDown(bottomUp.size());
    const std::size_t row = std::size_t(width_) * 4;
    for (int y = 0; y < height_; ++y)
      std::copy_n(&bottomUp[std::size_t(height_ - 1 - y) * row], row,
                  &topDown[std::size_t(y) * row]);
    return topDown;
  }

 private:
  // Returns false so that Init can report and leave in one statement; releasing what was already
  // made is left to the destructor.
  static bool Fail(std::string& error, const char* what) {
    error = what;
    return false;
  }
  int width_ = 0, height_ = 0;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  GLuint fbo_ = 0, color_ = 0, depth_ = 0;
};

}  // namespace

std::unique_ptr<OffscreenContext> OffscreenContext::Create(int width, int height,
                                                           std::string& error) {
  auto c = std::make_unique<EglOffscreen>();
  // On failure c is destroyed here, which releases whatever Init had obtained.
  if (!c->Init(width, height, error)) return nullptr;
  return c;
}

void* OffscreenContext::GetProc(const char* name) {
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

}  // namespace render
