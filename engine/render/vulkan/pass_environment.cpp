/*
 * Gives each camera a buffer entry, a cube and a descriptor set for its environment light.
 * `prepare` looks up or works out the costly data per image, then fills the buffer and sets of one
 * slot; `bind` later attaches the set of one view from that slot. Results in `known_` are shared
 * by all slots, while buffers and sets are separate so that writing one slot leaves the other
 * untouched. A view's index is its camera's position in the list passed to `prepare`.
 */
#include "engine/render/vulkan/pass_environment.hpp"

#include <cstring>

#include <glm/gtc/quaternion.hpp>

namespace engine::render::vk {
namespace {

// Copied byte for byte into a storage buffer, so the layout must match the shader's. Harmonics are
// `vec4` to give a 16-byte stride; an entry takes 144 + 16 + 64 = 224 bytes.
struct GpuEnvironment {
  glm::vec4 harmonics[9];
  glm::vec4 params;  // x intensity, y most mip level, z 1 when present
  glm::mat4 environment_from_world;
};

}  // namespace

EnvironmentLights::EnvironmentLights(const Context& context, Pipelines& pipelines,
                                     GpuAssets& assets, std::function<void()> before_change)
    : context_(context),
      pipelines_(pipelines),
      assets_(assets),
      before_change_(std::move(before_change)),
      prefilter_(context, assets) {
  // Stands in for views without a light, whose sets still need a valid cube.
  black_cube_ = create_image(context, {1, 1}, VK_FORMAT_R8G8B8A8_UNORM,
                             VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                             VK_IMAGE_ASPECT_COLOR_BIT, 1, ImageLayers{6, true});
  // Six faces of one texel at four bytes each make 24 bytes.
  const std::uint8_t black[24] = {};
  upload_image(context, black_cube_, black, sizeof(black));
  sampler_ = assets.sampler(ImageSampler{});
}

// Does not call `before_change_`, so the GPU must already be idle.
EnvironmentLights::~EnvironmentLights() {
  for (Slot& slot : slots_) destroy_buffer(context_, slot.entries);
  for (auto& [index, known] : known_) destroy_image(context_, known.glossy);
  destroy_image(context_, black_cube_);
}

// Waits only if there is a filtered cube to destroy; a new entry or one without harmonics returns
// at once. The caller then overwrites or erases the entry.
void EnvironmentLights::forget(Known& known) {
  if (known.glossy.image == VK_NULL_HANDLE) return;
  before_change_();
  destroy_image(context_, known.glossy);
}

void EnvironmentLights::prepare(const std::vector<const CameraView*>& cameras,
                                const RenderAssets& assets, std::size_t slot) {
  Slot& s = slots_[slot];
  // At least one entry is kept so the buffer size is never zero. The zeroed `params` mark a light
  // as absent, and each `continue` below leaves that default in place.
  std::vector<GpuEnvironment> entries(std::max<std::size_t>(cameras.size(), 1),
                                      GpuEnvironment{{}, glm::vec4(0.0f), glm::mat4(1.0f)});
  // Sets are kept when the camera count falls and reused when it rises.
  while (s.sets.size() < cameras.size())
    s.sets.push_back(assets_.allocate_set(pipelines_.environment_set_layout));
  std::vector<std::pair<VkImageView, VkSampler>> cubes(cameras.size(),
                                                       {black_cube_.view, sampler_});
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    const std::optional<GeneratedEnvironmentMapLight>& light = cameras[i]->environment_light;
    if (!light || !assets.images) continue;
    const Image* image = assets.images->get(light->environment_map);
    GpuTexture* cube =
        assets_.texture(light->environment_map, *assets.images, ImageDimension::Cube);
    if (!image || !cube) continue;
    const AssetId<Image> id = light->environment_map;
    const std::uint64_t version = assets.images->version(id);
    auto [found, added] = known_.try_emplace(id.index);
    Known& known = found->second;
    // The map is keyed by index alone, so the generation reveals that an index now belongs to
    // another image, and the version that the same image changed.
    if (added || known.generation != id.generation || known.version != version) {
      forget(known);
      // An empty harmonics result is stored too, so an unsuitable image is not tried again until
      // it changes.
      known = {id.generation, version, diffuse_harmonics(*image), {}};
      if (known.harmonics) known.glossy = prefilter_.filter(*cube);
    }
    if (!known.harmonics) continue;
    GpuEnvironment& entry = entries[i];
    for (int k = 0; k < 9; ++k) entry.harmonics[k] = glm::vec4((*known.harmonics)[k], 0.0f);
    entry.params = glm::vec4(light->intensity,
                             static_cast<float>(EnvironmentPrefilter::kLevels - 1), 1.0f, 0.0f);
    // The conjugate of a unit quaternion is its inverse, so this turns world directions into the
    // cube's own space.
    entry.environment_from_world = glm::mat4_cast(glm::conjugate(light->rotation));
    cubes[i] = {known.glossy.view, sampler_};
  }
  // What was worked out for images that are gone is forgotten.
  for (auto it = known_.begin(); it != known_.end();) {
    // Checks the stored generation, so an entry also goes when its index was reused. Without an
    // image store, all entries go.
    bool alive =
        assets.images && assets.images->contains(AssetId<Image>{it->first, it->second.generation});
    if (alive) {
      ++it;
    } else {
      forget(it->second);
      it = known_.erase(it);
    }
  }
  const VkDeviceSize bytes = entries.size() * sizeof(GpuEnvironment);
  ensure_buffer(context_, s.entries, bytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
  std::memcpy(s.entries.mapped, entries.data(), bytes);
  // This slot's last frame has finished: its sets are free to rewrite.
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    VkDescriptorImageInfo image{cubes[i].second, cubes[i].first,
                                VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    // Each set sees the whole buffer; only the cube differs between views.
    VkDescriptorBufferInfo buffer{s.entries.buffer, 0, VK_WHOLE_SIZE};
    const VkWriteDescriptorSet writes[2] = {
        image_write(s.sets[i], 0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, &image),
        buffer_write(s.sets[i], 1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &buffer)};
    vkUpdateDescriptorSets(context_.device, 2, writes, 0, nullptr);
  }
}

// `view` must be below the camera count of the last `prepare` for this slot; it is not checked
// here.
void EnvironmentLights::bind(VkCommandBuffer cmd, std::size_t slot, std::uint32_t view) const {
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines_.mesh_layout, 2, 1,
                          &slots_[slot].sets[view], 0, nullptr);
}

}  // namespace engine::render::vk
