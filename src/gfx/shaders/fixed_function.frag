// Every draw: two texture stages with the old combiner operations, bump mapping, the
// replacement kinds, specular add, alpha test, fog and the distance fade to the backdrop.
SKV_BLOCK(3, 0) uniform FragmentUniforms {
  ivec4 stage0;   // colour op, colour arg 1, colour arg 2, alpha op
  ivec4 stage0b;  // alpha arg 1, alpha arg 2, sample kind, scaled point
  ivec4 stage1;
  ivec4 stage1b;
  vec4 textureFactor;
  ivec4 alphaTest;  // enable, comparison
  vec4 alphaRef;
  vec4 fogColor;
  ivec4 fogMode;  // fog on, pixel fog mode, add specular
  vec4 fogParams;
  vec4 bumpMatrix;
  vec4 bumpLuminance;
  vec4 distanceFade;  // start, end, on
} fu;

// A draw's own fragment program is made for the state it draws with: these constants
// carry what that state fixes, so that the compiler keeps only the branches the draw
// takes (a software rasteriser pays for every branch on every pixel). The general
// program reads the same values from the block. For OpenGL the back end defines
// SKV_KEYED and each constant's value ahead of this text; for SPIR-V it sets the
// constants' values in the module.
#if defined(SKV_VK)
layout(constant_id = 0) const bool kKeyed = false;
layout(constant_id = 1) const int kStage0Op = 0;
layout(constant_id = 2) const int kStage0Arg1 = 0;
layout(constant_id = 3) const int kStage0Arg2 = 0;
layout(constant_id = 4) const int kStage0AlphaOp = 0;
layout(constant_id = 5) const int kStage0AlphaArg1 = 0;
layout(constant_id = 6) const int kStage0AlphaArg2 = 0;
layout(constant_id = 7) const int kStage0Kind = 0;
layout(constant_id = 8) const int kStage0Point = 0;
layout(constant_id = 9) const int kStage1Op = 0;
layout(constant_id = 10) const int kStage1Arg1 = 0;
layout(constant_id = 11) const int kStage1Arg2 = 0;
layout(constant_id = 12) const int kStage1AlphaOp = 0;
layout(constant_id = 13) const int kStage1AlphaArg1 = 0;
layout(constant_id = 14) const int kStage1AlphaArg2 = 0;
layout(constant_id = 15) const int kStage1Kind = 0;
layout(constant_id = 16) const int kStage1Point = 0;
layout(constant_id = 17) const int kAlphaTest = 0;
layout(constant_id = 18) const int kAlphaFunc = 0;
layout(constant_id = 19) const int kFog = 0;
layout(constant_id = 20) const int kFogMode = 0;
layout(constant_id = 21) const int kSpecularAdd = 0;
layout(constant_id = 22) const int kFade = 0;
#define KEYED(constant, uniform) (kKeyed ? (constant) : (uniform))
#elif defined(SKV_KEYED)
#define KEYED(constant, uniform) (constant)
#else
#define KEYED(constant, uniform) (uniform)
#endif

SKV_SAMPLER(0) uniform sampler2D tex0;
SKV_SAMPLER(1) uniform samplerCube cube0;
SKV_SAMPLER(2) uniform sampler2D tex1;
SKV_SAMPLER(3) uniform samplerCube cube1;
SKV_SAMPLER(4) uniform sampler2D backdrop;
SKV_SAMPLER(5) uniform sampler2D native0;
SKV_SAMPLER(6) uniform sampler2D native1;

#ifdef SKV_VK
layout(location = 0) in vec4 inDiffuse;
layout(location = 1) in vec4 inSpecular;
layout(location = 2) in vec4 inTex0;
layout(location = 3) in vec4 inTex1;
layout(location = 4) in float inFog;
layout(location = 5) in float inEyeDepth;
layout(location = 6) in vec3 inEyePosition;
#else
in vec4 varying0;
in vec4 varying1;
in vec4 varying2;
in vec4 varying3;
in float varying4;
in float varying5;
in vec3 eyePosition;
#define inDiffuse varying0
#define inSpecular varying1
#define inTex0 varying2
#define inTex1 varying3
#define inFog varying4
#define inEyeDepth varying5
#define inEyePosition eyePosition
#endif

layout(location = 0) out vec4 outColor;

// The single-precision values of 1/3 and 2/3.
const float kOneThird = 0.3333333432674407958984375;
const float kTwoThirds = 0.666666686534881591796875;

vec4 Arg(int arg, vec4 current, vec4 texel) {
  int select = arg & 15;
  vec4 v = current;
  if (select == 0) v = inDiffuse;
  else if (select == 2) v = texel;
  else if (select == 3) v = fu.textureFactor;
  else if (select == 4) v = inSpecular;
  if ((arg & 16) != 0) v = vec4(1.0) - v;
  if ((arg & 32) != 0) v = vec4(v.a);
  return v;
}

vec4 Op(int op, vec4 a, vec4 b) {
  if (op == 2) return a;
  if (op == 3) return b;
  if (op == 4) return a * b;
  if (op == 5) return clamp(2.0 * a * b, 0.0, 1.0);
  if (op == 6) return clamp(4.0 * a * b, 0.0, 1.0);
  if (op == 7) return clamp(a + b, 0.0, 1.0);
  if (op == 8) return clamp(a + b - 0.5, 0.0, 1.0);
  if (op == 9) return clamp(2.0 * (a + b - 0.5), 0.0, 1.0);
  if (op == 10) return clamp(a - b, 0.0, 1.0);
  return a;
}

bool Compare(int function, float a, float b) {
  if (function == 1) return false;
  if (function == 2) return a < b;
  if (function == 3) return a == b;
  if (function == 4) return a <= b;
  if (function == 5) return a > b;
  if (function == 6) return a != b;
  if (function == 7) return a >= b;
  return true;
}

float SignedByte(float v) {
  float b = floor(v * 255.0 + 0.5);
  if (b >= 128.0) b -= 256.0;
  return b / 128.0;
}

// Derivatives are taken before any branch that could differ within a pixel quad.
vec4 SampleScaledPoint(sampler2D t, vec2 uv) {
  vec2 size = vec2(textureSize(t, 0));
  vec2 p = uv * size;
  vec2 d = fwidth(p);
  if (abs(d.x - 1.0) <= 0.01) p.x = floor(p.x) + 0.5;
  if (abs(d.y - 1.0) <= 0.01) p.y = floor(p.y) + 0.5;
  return textureLod(t, p / size, 0.0);
}

vec4 SampleDistanceField(sampler2D t, vec2 uv) {
  vec4 s = texture(t, uv);
  float w = max(fwidth(s.a), 0.00001);
  return vec4(s.rgb, clamp((s.a - 0.5) / w + 0.5, 0.0, 1.0));
}

vec4 SampleMenuDot(sampler2D t, vec2 uv) {
  vec2 size = vec2(textureSize(t, 0));
  vec2 p = uv * size;
  vec2 fw = fwidth(p);
  vec4 exact = SampleScaledPoint(t, uv);
  float radius = size.x < 24.0 ? 5.5 : 9.0;
  float dist = length(p - vec2(radius)) - radius;
  float coverage = clamp(0.5 - dist / max(fwidth(dist), 0.00001), 0.0, 1.0);
  if (fw.x >= 0.999 && fw.y >= 0.999) return exact;
  return vec4(1.0, 1.0, 1.0, coverage);
}

float IconCoverage(float d, float w) { return clamp((d - 0.5) / max(w, 0.00001) + 0.5, 0.0, 1.0); }

vec4 SampleVectorIcon(sampler2D field, sampler2D own, vec2 uv, int scaledPoint) {
  vec2 fw = fwidth(uv * vec2(textureSize(own, 0)));
  vec4 ownTexel = scaledPoint != 0 ? SampleScaledPoint(own, uv) : texture(own, uv);
  vec2 band = vec2(1.0, kOneThird);
  vec2 halfTexel = 0.5 / vec2(textureSize(field, 0));
  vec2 fieldUV = clamp(uv * band, halfTexel, band - halfTexel);
  vec4 distances = textureLod(field, fieldUV, 0.0);
  vec4 colour = textureLod(field, fieldUV + vec2(0.0, kOneThird), 0.0);
  vec4 detail = textureLod(field, fieldUV + vec2(0.0, kTwoThirds), 0.0);
  float inkWidth = fwidth(distances.g);
  float edgeWidth = fwidth(distances.b);
  if (fw.x >= 0.999 && fw.y >= 0.999) return ownTexel;
  float ink = distances.r > 0.5 ? IconCoverage(distances.g, inkWidth) : 1.0;
  return vec4(mix(detail, colour, ink).rgb, IconCoverage(distances.b, edgeWidth));
}

vec4 Sample(int kind, int scaledPoint, sampler2D t, samplerCube c, sampler2D nativeTexture, vec4 coordinate) {
  if (kind == 2) return texture(c, coordinate.xyz);
  if (kind == 0) return vec4(1.0);
  if (kind == 4) return SampleDistanceField(t, coordinate.xy);
  if (kind == 5) return SampleMenuDot(t, coordinate.xy);
  if (kind == 6) return SampleVectorIcon(t, nativeTexture, coordinate.xy, scaledPoint);
  if (scaledPoint != 0) return SampleScaledPoint(t, coordinate.xy);
  return texture(t, coordinate.xy);
}

vec4 Combine(ivec4 stage, ivec4 stageB, vec4 current, vec4 texel) {
  vec4 colour = Op(stage.x, Arg(stage.y, current, texel), Arg(stage.z, current, texel));
  float alpha = stage.w == 1 ? current.a : Op(stage.w, Arg(stageB.x, current, texel), Arg(stageB.y, current, texel)).a;
  return vec4(colour.rgb, alpha);
}

void main() {
  ivec4 stage0 = KEYED(ivec4(kStage0Op, kStage0Arg1, kStage0Arg2, kStage0AlphaOp), fu.stage0);
  ivec4 stage0b = KEYED(ivec4(kStage0AlphaArg1, kStage0AlphaArg2, kStage0Kind, kStage0Point), fu.stage0b);
  ivec4 stage1 = KEYED(ivec4(kStage1Op, kStage1Arg1, kStage1Arg2, kStage1AlphaOp), fu.stage1);
  ivec4 stage1b = KEYED(ivec4(kStage1AlphaArg1, kStage1AlphaArg2, kStage1Kind, kStage1Point), fu.stage1b);
  ivec2 alphaTest = KEYED(ivec2(kAlphaTest, kAlphaFunc), fu.alphaTest.xy);
  ivec3 fogMode = KEYED(ivec3(kFog, kFogMode, kSpecularAdd), fu.fogMode.xyz);
  bool fade = KEYED(kFade != 0, fu.distanceFade.z != 0.0);

  vec4 current = inDiffuse;
  vec2 bumpOffset = vec2(0.0);
  float luminance = 1.0;

  if (stage0.x != 1) {
    if (stage0.x == 22 || stage0.x == 23) {
      vec4 bump = texture(tex0, inTex0.xy);
      float du = SignedByte(bump.r);
      float dv = SignedByte(bump.g);
      bumpOffset = vec2(du * fu.bumpMatrix.x + dv * fu.bumpMatrix.z, du * fu.bumpMatrix.y + dv * fu.bumpMatrix.w);
      if (stage0.x == 23) luminance = clamp(bump.b * fu.bumpLuminance.x + fu.bumpLuminance.y, 0.0, 1.0);
    } else {
      vec4 texel = Sample(stage0b.z, stage0b.w, tex0, cube0, native0, inTex0);
      current = Combine(stage0, stage0b, current, texel);
    }
    if (stage1.x != 1) {
      vec4 coordinate = inTex1 + vec4(bumpOffset, 0.0, 0.0);
      vec4 texel = Sample(stage1b.z, stage1b.w, tex1, cube1, native1, coordinate);
      texel.rgb *= luminance;
      current = Combine(stage1, stage1b, current, texel);
    }
  }

  if (fogMode.z != 0) current.rgb = clamp(current.rgb + inSpecular.rgb, 0.0, 1.0);

  if (alphaTest.x != 0 &&
      !Compare(alphaTest.y, floor(current.a * 255.0 + 0.5), floor(fu.alphaRef.x * 255.0 + 0.5))) {
    discard;
  }

  if (fogMode.x != 0) {
    float f = inFog;
    if (fogMode.y == 3) {
      float range = fu.fogParams.y - fu.fogParams.x;
      f = range == 0.0 ? 1.0 : clamp((fu.fogParams.y - inEyeDepth) / range, 0.0, 1.0);
    }
    current.rgb = mix(fu.fogColor.rgb, current.rgb, f);
  }

  if (fade) {
    float f = smoothstep(fu.distanceFade.x, fu.distanceFade.y, length(inEyePosition));
    if (f > 0.0) current.rgb = mix(current.rgb, texelFetch(backdrop, ivec2(gl_FragCoord.xy), 0).rgb, f);
  }

  outColor = current;
}
