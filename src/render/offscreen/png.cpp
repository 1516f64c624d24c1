/*
 * Turns raw RGBA bytes into a PNG held in memory and can pass the finished bytes on to be written
 * to a path. Results are strings: empty for success, otherwise the error text, and no write starts
 * when encoding fails.
 */
#include "render/offscreen/offscreen.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "engine/durable_file.h"

namespace render {

std::string EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba,
                      std::string& png) {
  png.clear();
  // Widening width first keeps the product out of int, after the sign tests have ruled out
  // negatives; 2 x 3 pixels need exactly 24 bytes.
  if (width <= 0 || height <= 0 || rgba.size() != std::size_t(width) * height * 4)
    return "the picture's pixels do not match its size";
  // Encoded in memory: stb's own file writer does not check its writes.
  auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
  };
  if (!stbi_write_png_to_func(append, &png, width, height, 4, rgba.data(), width * 4))
    return "the picture could not be encoded as a PNG";
  return "";
}

std::string WritePng(const std::string& path, int width, int height,
                     const std::vector<std::uint8_t>& rgba) {
  std::string png;
  if (std::string error = EncodePng(width, height, rgba, png); !error.empty()) return error;
  return engine::WriteFileDurably(path, png);
}

}  // namespace render
