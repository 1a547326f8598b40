// Frame-wide data (set 0), shared by the mesh shaders and by any pass that lights or shadows
// something: views with their light clusters, lights, shadow maps, instance transforms.

const uint kMaxDirectionalShadowPages = 4u;
const uint kMaxSpotShadows = 16u;
const uint kMaxCascades = 4u;

struct View {
  mat4 clip_from_world;
  vec4 view_z_row;          // view-space z of a world point: dot(view_z_row, vec4(p, 1))
  vec4 position_exposure;   // xyz camera position, w exposure factor
  vec4 cluster_scale;       // x, y tiles per pixel; z, w depth slice scale and bias
  uvec4 cluster_info;       // x first cluster, y orthographic, z first directional light,
                            // w directional lights without shadows | those with << 16 (listed after)
};

struct Instance {
  mat4 world_from_local;
};

// A point (kind 0) or spot (kind 1) light.
struct Light {
  vec4 position_range;      // xyz position, w range
  vec4 color_radius;        // rgb colour * luminous intensity (cd), w bulb radius
  vec4 direction_kind;      // xyz direction a spot shines, w kind
  vec4 spot_shadow;         // x, y cone scale and offset; z shadow map (-1 none: spot maps are
                            // tile map % 4 of page map / 4, cube maps whole); w depth bias
  vec4 shadow;              // x normal bias per metre of distance, y near plane, z 1 lights fog
};

struct DirectionalLight {
  vec4 direction_cascades;  // xyz direction the light travels, w cascades (0: no shadow)
  vec4 color_layer;         // rgb colour * illuminance (lux), w shadow page (cascade i: tile i)
  vec4 bias;                // y 1 when it lights fog
};

// A directional light with shadows, again, as its shadow page's look-up reads it. Every cascade
// shares the light's axes, so a point is taken into the light's frame (`axis_x`, `axis_y`, the
// direction) and each cascade is a scale and an offset of that frame.
struct DirectionalShadow {
  vec4 direction_bias;      // xyz direction the light travels, w depth bias (metres)
  vec4 color_cascades;      // rgb colour * illuminance (lux), w cascades
  vec4 axis_x;              // xyz the light frame's axis across the map's u
  vec4 axis_y;              // xyz, across v
  vec4 cascade_far;         // view depth where each cascade ends (the largest float if none)
  vec4 cascade_scale[4];    // u, v and depth per metre along the axes; w normal bias (metres)
  vec4 cascade_offset[4];   // u, v and depth at the frame's origin
};

layout(set = 0, binding = 0, std430) readonly buffer Views { View views[]; };
layout(set = 0, binding = 1, std430) readonly buffer Lights {
  vec4 ambient;             // rgb = colour * brightness
  Light lights[];
};
layout(set = 0, binding = 2, std430) readonly buffer Instances { Instance instances[]; };
// Per drawn instance, in draw order: the instance it shows (instanced draws index this).
layout(set = 0, binding = 3, std430) readonly buffer DrawInstances { uint draw_instances[]; };
// Two words per cluster: see cluster_list in local_lights.glsl. Lists name lights by their index
// in `lights`, spots with shadows by their map (`spot_shadows`).
layout(set = 0, binding = 4, std430) readonly buffer Clusters { uint clusters[]; };
layout(set = 0, binding = 5, std430) readonly buffer ClusterLights { uint cluster_lights[]; };
layout(set = 0, binding = 6, std430) readonly buffer DirectionalLights {
  DirectionalLight directional_lights[];
};
// A spot light with a shadow map, again, with the map's projection to its page's normalised
// device coordinates.
struct SpotShadow {
  Light light;
  mat4 from_world;
};

// What the shadow look-ups read, in a uniform buffer: a software GPU reads a storage buffer lane
// by lane, with a branch for each, a uniform buffer in one gather, or once for all lanes at an
// offset the draw's constants give. Directional lights by shadow page, spot lights by map.
layout(set = 0, binding = 7, std140) uniform ShadowLookups {
  DirectionalShadow directional_shadows[kMaxDirectionalShadowPages];
  SpotShadow spot_shadows[kMaxSpotShadows];
};
layout(set = 0, binding = 8) uniform sampler2DArrayShadow directional_shadow_maps;
layout(set = 0, binding = 9) uniform sampler2DArrayShadow spot_shadow_maps;
layout(set = 0, binding = 10) uniform samplerCubeArrayShadow point_shadow_maps;

const uint kClusterTilesX = 16u;
const uint kClusterTilesY = 9u;
const uint kClusterSlices = 24u;
