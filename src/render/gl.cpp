/*
 * Fills the table of GL function pointers and checks each one, going on past a null to the end.
 */
#include "render/gl.h"

namespace render {

bool Gl::Load(void* (*getProc)(const char*)) {
  bool ok = true;
#define TOWLINE_GL_LOAD(fn, upper)                                                    \
  fn = getProc ? reinterpret_cast<PFNGL##upper##PROC>(getProc("gl" #fn)) : &::gl##fn; \
  ok = ok && fn != nullptr;
  TOWLINE_GL_FUNCTIONS(TOWLINE_GL_LOAD)
#undef TOWLINE_GL_LOAD
  return ok;
}

}  // namespace render
