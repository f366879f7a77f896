// The vertex block and the values passed on to the fragment program.
struct Light {
  vec4 diffuse;
  vec4 specular;
  vec4 ambient;
  vec4 position;     // w: light type
  vec4 direction;    // w: range
  vec4 attenuation;  // w: falloff
  vec4 spot;         // x: cos inner half angle, y: cos outer half angle, z: on
};

SKV_BLOCK(1, 0) uniform VertexUniforms {
  mat4 worldView;
  mat4 projection;
  mat4 textureMatrix[2];
  vec4 materialDiffuse;
  vec4 materialAmbient;
  vec4 materialSpecular;
  vec4 materialEmissive;
  vec4 globalAmbient;  // w: specular power
  Light lights[8];
  ivec4 lightFlags;     // lighting, colour vertex, specular, local viewer
  ivec4 sources;        // diffuse, specular, ambient, emissive
  ivec4 fogFlags;       // vertex fog mode, normalise normals, fog from specular alpha
  vec4 fogParams;       // start, end
  ivec4 texCoordIndex;  // index 0, index 1, transform 0, transform 1
  vec4 target;          // pixel space size; clip offset per unit of w
} vu;

#ifdef SKV_VK
layout(location = 0) out vec4 outDiffuse;
layout(location = 1) out vec4 outSpecular;
layout(location = 2) out vec4 outTex0;
layout(location = 3) out vec4 outTex1;
layout(location = 4) out float outFog;
layout(location = 5) out float outEyeDepth;
layout(location = 6) out vec3 outEyePosition;
#else
out vec4 varying0;
out vec4 varying1;
out vec4 varying2;
out vec4 varying3;
out float varying4;
out float varying5;
out vec3 eyePosition;
#define outDiffuse varying0
#define outSpecular varying1
#define outTex0 varying2
#define outTex1 varying3
#define outFog varying4
#define outEyeDepth varying5
#define outEyePosition eyePosition
#endif

void EmitPosition(vec4 position) {
#ifdef SKV_GL
  // OpenGL draws the image upside down so that row 0 of the stored image is the top
  // row; presenting turns it back. Depth goes from 0..1 to OpenGL's -1..1.
  position.z = 2.0 * position.z - position.w;
  position.y = -position.y;
#endif
  gl_Position = position;
}
