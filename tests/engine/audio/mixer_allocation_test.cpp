// The mixer thread never allocates: not while mixing, and not while it takes graph changes
// (nodes are made and freed on the frame thread). Every heap allocation of the calling thread is
// counted, inside C libraries (libebur128) too.

#include <gtest/gtest.h>

#include "engine/assets/asset_plugin.hpp"
#include "engine/audio/audio_plugin.hpp"
#include "engine/audio/components.hpp"
#include "engine/audio/loudness_processor.hpp"
#include "engine/audio/mixer.hpp"
#include "engine/audio/processors.hpp"
#include "engine/audio/sampler_processor.hpp"
#include "tests/engine/audio/audio_test_support.hpp"
#include "tests/support/allocation_counter/allocation_counter.hpp"
#include "tests/support/harness/harness.hpp"

namespace {

using namespace engine::audio;

// Drives the mixer directly, without an engine. The test owns the processors and hands over their
// addresses, so building them stays outside the counted stretch.
TEST(MixerAllocations, NoneWhileTakingGraphChangesOrMixing) {
  Mixer mixer(test::kRate, 64, 256);
  MainProcessor main(test::kRate);
  LoudnessProcessor meter(test::kRate);
  GainProcessor volume(GainRamp(0.5f, 720, 0.00001f));
  auto sample = test::sine_sample(0.25, 0.1);
  SamplerProcessor player(
      {.loop = true, .volume = GainRamp(1.0f, 720, 0.0f), .spatial = StereoGains{0.5f, 0.5f}});
  // Sized for 1024 stereo frames before counting starts, so the buffer's own allocation is not
  // counted.
  std::vector<float> out(2 * 1024);

  // A failing ASSERT_TRUE leaves just this lambda: the test is marked as failed but runs on.
  auto push = [&](MixerCommand command) { ASSERT_TRUE(mixer.push(command)); };
  // Builds the chain player 3, volume 2, meter 1, main. Nodes are added before the connections
  // that name them.
  push({.kind = MixerCommand::Kind::Add, .node = kMainNode, .added = &main});
  push({.kind = MixerCommand::Kind::Add, .node = 1, .added = &meter});
  push({.kind = MixerCommand::Kind::Add, .node = 2, .added = &volume});
  push({.kind = MixerCommand::Kind::Add, .node = 3, .added = &player});
  push({.kind = MixerCommand::Kind::Connect, .node = 3, .target = 2});
  push({.kind = MixerCommand::Kind::Connect, .node = 2, .target = 1});
  push({.kind = MixerCommand::Kind::Connect, .node = 1, .target = kMainNode});
  // The command carries a raw pointer, so `sample` has to stay alive for as long as the mixer may
  // play it.
  push({.kind = MixerCommand::Kind::Param,
        .node = 3,
        .param = {.kind = NodeParam::Kind::Sample, .sample = sample.get()}});

  // Counting starts before the first render, so taking the eight commands pushed above is measured
  // along with the mixing.
  test::start_counting_allocations();
  mixer.render(out.data(), 1024);
  // Each pass changes the pan and starts a new volume ramp. The 720 frames of a ramp fit into the
  // 1024 rendered per pass, so both the moving and the settled gain are mixed.
  for (int i = 0; i < 50; ++i) {
    mixer.push({.kind = MixerCommand::Kind::Param,
                .node = 3,
                .param = {.kind = NodeParam::Kind::SpatialGains, .a = 0.01f * i, .b = 0.5f}});
    mixer.push(
        {.kind = MixerCommand::Kind::Param,
         .node = 2,
         .param = {.kind = NodeParam::Kind::Volume, .a = 0.01f * i, .b = 0.00001f, .frames = 720}});
    mixer.render(out.data(), 1024);
  }
  // These two take effect in the render that follows, which therefore has to come before the
  // counter is stopped.
  mixer.push({.kind = MixerCommand::Kind::Disconnect, .node = 2, .target = 1});
  mixer.push({.kind = MixerCommand::Kind::Remove, .node = 3});
  mixer.render(out.data(), 1024);
  EXPECT_EQ(test::stop_counting_allocations(), 0);
  // The mixer sets `released` once it has let go of a removed node. Together with the meter's
  // reading this shows that the commands were taken and audio was mixed, so a count of zero is not
  // that of an idle mixer.
  EXPECT_TRUE(player.released.load());
  EXPECT_TRUE(meter.reading().measured);
}

// The same check through the engine's own interface. Setting the gains and rendering happen on
// this one thread, so the cost of both is counted.
TEST(MixerAllocations, NoneForSixtyFourMovingVoicesThroughTheEngine) {
  auto engine = test::manual_engine();
  NodeId meter = engine->add_meter();
  ASSERT_TRUE(engine->connect(meter, engine->main_bus()));
  std::vector<NodeId> voices;
  for (int v = 0; v < 64; ++v) {
    auto voice = engine->add_sampler({.sample = test::sine_sample(0.01, 0.1, 200.0 + v),
                                      .loop = true,
                                      .chain_volume = VolumeSettings{},
                                      .spatial = StereoGains{}});
    ASSERT_TRUE(voice);
    ASSERT_TRUE(engine->connect(*voice, meter));
    voices.push_back(*voice);
  }
  // 800 frames at 48 kHz are 1/60 s, so the sixty passes below amount to one second of a game at
  // 60 frames per second.
  std::vector<float> out(2 * 800);
  // One render before counting lets the mixer take the 64 new voices and their connections,
  // leaving gain changes and mixing to be measured.
  engine->render(out);
  test::start_counting_allocations();
  for (int frame = 0; frame < 60; ++frame) {
    for (int v = 0; v < 64; ++v) {
      engine->set_spatial_gains(voices[v],
                                *spatial_gains({}, {std::sin(frame * 0.1f + v), 0.0f, 2.0f}));
    }
    engine->render(out);
  }
  EXPECT_EQ(test::stop_counting_allocations(), 0);
}

// The frame side keeps entities and nodes in step every frame; a graph that stays as it is
// (labels, connections by label and by entity, a looping player) costs it nothing.
TEST(GraphSyncAllocations, NoneForAGraphThatStaysAsItIs) {
  enum class Bus { Effects };
  test::HeadlessApp app;
  app.add_plugins(engine::assets::AssetPlugin{});
  app.add_plugins(AudioPlugin{.config = {.output = OutputKind::Manual, .sample_rate = test::kRate},
                              .mix_each_frame = true});
  auto& commands = app.world().commands();
  // The id can be used at once, before the entity's components are added, so the bus below can
  // name it as its target.
  engine::Entity volume = commands.spawn(VolumeNode{.volume = Volume::decibels(-6.0f)}).id();
  commands.spawn(BusNode{}, NodeLabel::of(Bus::Effects), AudioConnections{{volume}});
  const SampleHandle sample = app.world().resource_mut<engine::assets::Assets<AudioSample>>()->add(
      AudioSample{test::sine_sample(0.25)});
  for (int i = 0; i < 4; ++i)
    commands.spawn(SamplePlayer{.sample = sample, .mode = PlaybackMode::Loop},
                   AudioConnections{{NodeLabel::of(Bus::Effects)}});
  // The graph has to settle before it is counted: these frames make the nodes, and the 30 after
  // the next connection take up that change.
  app.update_frames(30, std::chrono::milliseconds(10));
  connect(app.world().commands(), volume, app.entities_with<MainBus>().at(0));
  app.update_frames(30, std::chrono::milliseconds(10));

  test::start_counting_allocations();
  app.update_frames(60, std::chrono::milliseconds(10));
  EXPECT_EQ(test::stop_counting_allocations(), 0);
  // Four voices still held show that the players were there during the quiet frames, so the zero
  // above is not that of an empty graph.
  EXPECT_EQ(app.world().resource<Audio>().engine->voice_count(), 4u);
}

}  // namespace
