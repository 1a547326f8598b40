/*
 * Declares the byte spans through which the renderer's compiled shaders are reached.
 */
#pragma once

#include <span>

#include "engine/render/vulkan/effect_shader_code.hpp"

// SPIR-V of the renderer's shaders, compiled from engine/render/shaders at build time.
namespace engine::render::shader_code {

// Vulkan takes SPIR-V as 32-bit words, so the bytes behind a span need four-byte alignment and a
// length divisible by four before they go to vkCreateShaderModule.
extern const std::span<const unsigned char> mesh_vert;
extern const std::span<const unsigned char> mesh2d_vert;
extern const std::span<const unsigned char> pbr_frag;
extern const std::span<const unsigned char> fullscreen_vert;
extern const std::span<const unsigned char> tonemap_frag;
extern const std::span<const unsigned char> ui_vert;
extern const std::span<const unsigned char> ui_frag;
extern const std::span<const unsigned char> shadow_vert;
extern const std::span<const unsigned char> shadow_mask_frag;
extern const std::span<const unsigned char> gizmo_vert;
extern const std::span<const unsigned char> gizmo_frag;

}  // namespace engine::render::shader_code
