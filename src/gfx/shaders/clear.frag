// A constant colour.
SKV_BLOCK(3, 0) uniform ClearUniforms {
  vec4 color;
} cu;

layout(location = 0) out vec4 outColor;

void main() { outColor = cu.color; }
