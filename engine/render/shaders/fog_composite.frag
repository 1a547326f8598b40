#version 450

// The fog image, sized down, laid over the camera's target: dst = light + dst * transmittance.
layout(set = 0, binding = 0) uniform sampler2D fog_image;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_color;

void main() {
  out_color = texture(fog_image, in_uv);
}
