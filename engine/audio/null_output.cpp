#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "engine/audio/output.hpp"

namespace engine::audio {

namespace {

// Mixes a block whenever the wall clock says one is due, so sounds end and meters move as
// they would on a device.
class NullOutput final : public AudioOutput {
 public:
  explicit NullOutput(uint32_t sample_rate) : sample_rate_(sample_rate) {}
  ~NullOutput() override { stop(); }

  uint32_t sample_rate() const override { return sample_rate_; }

  void start(Mixer& mixer) override {
    stop();
    running_.store(true);
    thread_ = std::thread([this, &mixer] { run(mixer); });
  }

  void stop() override {
    running_.store(false);
    if (thread_.joinable()) thread_.join();
  }

  std::string describe() const override { return fmt::format("null output ({} Hz)", sample_rate_); }

 private:
  void run(Mixer& mixer) {
    using Clock = std::chrono::steady_clock;
    std::vector<float> block(kBlockSamples);
    const auto block_time = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(kBlockFrames) / sample_rate_));
    auto next = Clock::now();
    while (running_.load(std::memory_order_relaxed)) {
      mixer.render(block.data(), kBlockFrames);
      next += block_time;
      // After a long stall, start afresh rather than racing to catch up.
      if (Clock::now() - next > std::chrono::milliseconds(200)) next = Clock::now();
      std::this_thread::sleep_until(next);
    }
  }

  uint32_t sample_rate_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<AudioOutput> make_null_output(uint32_t sample_rate) {
  return std::make_unique<NullOutput>(sample_rate);
}

}  // namespace engine::audio
