// Declarations shared by every program. Each source is built twice: as GLSL 3.30 for
// OpenGL (SKV_GL defined) and as GLSL 4.50 for SPIR-V (SKV_VK defined). OpenGL 3.3 has no
// resource sets and matches the values between stages by name, so the two forms differ
// only in these declarations and in the final flip of the vertex position.
#ifdef SKV_VK
#define SKV_BLOCK(set_, binding_) layout(std140, set = set_, binding = binding_)
#define SKV_SAMPLER(binding_) layout(set = 2, binding = binding_)
#else
#define SKV_BLOCK(set_, binding_) layout(std140)
#define SKV_SAMPLER(binding_)
#endif
