// Screen vertices: already transformed, in pixels of the logical size.
layout(location = 0) in vec4 inPosition;  // x, y, z, rhw
layout(location = 1) in vec4 inDiffuse;
layout(location = 2) in vec4 inSpecular;
layout(location = 3) in vec2 inTex;

void main() {
  float w = inPosition.w != 0.0 ? 1.0 / inPosition.w : 1.0;
  float x = ((inPosition.x + 0.5) / vu.target.x) * 2.0 - 1.0;
  float y = 1.0 - ((inPosition.y + 0.5) / vu.target.y) * 2.0;
  outDiffuse = inDiffuse.zyxw;
  outSpecular = inSpecular.zyxw;
  outTex0 = vec4(inTex, 1.0, 0.0);
  outTex1 = vec4(inTex, 1.0, 0.0);
  outFog = inSpecular.w;
  outEyeDepth = w;
  outEyePosition = vec3(0.0, 0.0, w);
  EmitPosition(vec4(x * w, y * w, inPosition.z * w, w));
}
