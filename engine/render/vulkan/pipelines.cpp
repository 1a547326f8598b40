/*
 * Builds the renderer's descriptor layouts, pipeline layouts and pipelines. The free functions
 * wrap Vulkan's creation calls, and `create_pipeline` turns a `PipelineDesc` into a graphics
 * pipeline for dynamic rendering. The `Pipelines` constructor makes the set layouts a pipeline
 * layout needs before that layout, and the shadow and gizmo pipelines last. Mesh, tone mapping, UI
 * and custom pipelines are compiled on first request and kept in maps until the destructor, so a
 * first request costs a compile and later ones a look-up. Their handles belong to `Pipelines`, and
 * callers must not destroy them.
 */
#include "engine/render/vulkan/pipelines.hpp"

#include <array>
#include <vector>

#include "engine/log/log.hpp"
#include "engine/render/vulkan/shader_code.hpp"
#include "engine/render/vulkan/vk_check.hpp"

namespace engine::render::vk {
namespace {

// Vulkan takes the size in bytes but reads 32-bit words, so `code` must be aligned to 4 bytes and
// its length must be a multiple of 4. The caller owns the module and may destroy it once the
// pipeline has been created.
VkShaderModule create_module(VkDevice device, std::span<const unsigned char> code) {
  VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  info.codeSize = code.size();
  info.pCode = reinterpret_cast<const std::uint32_t*>(code.data());
  VkShaderModule module;
  check(vkCreateShaderModule(device, &info, nullptr, &module), "vkCreateShaderModule");
  return module;
}

}  // namespace

VkDescriptorSetLayout create_set_layout(VkDevice device,
                                        std::span<const VkDescriptorSetLayoutBinding> bindings) {
  VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  info.bindingCount = static_cast<std::uint32_t>(bindings.size());
  info.pBindings = bindings.data();
  VkDescriptorSetLayout layout;
  check(vkCreateDescriptorSetLayout(device, &info, nullptr, &layout),
        "vkCreateDescriptorSetLayout");
  return layout;
}

// The position in `sets` is the set number in the shaders. The one push range starts at offset 0
// and covers all of `push_stages`, so vkCmdPushConstants has to name the same stages.
VkPipelineLayout create_layout(VkDevice device, std::span<const VkDescriptorSetLayout> sets,
                               std::uint32_t push_size, VkShaderStageFlags push_stages) {
  VkPushConstantRange range{push_stages, 0, push_size};
  VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  info.setLayoutCount = static_cast<std::uint32_t>(sets.size());
  info.pSetLayouts = sets.data();
  // Vulkan does not allow a range of size 0, so a layout without push constants declares none and
  // the pointer is ignored.
  info.pushConstantRangeCount = push_size > 0 ? 1 : 0;
  info.pPushConstantRanges = &range;
  VkPipelineLayout layout;
  check(vkCreatePipelineLayout(device, &info, nullptr, &layout), "vkCreatePipelineLayout");
  return layout;
}

VkPipeline create_compute_pipeline(VkDevice device, VkPipelineLayout layout,
                                   std::span<const unsigned char> code) {
  VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
  info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
                nullptr,
                0,
                VK_SHADER_STAGE_COMPUTE_BIT,
                create_module(device, code),
                "main",
                nullptr};
  info.layout = layout;
  VkPipeline pipeline;
  VkResult result = vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
  // Destroyed before the result is checked, so a failed creation does not leave the module behind.
  vkDestroyShaderModule(device, info.stage.module, nullptr);
  check(result, "vkCreateComputePipelines");
  return pipeline;
}

VkWriteDescriptorSet image_write(VkDescriptorSet set, std::uint32_t binding, VkDescriptorType type,
                                 const VkDescriptorImageInfo* info) {
  VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
  write.dstSet = set;
  write.dstBinding = binding;
  write.descriptorCount = 1;
  write.descriptorType = type;
  write.pImageInfo = info;
  return write;
}

VkWriteDescriptorSet buffer_write(VkDescriptorSet set, std::uint32_t binding, VkDescriptorType type,
                                  const VkDescriptorBufferInfo* info) {
  VkWriteDescriptorSet write = image_write(set, binding, type, nullptr);
  write.pBufferInfo = info;
  return write;
}

VkPipeline create_pipeline(VkDevice device, const PipelineDesc& desc) {
  VkShaderModule vs = create_module(device, desc.vertex);
  VkShaderModule fs = desc.fragment.empty() ? VK_NULL_HANDLE : create_module(device, desc.fragment);
  // Specialisation values in id order: alpha mode, number of shadowed directional lights, shadowed
  // spots, environment, shadowed points, plain directional lights, linear filtering. With features
  // 0x25 the count is 0x25 >> 4 = 2 and bits 0 and 2 are set, giving {alpha_mode, 2, 0, 1, 0, 1,
  // filter}. The default ~0u yields a count of 7, which the minimum holds at 4, and turns each
  // flag on.
  const std::uint32_t constants[7] = {
      desc.alpha_mode,
      std::min((desc.features >> kFeatureDirectionalShadowShift) & 7u, 4u),
      (desc.features >> 1) & 1u,
      (desc.features >> 2) & 1u,
      (desc.features >> 3) & 1u,
      desc.features & kFeaturePlainDirectional,
      desc.linear_shadow_filter ? 1u : 0u};
  VkSpecializationMapEntry entries[7];
  // Id i reads four bytes at offset 4 * i, so id 6 reads at 24 of the 28. Vulkan ignores ids that
  // a shader does not declare, which lets one table serve different fragment shaders.
  for (std::uint32_t i = 0; i < 7; ++i)
    entries[i] = {i, static_cast<std::uint32_t>(i * sizeof(std::uint32_t)), sizeof(std::uint32_t)};
  VkSpecializationInfo specialization{7, entries, sizeof(constants), constants};
  std::array<VkPipelineShaderStageCreateInfo, 2> stages{};
  stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
               nullptr,
               0,
               VK_SHADER_STAGE_VERTEX_BIT,
               vs,
               "main",
               nullptr};
  stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
               nullptr,
               0,
               VK_SHADER_STAGE_FRAGMENT_BIT,
               fs,
               "main",
               &specialization};

  // One mesh vertex is 48 bytes: three floats at 0, three at 12, two at 24 and four at 32.
  VkVertexInputBindingDescription binding{0, 48, VK_VERTEX_INPUT_RATE_VERTEX};
  std::array<VkVertexInputAttributeDescription, 4> attributes{{
      {0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
      {1, 0, VK_FORMAT_R32G32B32_SFLOAT, 12},
      {2, 0, VK_FORMAT_R32G32_SFLOAT, 24},
      {3, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 32},
  }};
  std::uint32_t attribute_count = 4;
  if (desc.vertices == Vertices::MeshPositionUv) {
    // The UV entry moves up one place but keeps location 2 and offset 24, and the stride stays 48,
    // so full mesh vertex buffers can be read without repacking.
    attributes[1] = attributes[2];
    attribute_count = 2;
  } else if (desc.vertices == Vertices::Gizmo) {
    binding.stride = 32;
    attributes[0] = {0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0};
    attributes[1] = {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 16};
    attribute_count = 2;
  }
  VkPipelineVertexInputStateCreateInfo vertex_input{
      VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  // Without vertex data the state stays zeroed and a draw needs no vertex buffer bound, as with
  // the three-vertex full-screen draws.
  if (desc.vertices != Vertices::None) {
    vertex_input.vertexBindingDescriptionCount = 1;
    vertex_input.pVertexBindingDescriptions = &binding;
    vertex_input.vertexAttributeDescriptionCount = attribute_count;
    vertex_input.pVertexAttributeDescriptions = attributes.data();
  }
  VkPipelineInputAssemblyStateCreateInfo assembly{
      VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  assembly.topology = desc.topology;
  VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
  viewport.viewportCount = 1;
  viewport.scissorCount = 1;
  VkPipelineRasterizationStateCreateInfo raster{
      VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
  raster.polygonMode = VK_POLYGON_MODE_FILL;
  // Takes effect only in pipelines without mesh vertices; for the others cull mode is dynamic and
  // this value is ignored.
  raster.cullMode = VK_CULL_MODE_NONE;
  raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  raster.lineWidth = 1.0f;
  VkPipelineMultisampleStateCreateInfo multisample{
      VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
  multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  VkPipelineDepthStencilStateCreateInfo depth{
      VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
  depth.depthTestEnable = desc.depth_format != VK_FORMAT_UNDEFINED && desc.depth_test;
  // Vulkan writes no depth while the depth test is off, so `depth_write` has an effect only
  // together with the test.
  depth.depthWriteEnable = desc.depth_write;
  depth.depthCompareOp = VK_COMPARE_OP_GREATER_OR_EQUAL;  // reversed depth: near is 1
  VkPipelineColorBlendAttachmentState attachment{};
  attachment.colorWriteMask = 0xF;
  if (desc.blend) {
    attachment.blendEnable = VK_TRUE;
    attachment.srcColorBlendFactor = desc.src_color;
    attachment.dstColorBlendFactor = desc.dst_color;
    attachment.colorBlendOp = VK_BLEND_OP_ADD;
    // Coverage accumulates whatever the colour factors are: alpha 0.5 over 0.5 gives 0.5 + 0.5 *
    // (1 - 0.5) = 0.75.
    attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    attachment.alphaBlendOp = VK_BLEND_OP_ADD;
  }
  VkPipelineColorBlendStateCreateInfo blend{
      VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
  bool has_color = desc.color_format != VK_FORMAT_UNDEFINED;
  blend.attachmentCount = has_color ? 1 : 0;
  blend.pAttachments = &attachment;
  // Dynamic state must be set in the command buffer before drawing: viewport and scissor for each
  // pipeline made here, and cull mode too for those with mesh vertices.
  std::vector<VkDynamicState> dynamic = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  if (desc.vertices == Vertices::Mesh || desc.vertices == Vertices::MeshPositionUv)
    dynamic.push_back(VK_DYNAMIC_STATE_CULL_MODE);
  VkPipelineDynamicStateCreateInfo dynamic_state{
      VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
  dynamic_state.dynamicStateCount = static_cast<std::uint32_t>(dynamic.size());
  dynamic_state.pDynamicStates = dynamic.data();
  // Dynamic rendering has no render pass object, so the attachment formats are chained in here;
  // they must match the images that rendering begins with.
  VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
  rendering.colorAttachmentCount = has_color ? 1 : 0;
  rendering.pColorAttachmentFormats = has_color ? &desc.color_format : nullptr;
  rendering.depthAttachmentFormat = desc.depth_format;

  VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO, &rendering};
  info.stageCount = fs != VK_NULL_HANDLE ? 2 : 1;
  info.pStages = stages.data();
  info.pVertexInputState = &vertex_input;
  info.pInputAssemblyState = &assembly;
  info.pViewportState = &viewport;
  info.pRasterizationState = &raster;
  info.pMultisampleState = &multisample;
  info.pDepthStencilState = &depth;
  info.pColorBlendState = &blend;
  info.pDynamicState = &dynamic_state;
  info.layout = desc.layout;
  VkPipeline pipeline;
  VkResult result = vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
  vkDestroyShaderModule(device, vs, nullptr);
  if (fs != VK_NULL_HANDLE) vkDestroyShaderModule(device, fs, nullptr);
  check(result, "vkCreateGraphicsPipelines");
  return pipeline;
}

bool depth_filters_linearly(VkPhysicalDevice device) {
  VkFormatProperties props;
  vkGetPhysicalDeviceFormatProperties(device, kDepthFormat, &props);
  return (props.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) != 0;
}

Pipelines::Pipelines(const Context& context)
    : context_(context), linear_shadow_filter_(depth_filters_linearly(context.physical_device)) {
  VkDevice device = context.device;
  constexpr VkShaderStageFlags kBoth = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
  std::array<VkDescriptorSetLayoutBinding, kSceneBindings> scene{};
  // Binding 7 is tested first because it is also below kSceneBuffers (8) and would otherwise
  // become a storage buffer.
  for (std::uint32_t i = 0; i < kSceneBindings; ++i) {
    scene[i] = {i,
                i == kShadowLookupsBinding ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
                : i < kSceneBuffers        ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER
                                           : VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER,
                1, kBoth, nullptr};
  }
  scene_set_layout = create_set_layout(device, scene);
  std::array<VkDescriptorSetLayoutBinding, kMaterialTextures> material{};
  for (std::uint32_t i = 0; i < material.size(); ++i) {
    material[i] = {i, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT,
                   nullptr};
  }
  material_set_layout = create_set_layout(device, material);
  std::array<VkDescriptorSetLayoutBinding, 1> texture{
      {{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}}};
  texture_set_layout = create_set_layout(device, texture);
  std::array<VkDescriptorSetLayoutBinding, 1> quads{
      {{0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, kBoth, nullptr}}};
  quads_set_layout = create_set_layout(device, quads);

  std::array<VkDescriptorSetLayoutBinding, 5> custom{};
  custom[0] = {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, kBoth, nullptr};
  for (std::uint32_t i = 1; i < custom.size(); ++i) {
    custom[i] = {i, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT,
                 nullptr};
  }
  custom_set_layout = create_set_layout(device, custom);

  std::array<VkDescriptorSetLayoutBinding, 2> environment{{
      {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
      {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
  }};
  environment_set_layout = create_set_layout(device, environment);
  // Array order fixes the set numbers: scene 0, material 1, environment 2. The shadow layout
  // repeats the first two.
  std::array<VkDescriptorSetLayout, 3> mesh_sets{scene_set_layout, material_set_layout,
                                                 environment_set_layout};
  mesh_layout = create_layout(device, mesh_sets, sizeof(DrawConstants), kBoth);
  std::array<VkDescriptorSetLayout, 2> shadow_sets{scene_set_layout, material_set_layout};
  shadow_layout = create_layout(device, shadow_sets, kShadowConstantsSize, kBoth);
  gizmo_layout = create_layout(device, {}, sizeof(float) * 16, VK_SHADER_STAGE_VERTEX_BIT);
  std::array<VkDescriptorSetLayoutBinding, 1> exposure{
      {{0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1,
        VK_SHADER_STAGE_COMPUTE_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}}};
  exposure_set_layout = create_set_layout(device, exposure);
  std::array<VkDescriptorSetLayout, 2> tonemap_sets{texture_set_layout, exposure_set_layout};
  // The 12 bytes are the three 32-bit settings that the tone mapping pass pushes, so the two must
  // change together.
  tonemap_layout = create_layout(device, tonemap_sets, 12, VK_SHADER_STAGE_FRAGMENT_BIT);
  std::array<VkDescriptorSetLayout, 2> ui_sets{quads_set_layout, texture_set_layout};
  ui_layout = create_layout(device, ui_sets, 8, kBoth);
  // Custom shaders keep the quads at set 0, as UI drawing does, and find their own uniform block
  // and images at set 1.
  std::array<VkDescriptorSetLayout, 2> custom_sets{quads_set_layout, custom_set_layout};
  custom_layout = create_layout(device, custom_sets, 64, VK_SHADER_STAGE_VERTEX_BIT);

  // One description yields both shadow pipelines. The opaque one has to be created while the
  // fragment span is still empty, which leaves it with a vertex stage alone; the mask shader is
  // added afterwards for casters cut by alpha.
  PipelineDesc shadow{shader_code::shadow_vert, {},           shadow_layout,
                      VK_FORMAT_UNDEFINED,      kDepthFormat, Vertices::MeshPositionUv};
  shadow.depth_write = true;
  shadow_opaque = create_pipeline(device, shadow);
  shadow.fragment = shader_code::shadow_mask_frag;
  shadow_mask = create_pipeline(device, shadow);
  PipelineDesc gizmo{
      shader_code::gizmo_vert, shader_code::gizmo_frag, gizmo_layout, kHdrFormat, kDepthFormat,
      Vertices::Gizmo};
  gizmo.blend = true;
  gizmo.topology = VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
  gizmo_tested = create_pipeline(device, gizmo);
  // The overlay skips the test but keeps the depth format, so both gizmo pipelines fit a pass with
  // the same depth attachment.
  gizmo.depth_test = false;
  gizmo_overlay = create_pipeline(device, gizmo);
}

VkPipeline Pipelines::mesh(std::uint32_t alpha_mode, std::uint32_t features) {
  // Features take the low 8 bits of the key and must stay below 256: four shadowed lights with
  // each flag on make 4 << 4 | 15 = 79. Alpha mode 2 with features 0x25 gives the key 0x225.
  auto [it, inserted] = mesh_.try_emplace(alpha_mode << 8 | features, VK_NULL_HANDLE);
  if (inserted) {
    PipelineDesc desc{shader_code::mesh_vert, shader_code::pbr_frag, mesh_layout, kHdrFormat,
                      kDepthFormat,           Vertices::Mesh};
    desc.alpha_mode = alpha_mode;
    desc.features = features;
    desc.linear_shadow_filter = linear_shadow_filter_;
    // Mode 2 blends: its surfaces are tested against depth but do not write it, so they do not
    // hide what is drawn behind them later.
    desc.blend = alpha_mode == 2;
    desc.depth_write = alpha_mode != 2;
    it->second = create_pipeline(context_.device, desc);
  }
  return it->second;
}

VkPipeline Pipelines::tonemap(VkFormat format) {
  // Keyed by format because a pipeline is tied to the attachment format it was created with.
  // Blending and depth stay off, so the triangle overwrites the output.
  auto [it, inserted] = tonemap_.try_emplace(format, VK_NULL_HANDLE);
  if (inserted) {
    it->second = create_pipeline(
        context_.device,
        {shader_code::fullscreen_vert, shader_code::tonemap_frag, tonemap_layout, format});
  }
  return it->second;
}

VkPipeline Pipelines::ui(VkFormat format) {
  auto [it, inserted] = ui_.try_emplace(format, VK_NULL_HANDLE);
  if (inserted) {
    PipelineDesc desc{shader_code::ui_vert, shader_code::ui_frag, ui_layout, format};
    desc.blend = true;
    it->second = create_pipeline(context_.device, desc);
  }
  return it->second;
}

// `fragment` is read only when a combination of id, mesh and format is first seen. An id must
// therefore keep naming the same code, since other code under a known combination would get the
// earlier pipeline.
VkPipeline Pipelines::custom(std::uint32_t shader_id, std::span<const std::uint32_t> fragment,
                             bool mesh, VkFormat format) {
  auto [it, inserted] = custom_.try_emplace({shader_id, mesh, format}, VK_NULL_HANDLE);
  if (inserted) {
    PipelineDesc desc{
        mesh ? shader_code::mesh2d_vert : shader_code::ui_vert,
        {reinterpret_cast<const unsigned char*>(fragment.data()), fragment.size_bytes()},
        custom_layout,
        format};
    if (mesh) desc.vertices = Vertices::MeshPositionUv;
    desc.blend = true;
    // The null entry from try_emplace stays when creation fails, so the next request for this
    // combination returns VK_NULL_HANDLE at once, without another compile or log line. Callers
    // have to check for null before binding.
    try {
      it->second = create_pipeline(context_.device, desc);
    } catch (const VulkanError& e) {
      engine::log::error("engine::render", "Fragment shader {} is unusable: {}", shader_id,
                         e.what());
    }
  }
  return it->second;
}

// The GPU must have finished with these objects, and the context must still be alive, as its
// device is used here.
Pipelines::~Pipelines() {
  VkDevice device = context_.device;
  for (auto& [format, pipeline] : tonemap_) vkDestroyPipeline(device, pipeline, nullptr);
  for (auto& [format, pipeline] : ui_) vkDestroyPipeline(device, pipeline, nullptr);
  for (auto& [key, pipeline] : custom_) {
    if (pipeline != VK_NULL_HANDLE) vkDestroyPipeline(device, pipeline, nullptr);
  }
  vkDestroyPipelineLayout(device, custom_layout, nullptr);
  for (VkPipeline pipeline : {shadow_opaque, shadow_mask, gizmo_tested, gizmo_overlay})
    vkDestroyPipeline(device, pipeline, nullptr);
  for (auto& [key, pipeline] : mesh_) vkDestroyPipeline(device, pipeline, nullptr);
  vkDestroyPipelineLayout(device, mesh_layout, nullptr);
  vkDestroyPipelineLayout(device, shadow_layout, nullptr);
  vkDestroyPipelineLayout(device, gizmo_layout, nullptr);
  vkDestroyPipelineLayout(device, tonemap_layout, nullptr);
  vkDestroyPipelineLayout(device, ui_layout, nullptr);
  for (VkDescriptorSetLayout layout :
       {scene_set_layout, material_set_layout, texture_set_layout, quads_set_layout,
        custom_set_layout, exposure_set_layout, environment_set_layout}) {
    vkDestroyDescriptorSetLayout(device, layout, nullptr);
  }
}

}  // namespace engine::render::vk
