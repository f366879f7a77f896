// One triangle that covers the viewport at the clear depth; no vertex input.
SKV_BLOCK(1, 0) uniform ClearUniforms {
  vec4 color;
  vec4 depth;  // x: the clear depth
} cu;

void main() {
  int i = gl_VertexIndex;
  vec2 p = vec2(float((i << 1) & 2), float(i & 2));
  gl_Position = vec4(2.0 * p - 1.0, cu.depth.x, 1.0);
}
