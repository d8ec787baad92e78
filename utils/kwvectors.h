// Vector and matrix types: GLM's, under the framework's names.
//
// GLM is the vector library made for OpenGL programs: its types have the
// layout and the operators of GLSL's (kwVec2f{1, 2} + kwVec2f{3, 4}, p * 2.0f,
// glm::length(p), glm::normalize(p), m * kwVec4f(p, 0, 1)), and its matrices
// are column-major, as OpenGL's are. Everything in glm:: works on them.
// Header only: GLM is a public dependency of the package.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

using kwVec2f = glm::vec2;
using kwVec3f = glm::vec3;
using kwVec4f = glm::vec4;
using kwMatrix4x4 = glm::mat4;
