// Model vertices: transform, eight lights, texture-coordinate generation, vertex fog.
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec4 inDiffuse;
layout(location = 3) in vec4 inSpecular;
layout(location = 4) in vec2 inTex0;
layout(location = 5) in vec2 inTex1;

vec4 MaterialColor(int source, vec4 material, vec4 color1, vec4 color2) {
  if (vu.lightFlags.y != 0) {
    if (source == 1) return color1;
    if (source == 2) return color2;
  }
  return material;
}

vec4 TexCoord(int stage, vec3 eye, vec3 n) {
  int index = vu.texCoordIndex[stage];
  int transform = vu.texCoordIndex[stage + 2];
  vec4 tc;
  if (((index >> 16) & 0xFFFF) == 3) {
    vec3 e = normalize(-eye);
    tc = vec4(2.0 * dot(e, n) * n - e, 1.0);
  } else {
    vec2 uv = (index & 0xFFFF) == 1 ? inTex1 : inTex0;
    tc = vec4(uv, 1.0, 0.0);
  }
  if (transform != 0) tc = vec4((vu.textureMatrix[stage] * vec4(tc.xyz, 1.0)).xyz, 1.0);
  return tc;
}

void main() {
  vec4 color1 = inDiffuse.zyxw;
  vec4 color2 = inSpecular.zyxw;
  vec4 eye = vu.worldView * vec4(inPosition, 1.0);
  vec3 n = mat3(vu.worldView) * inNormal;
  if (vu.fogFlags.y != 0 && dot(n, n) > 0.0) n = normalize(n);

  vec4 diffuse = color1;
  vec4 specular = color2;
  if (vu.lightFlags.x != 0) {
    vec4 matDiffuse = MaterialColor(vu.sources.x, vu.materialDiffuse, color1, color2);
    vec4 matSpecular = MaterialColor(vu.sources.y, vu.materialSpecular, color1, color2);
    vec4 matAmbient = MaterialColor(vu.sources.z, vu.materialAmbient, color1, color2);
    vec4 matEmissive = MaterialColor(vu.sources.w, vu.materialEmissive, color1, color2);
    vec3 ambient = vu.globalAmbient.rgb;
    vec3 diffuseSum = vec3(0.0);
    vec3 specularSum = vec3(0.0);
    vec3 toEye = vu.lightFlags.w != 0 ? normalize(-eye.xyz) : vec3(0.0, 0.0, -1.0);
    for (int i = 0; i < 8; ++i) {
      Light light = vu.lights[i];
      if (light.spot.z == 0.0) continue;
      int type = int(light.position.w);
      vec3 L;
      float atten = 1.0;
      float spotFactor = 1.0;
      if (type == 3) {
        L = normalize(-light.direction.xyz);
      } else {
        vec3 toLight = light.position.xyz - eye.xyz;
        float d = length(toLight);
        if (d > light.direction.w) continue;
        L = d > 0.0 ? toLight / d : vec3(0.0, 0.0, 1.0);
        float denom = light.attenuation.x + light.attenuation.y * d + light.attenuation.z * d * d;
        atten = denom > 0.0 ? 1.0 / denom : 1.0;
        if (type == 2) {
          float rho = dot(-L, normalize(light.direction.xyz));
          if (rho <= light.spot.y) {
            spotFactor = 0.0;
          } else if (rho < light.spot.x) {
            spotFactor = pow((rho - light.spot.y) / max(light.spot.x - light.spot.y, 0.000001), light.attenuation.w);
          }
        }
      }
      float scale = atten * spotFactor;
      ambient += light.ambient.rgb * scale;
      float nDotL = max(dot(n, L), 0.0);
      diffuseSum += light.diffuse.rgb * nDotL * scale;
      if (vu.lightFlags.z != 0 && nDotL > 0.0) {
        vec3 h = normalize(toEye + L);
        specularSum += light.specular.rgb * pow(max(dot(n, h), 0.0), vu.globalAmbient.w) * scale;
      }
    }
    diffuse = vec4(clamp(matEmissive.rgb + ambient * matAmbient.rgb + diffuseSum * matDiffuse.rgb, 0.0, 1.0),
                   matDiffuse.a);
    specular = vec4(clamp(specularSum * matSpecular.rgb, 0.0, 1.0), color2.a);
  }

  float fog = vu.fogFlags.z != 0 ? color2.a : 1.0;
  if (vu.fogFlags.x == 3) {
    float range = vu.fogParams.y - vu.fogParams.x;
    fog = range == 0.0 ? 1.0 : clamp((vu.fogParams.y - eye.z) / range, 0.0, 1.0);
  }

  outDiffuse = diffuse;
  outSpecular = specular;
  outTex0 = TexCoord(0, eye.xyz, n);
  outTex1 = TexCoord(1, eye.xyz, n);
  outFog = fog;
  outEyeDepth = eye.z;
  outEyePosition = eye.xyz;
  vec4 clip = vu.projection * eye;
  clip.xy += vu.target.zw * clip.w;
  EmitPosition(clip);
}
