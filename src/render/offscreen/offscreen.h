#pragma once
// An OpenGL ES 3 context with no display (EGL surfaceless on Mesa) drawing into a framebuffer
// object of a fixed size, read back as RGBA rows top first. For `towline shot` and the tests.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace render {

class OffscreenContext {
 public:
  // Null with `error` set when no context can be made.
  static std::unique_ptr<OffscreenContext> Create(int width, int height, std::string& error);
  virtual ~OffscreenContext() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Binds the framebuffer that Draw should draw into.
  virtual void Bind() = 0;
  // Waits until every drawing command so far has been carried out.
  virtual void Finish() = 0;
  // RGBA, width * height * 4 bytes, the top row first.
  virtual std::vector<std::uint8_t> ReadPixels() = 0;
  // For Renderer::Create.
  static void* GetProc(const char* name);
};

// RGBA pixels (top row first) as PNG bytes in `png`; "" or why not.
std::string EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba,
                      std::string& png);
// Writes them as a PNG file, durably (replaced whole or not at all); "" or why not.
std::string WritePng(const std::string& path, int width, int height,
                     const std::vector<std::uint8_t>& rgba);

}  // namespace render
