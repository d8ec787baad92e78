// The OpenGL and GLU declarations that Kitewire's public headers use (GLenum,
// GLuint, GL_RGB, GLU_TESS_WINDING_ODD, ...).
//
// GLEW's header must come before any other OpenGL header. So when no OpenGL
// header has been included yet, this includes GLEW's, which brings gl.h and
// glu.h, and an application may still include <GL/glew.h> after kitewire.h.
// When the application included gl.h (or GLUT's header) first, GLU completes it.
#pragma once

#if defined(__gl_h_) || defined(__GL_H__)
#include <GL/glu.h>
#else
#include <GL/glew.h>
#endif
