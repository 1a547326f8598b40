#version 450

// One mip level of the glossy environment cube: each texel holds the environment's radiance
// averaged over the GGX lobe of the level's roughness around the texel's direction, with the view
// along that direction (the split-sum approximation). Importance sampled; each sample reads the
// source at the mip level whose texels cover the solid angle the sample stands for, so few
// samples give a smooth result.
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 0) uniform samplerCube source;
layout(set = 0, binding = 1, rgba16f) uniform writeonly image2DArray target;
layout(push_constant) uniform Prefilter {
  float perceptual_roughness;
  uint size;          // texels per side of this level
  uint sample_count;  // 1 for a mirror
  float source_size;  // texels per side of the source's first level
} pc;

const float kPi = 3.14159265359;

// The direction through texel coordinates s, t (each -1 to 1) of a cube face, in the order
// +X, -X, +Y, -Y, +Z, -Z, as cubes are sampled.
vec3 face_direction(uint face, float s, float t) {
  if (face == 0u) return vec3(1.0, -t, -s);
  if (face == 1u) return vec3(-1.0, -t, s);
  if (face == 2u) return vec3(s, 1.0, t);
  if (face == 3u) return vec3(s, -1.0, -t);
  if (face == 4u) return vec3(s, -t, 1.0);
  return vec3(-s, -t, -1.0);
}

vec2 hammersley(uint i, uint count) {
  return vec2(float(i) / float(count), float(bitfieldReverse(i)) * 2.3283064365386963e-10);
}

void main() {
  uvec3 id = gl_GlobalInvocationID;
  if (id.x >= pc.size || id.y >= pc.size) return;
  float s = 2.0 * (float(id.x) + 0.5) / float(pc.size) - 1.0;
  float t = 2.0 * (float(id.y) + 0.5) / float(pc.size) - 1.0;
  vec3 n = normalize(face_direction(id.z, s, t));
  // A source texel's solid angle, and the level where one texel covers a texel of this level.
  float source_texel = 4.0 * kPi / (6.0 * pc.source_size * pc.source_size);
  float own_lod = max(log2(pc.source_size / float(pc.size)), 0.0);
  if (pc.sample_count <= 1u) {
    imageStore(target, ivec3(id), vec4(textureLod(source, n, own_lod).rgb, 1.0));
    return;
  }
  float a = pc.perceptual_roughness * pc.perceptual_roughness;
  float a2 = a * a;
  vec3 up = abs(n.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
  vec3 tangent = normalize(cross(up, n));
  vec3 bitangent = cross(n, tangent);
  vec3 sum = vec3(0.0);
  float weight = 0.0;
  for (uint i = 0u; i < pc.sample_count; ++i) {
    vec2 xi = hammersley(i, pc.sample_count);
    float phi = 2.0 * kPi * xi.x;
    float cos_theta = sqrt((1.0 - xi.y) / (1.0 + (a2 - 1.0) * xi.y));
    float sin_theta = sqrt(1.0 - cos_theta * cos_theta);
    vec3 h = tangent * (sin_theta * cos(phi)) + bitangent * (sin_theta * sin(phi)) + n * cos_theta;
    vec3 l = 2.0 * cos_theta * h - n;
    float n_dot_l = dot(n, l);
    if (n_dot_l <= 0.0) continue;
    // With the view along n, the pdf of l is D(h) / 4.
    float f = (cos_theta * a2 - cos_theta) * cos_theta + 1.0;
    float pdf = a2 / (kPi * f * f) * 0.25;
    float sample_angle = 1.0 / (float(pc.sample_count) * pdf);
    float lod = max(0.5 * log2(sample_angle / source_texel), own_lod);
    sum += textureLod(source, l, lod).rgb * n_dot_l;
    weight += n_dot_l;
  }
  imageStore(target, ivec3(id), vec4(sum / max(weight, 1e-6), 1.0));
}
