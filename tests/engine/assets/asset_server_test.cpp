/*
 * Drives an asset server inside a headless app and checks how a path turns into a handle, a load
 * state and a message. The fixture fills two temporary folders, names them as sources, registers a
 * quick and a blocking loader for Note, and records each AssetLoadEnded in messages. A test asks
 * for a path, runs frames through settle until the load ends, then compares the state, the stored
 * note and the recorded messages. The loaders run on I/O threads, so they share two atomics with
 * the test, which the fixture resets before each test.
 */
#include "engine/assets/asset_server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/asset_plugin.hpp"
#include "engine/log/log.hpp"
#include "tests/support/harness/harness.hpp"
#include "tests/support/temp_dirs/temp_dirs.hpp"

namespace {

using engine::assets::AssetLoadEnded;
using engine::assets::Assets;
using engine::assets::AssetServer;
using engine::assets::Handle;
using engine::assets::LoadContext;
using engine::assets::LoadState;

// A text asset. Lines "part <label> <text>" add a labelled sub-note; "needs <path>" loads a
// note this one depends on; a note starting with "fail" fails to load.
struct Note {
  std::string text;
  // Keeping the handles here ties the dependencies' lifetime to this note: they stay loaded as
  // long as it does.
  std::vector<Handle<Note>> needs;
};
// Registered as an asset type but given no loader, so a load that asks for it by a .txt path has
// to fail on the type.
struct Other {};

std::atomic<int> note_loads{0};
std::atomic<bool> slow_release{false};

std::expected<Note, std::string> load_note(std::vector<std::uint8_t> bytes, LoadContext& context) {
  ++note_loads;
  Note note{std::string(bytes.begin(), bytes.end()), {}};
  // Checked before the parsing, so a failing note adds no labels and starts no dependency loads.
  if (note.text.starts_with("fail")) return std::unexpected("the note says fail");
  std::istringstream lines(note.text);
  for (std::string word; lines >> word;) {
    std::string argument;
    lines >> argument;
    if (word == "part") {
      std::string text;
      lines >> text;
      context.add_labeled(argument, Note{text, {}});
    } else if (word == "needs") {
      note.needs.push_back(context.load<Note>(argument));
    }
  }
  return note;
}

// Holds its I/O thread until the test lets it go.
std::expected<Note, std::string> load_slowly(std::vector<std::uint8_t> bytes, LoadContext&) {
  // The deadline ends the wait even if a test stops before it sets slow_release; the note then
  // loads as usual.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!slow_release && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return Note{std::string(bytes.begin(), bytes.end()), {}};
}

class AssetServerTest : public ::testing::Test {
 protected:
  // The two atomics outlive a single test, so they are reset first. The default source is the
  // notes folder inside folder, which puts outside.txt one level above its root: "../outside.txt"
  // names a file that does exist, and a load of it must be refused for its path and not for a
  // missing file.
  AssetServerTest() {
    note_loads = 0;
    slow_release = false;
    test::write_file(cache.path() / "notes/a.txt", "cache a");
    test::write_file(cache.path() / "notes/bad.txt", "fail now");
    test::write_file(folder.path() / "notes/b.txt", "default b");
    test::write_file(folder.path() / "outside.txt", "outside");
    engine::assets::AssetPlugin plugin;
    plugin.sources.add("cache", cache.path() / "");
    plugin.sources.add("", folder.path() / "notes");
    app.add_plugins(plugin);
    engine::assets::init_asset<Note>(app);
    engine::assets::init_asset<Other>(app);
    server().register_loader<Note>({"txt"}, load_note);
    server().register_loader<Note>({"slow"}, load_slowly);
    server().sources().memory("memory")->insert("c.txt", {'m', 'e', 'm'});
    // Copies the messages out during each update, so a test can look at them after any number of
    // frames.
    app.add_systems(engine::Update,
                    engine::system(
                        [this](engine::World& world) {
                          for (const AssetLoadEnded& ended : world.read_messages<AssetLoadEnded>())
                            messages.push_back(ended);
                        },
                        "record_load_ends"));
  }
  // Runs before the members are destroyed, so a loader still waiting in load_slowly returns now
  // and does not use up its ten seconds while the app shuts down.
  ~AssetServerTest() override { slow_release = true; }

  const AssetServer& server() { return app.world().resource<AssetServer>(); }
  const Assets<Note>& notes() { return app.world().resource<Assets<Note>>(); }
  template <class T>
  bool settle(const Handle<T>& handle) {
    // Stops on either outcome, so true means the load has ended, not that it worked. Callers check
    // the state themselves.
    return app.update_until([&] {
      const LoadState state = server().load_state(handle);
      return state == LoadState::Loaded || state == LoadState::Failed;
    });
  }

  // Members are destroyed in reverse order, so with the folders declared before the app their
  // files outlast it.
  test::TempDir cache;
  test::TempDir folder;
  test::HeadlessApp app;
  std::vector<AssetLoadEnded> messages;
};

TEST_F(AssetServerTest, PathsLoadFromTheirSourceOrFailWithTheReason) {
  struct Case {
    const char* path;
    const char* text;   // the loaded note's text, or nothing when the load fails
    const char* error;  // part of the error text
  };
  // Four of these reach load_note: a.txt, b.txt, c.txt and bad.txt, which is counted before it
  // fails. The others end earlier, for want of a source, a file or a loader, or because the path
  // leaves its root. That is where the total of 4 at the end comes from.
  const Case cases[] = {
      {"cache://notes/a.txt", "cache a", nullptr},
      {"b.txt", "default b", nullptr},
      {"memory://c.txt", "mem", nullptr},
      {"cache://notes/a.bin", nullptr, "no loader for \".bin\" files"},
      {"cache://notes/none.txt", nullptr, "No such file or directory"},
      {"cache://notes/bad.txt", nullptr, "the note says fail"},
      {"../outside.txt", nullptr, "leaves its source"},
      {"cache:///etc/hostname.txt", nullptr, "leaves its source"},
      {"web://x.txt", nullptr, "no asset source named \"web\""},
      {"memory://nothing.txt", nullptr, "no file memory://nothing.txt in memory"},
  };
  engine::log::Capture capture;
  for (const Case& c : cases) {
    // Leaves just this case's message in the list, so the size check also catches a load that
    // reports its end twice.
    messages.clear();
    const Handle<Note> handle = server().load<Note>(c.path);
    // Even a path that cannot load yields a valid handle; the failure shows up later, through the
    // load state and the message.
    ASSERT_TRUE(handle.is_valid()) << c.path;
    ASSERT_TRUE(settle(handle)) << c.path;
    ASSERT_EQ(messages.size(), 1u) << c.path;
    EXPECT_EQ(messages[0].id, handle.untyped());
    EXPECT_EQ(messages[0].path, c.path);
    if (c.text) {
      EXPECT_EQ(server().load_state(handle), LoadState::Loaded) << c.path;
      ASSERT_NE(notes().get(handle), nullptr) << c.path;
      EXPECT_EQ(notes().get(handle)->text, c.text);
      EXPECT_EQ(messages[0].state, LoadState::Loaded);
    } else {
      EXPECT_EQ(server().load_state(handle), LoadState::Failed) << c.path;
      EXPECT_EQ(notes().get(handle), nullptr) << c.path;
      // A missing error text becomes an empty string here, so the check fails with a readable line
      // instead of reading an empty optional.
      EXPECT_NE(server().load_error(handle.untyped()).value_or("").find(c.error), std::string::npos)
          << c.path << ": " << server().load_error(handle.untyped()).value_or("");
      EXPECT_EQ(messages[0].state, LoadState::Failed);
      EXPECT_TRUE(capture.contains(std::string("Failed to load ")));
    }
  }
  // Nothing was read from outside the sources.
  EXPECT_EQ(note_loads.load(), 4);
}

// A missing file asked for again and again (each time a menu or a game starts) is logged
// once; the same path failing for another reason is logged again.
TEST_F(AssetServerTest, APathsFailureIsLoggedOncePerReason) {
  engine::log::Capture capture;
  const auto fail_again = [&] {
    Handle<Note> handle = server().load<Note>("cache://notes/none.txt");
    EXPECT_TRUE(settle(handle));
    EXPECT_EQ(server().load_state(handle), LoadState::Failed);
    // The handle must go before the frame runs, because unused assets are freed during a frame. If
    // it were still held, the next load would get the same failed asset back.
    handle = {};
    app.update_frames(1);  // gone: the next load reads the file afresh
  };
  for (int i = 0; i < 3; ++i) fail_again();
  // The searched text stops before the reason, so this counts the lines for the path whatever made
  // it fail.
  EXPECT_EQ(capture.count("Failed to load cache://notes/none.txt: "), 1u);
  EXPECT_EQ(messages.size(), 3u) << "every load still ends with its message";

  // The file now exists but its text makes load_note fail, so the reason changes. Two more
  // failures add one line, which takes the count from 1 to 2.
  test::write_file(cache.path() / "notes/none.txt", "fail later");
  fail_again();
  fail_again();
  EXPECT_EQ(capture.count("Failed to load cache://notes/none.txt: "), 2u);
  EXPECT_TRUE(capture.contains("Failed to load cache://notes/none.txt: the note says fail"));
}

// A folder that a download fills may lack a file for a reason the download gives: its missing
// files are debug lines, once each; a file there that is broken is still a warning.
TEST_F(AssetServerTest, AMissingFileOfAFolderFilledAtRunTimeIsADebugLine) {
  test::TempDir downloads;
  test::write_file(downloads.path() / "bad.txt", "fail now");
  engine::assets::AssetPlugin plugin;
  // An app of its own is needed because the fixture adds its sources without this flag. The cache
  // source below also goes without it, to show that a missing file there is still a warning.
  plugin.sources.add("downloads", downloads.path(), /*filled_at_run_time=*/true);
  plugin.sources.add("cache", cache.path());
  test::HeadlessApp other;
  other.add_plugins(plugin);
  engine::assets::init_asset<Note>(other);
  const AssetServer& assets = other.world().resource<AssetServer>();
  assets.register_loader<Note>({"txt"}, load_note);
  engine::log::Capture capture;
  for (const char* path : {"downloads://none.txt", "downloads://none.txt", "downloads://bad.txt",
                           "cache://none.txt"}) {
    Handle<Note> handle = assets.load<Note>(path);
    ASSERT_TRUE(other.update_until([&] { return assets.load_state(handle) == LoadState::Failed; }))
        << path;
    // Dropped and freed before the next path, so the second request for none.txt is a real load
    // that fails again.
    handle = {};
    other.update_frames(1);
  }
  std::vector<std::pair<engine::log::Level, std::string>> lines;
  for (const engine::log::Line& line : capture.lines())
    if (line.target == "engine::assets") lines.emplace_back(line.level, line.message);
  using engine::log::Level;
  // Four loads give three lines: the repeated none.txt is logged once, then bad.txt, then the
  // missing file in the cache.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::pair(Level::Debug, std::string("Not downloaded: downloads://none.txt")));
  EXPECT_EQ(lines[1].first, Level::Warn);
  EXPECT_TRUE(lines[1].second.starts_with("Failed to load downloads://bad.txt: "))
      << lines[1].second;
  EXPECT_EQ(lines[2].first, Level::Warn);
  EXPECT_TRUE(lines[2].second.starts_with("Failed to load cache://none.txt: ")) << lines[2].second;
}

TEST_F(AssetServerTest, APathLoadsOnceAndItsAssetGoesTheFrameAfterItsLastHandle) {
  Handle<Note> first = server().load<Note>("memory://c.txt");
  Handle<Note> second = server().load<Note>("memory://c.txt");
  // No frame has run yet, so the two requests are joined while the load is still under way, not
  // after it is done.
  EXPECT_EQ(first, second);
  ASSERT_TRUE(settle(first));
  EXPECT_EQ(server().load<Note>("memory://c.txt"), first) << "a loaded path is not read again";
  EXPECT_EQ(note_loads.load(), 1);

  first = {};
  app.update_frames(1);
  EXPECT_EQ(notes().size(), 1u) << "a copy still holds it";
  second = {};
  EXPECT_EQ(notes().size(), 1u) << "freed in the next frame, not at once";
  app.update_frames(1);
  EXPECT_EQ(notes().size(), 0u);
  EXPECT_EQ(server().load_state(engine::assets::UntypedAssetId{}), LoadState::NotLoaded);

  // Gone means loaded afresh next time.
  Handle<Note> again = server().load<Note>("memory://c.txt");
  ASSERT_TRUE(settle(again));
  EXPECT_EQ(note_loads.load(), 2);
}

TEST_F(AssetServerTest, ASlowLoadDoesNotHoldUpFrames) {
  // The .slow extension picks load_slowly, which keeps this load open until slow_release is set.
  server().sources().memory("memory")->insert("big.slow", {'b', 'i', 'g'});
  const Handle<Note> handle = server().load<Note>("memory://big.slow");
  EXPECT_EQ(server().load_state(handle), LoadState::Loading);
  const auto start = std::chrono::steady_clock::now();
  app.update_frames(30);
  // The limit lies below the ten seconds load_slowly may wait, so frames that waited for the
  // loader would overrun it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(server().load_state(handle), LoadState::Loading);
  EXPECT_TRUE(messages.empty());

  slow_release = true;
  ASSERT_TRUE(settle(handle));
  EXPECT_EQ(server().load_state(handle), LoadState::Loaded);
  EXPECT_EQ(notes().get(handle)->text, "big");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].state, LoadState::Loaded);
  // An asset added in code is no load of the server's.
  const Handle<Note> added = app.world().resource_mut<Assets<Note>>()->add(Note{});
  EXPECT_EQ(server().load_state(added), LoadState::NotLoaded);
}

TEST_F(AssetServerTest, LabelsAndDependenciesShareTheFilesLoad) {
  auto& memory = *server().sources().memory("memory");
  // The dependency uses the blocking loader, so the book itself can be loaded while what it needs
  // is still loading.
  const std::string book = "part intro hello needs memory://dep.slow";
  memory.insert("book.txt", {book.begin(), book.end()});
  memory.insert("dep.slow", {'d'});
  const std::string broken = "needs memory://absent.txt";
  memory.insert("broken.txt", {broken.begin(), broken.end()});

  // The three book requests are made before any frame runs and have to share one read, whichever
  // of them comes first.
  const Handle<Note> intro = server().load<Note>("memory://book.txt#intro");
  const Handle<Note> missing = server().load<Note>("memory://book.txt#missing");
  const Handle<Note> whole = server().load<Note>("memory://book.txt");
  const Handle<Note> failing = server().load<Note>("memory://broken.txt");
  ASSERT_TRUE(settle(whole));
  ASSERT_TRUE(settle(failing));
  // dep.slow goes through the loader that does not count, and absent.txt has no bytes to give a
  // loader.
  EXPECT_EQ(note_loads.load(), 2) << "the book once, and the broken note";

  EXPECT_EQ(notes().get(intro)->text, "hello");
  EXPECT_EQ(server().load<Note>("memory://book.txt#intro"), intro);
  // The file loads, but load_note adds no part of that name, so this handle fails while its
  // siblings succeed.
  EXPECT_EQ(server().load_state(missing), LoadState::Failed);
  EXPECT_NE(server().load_error(missing.untyped())->find("labelled \"missing\""),
            std::string::npos);
  // Loaded itself, but not with everything it needs while the slow dependency runs.
  EXPECT_EQ(server().load_state(whole), LoadState::Loaded);
  EXPECT_EQ(server().recursive_dependency_load_state(whole), LoadState::Loading);
  // The broken note's missing dependency fails on the I/O pool, maybe after the note itself.
  EXPECT_TRUE(app.update_until(
      [&] { return server().recursive_dependency_load_state(failing) == LoadState::Failed; }));
  slow_release = true;
  ASSERT_TRUE(app.update_until(
      [&] { return server().recursive_dependency_load_state(whole) == LoadState::Loaded; }));

  // The same file asked for as another asset type gets a handle of its own that fails.
  const Handle<Other> other = server().load<Other>("memory://book.txt");
  ASSERT_TRUE(settle(other));
  EXPECT_NE(server().load_error(other.untyped())->find("not "), std::string::npos);
}

}  // namespace

namespace {

TEST_F(AssetServerTest, SettingsApplyToTheLoadThatReadsTheFile) {
  auto shout = [](Note& note) { note.text += "!"; };
  // load_note makes "mem" and shout turns it into "mem!". Had the second caller's function run as
  // well, the text would be "replaced" or "replaced!", depending on the order.
  const Handle<Note> first = server().load_with_settings<Note>("memory://c.txt", shout);
  const Handle<Note> again = server().load_with_settings<Note>(
      "memory://c.txt", [](Note& note) { note.text = "replaced"; });
  ASSERT_TRUE(settle(first));
  EXPECT_EQ(again, first);
  EXPECT_EQ(notes().get(first)->text, "mem!") << "the second caller's settings are not applied";
  EXPECT_EQ(note_loads.load(), 1);
  // Settings for another type than the file's loader makes are never applied to it.
  const Handle<Other> other =
      server().load_with_settings<Other>("cache://notes/a.txt", [](Other&) { FAIL(); });
  ASSERT_TRUE(settle(other));
  EXPECT_EQ(server().load_state(other), LoadState::Failed);
}

}  // namespace
