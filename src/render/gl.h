/*
 * Declares a table of OpenGL ES 3.0 function pointers, built from one macro list so that the
 * names, their types and the code that fills them need not be kept in step by hand. Expanding the
 * list inside Gl gives one pointer member for each entry, null until Load has put an address
 * there. The renderer makes its GL calls through such an object, so Load has to run before the
 * first call and again when a lost context comes back.
 */
#pragma once
// The OpenGL ES 3.0 entry points the renderer uses, loaded once per context. Where no loader is
// given (the web, where GL is linked) the linked functions are taken directly.
#include <GLES3/gl3.h>

namespace render {

// To call another GL function through the table, add it here. The second column repeats the name
// in capitals because the preprocessor cannot change case, and the pointer types in the GL header
// are spelled in capitals.
#define TOWLINE_GL_FUNCTIONS(X)                       \
  X(ActiveTexture, ACTIVETEXTURE)                     \
  X(AttachShader, ATTACHSHADER)                       \
  X(BindAttribLocation, BINDATTRIBLOCATION)           \
  X(BindBuffer, BINDBUFFER)                           \
  X(BindFramebuffer, BINDFRAMEBUFFER)                 \
  X(BindTexture, BINDTEXTURE)                         \
  X(BindVertexArray, BINDVERTEXARRAY)                 \
  X(BlendFuncSeparate, BLENDFUNCSEPARATE)             \
  X(BufferData, BUFFERDATA)                           \
  X(BufferSubData, BUFFERSUBDATA)                     \
  X(Clear, CLEAR)                                     \
  X(ClearColor, CLEARCOLOR)                           \
  X(ColorMask, COLORMASK)                             \
  X(CompileShader, COMPILESHADER)                     \
  X(CreateProgram, CREATEPROGRAM)                     \
  X(CreateShader, CREATESHADER)                       \
  X(CullFace, CULLFACE)                               \
  X(DeleteBuffers, DELETEBUFFERS)                     \
  X(DeleteProgram, DELETEPROGRAM)                     \
  X(DeleteShader, DELETESHADER)                       \
  X(DeleteTextures, DELETETEXTURES)                   \
  X(DeleteVertexArrays, DELETEVERTEXARRAYS)           \
  X(DepthFunc, DEPTHFUNC)                             \
  X(DepthMask, DEPTHMASK)                             \
  X(Disable, DISABLE)                                 \
  X(DrawArrays, DRAWARRAYS)                           \
  X(DrawElements, DRAWELEMENTS)                       \
  X(DrawElementsInstanced, DRAWELEMENTSINSTANCED)     \
  X(Enable, ENABLE)                                   \
  X(EnableVertexAttribArray, ENABLEVERTEXATTRIBARRAY) \
  X(GenBuffers, GENBUFFERS)                           \
  X(GenTextures, GENTEXTURES)                         \
  X(GenVertexArrays, GENVERTEXARRAYS)                 \
  X(GenerateMipmap, GENERATEMIPMAP)                   \
  X(GetProgramInfoLog, GETPROGRAMINFOLOG)             \
  X(GetProgramiv, GETPROGRAMIV)                       \
  X(GetShaderInfoLog, GETSHADERINFOLOG)               \
  X(GetShaderiv, GETSHADERIV)                         \
  X(GetUniformLocation, GETUNIFORMLOCATION)           \
  X(LinkProgram, LINKPROGRAM)                         \
  X(PixelStorei, PIXELSTOREI)                         \
  X(ShaderSource, SHADERSOURCE)                       \
  X(TexImage2D, TEXIMAGE2D)                           \
  X(TexParameteri, TEXPARAMETERI)                     \
  X(Uniform1i, UNIFORM1I)                             \
  X(Uniform1f, UNIFORM1F)                             \
  X(Uniform2f, UNIFORM2F)                             \
  X(Uniform3f, UNIFORM3F)                             \
  X(Uniform4f, UNIFORM4F)                             \
  X(Uniform4fv, UNIFORM4FV)                           \
  X(UniformMatrix4fv, UNIFORMMATRIX4FV)               \
  X(UseProgram, USEPROGRAM)                           \
  X(VertexAttrib1f, VERTEXATTRIB1F)                   \
  X(VertexAttrib4f, VERTEXATTRIB4F)                   \
  X(VertexAttrib4fv, VERTEXATTRIB4FV)                 \
  X(VertexAttribDivisor, VERTEXATTRIBDIVISOR)         \
  X(VertexAttribPointer, VERTEXATTRIBPOINTER)         \
  X(Viewport, VIEWPORT)

// The pointers belong to the object, not to the program, so a copy of Gl carries its own set and a
// default-made one holds nulls that must not be called.
struct Gl {
// For example, X(BindBuffer, BINDBUFFER) becomes PFNGLBINDBUFFERPROC BindBuffer = nullptr, which
// is then called as gl.BindBuffer(...). A misspelled capital name names no known type and stops
// the build here.
#define TOWLINE_GL_MEMBER(name, upper) PFNGL##upper##PROC name = nullptr;
  TOWLINE_GL_FUNCTIONS(TOWLINE_GL_MEMBER)
#undef TOWLINE_GL_MEMBER
  // False when an entry point is missing.
  bool Load(void* (*getProc)(const char*));
};

}  // namespace render
