// quarvel-client: reads its command line, prints the start-up lines, loads the saved login and
// settings, checks for a display, builds the application from them and runs it until the
// window is closed.

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/app/task_pool.hpp"
#include "engine/window/display.hpp"
#include "src/bin/client/app.hpp"
#include "src/bin/client/args.hpp"
#include "src/bin/client/startup.hpp"

int main(int argc, char** argv) {
  auto args = client::parse_args(std::vector<std::string>(argv, argv + argc));
  if (!args) {
    std::cout << args.error().out;
    std::cerr << args.error().err;
    return args.error().status;
  }

  auto config =
      client::prepare_startup(*args, std::chrono::system_clock::now(), std::cout, std::cerr);
  if (!config) {
    std::cerr << config.error() << std::endl;
    return 1;
  }

  // Without a display the app could show nothing: say why before anything starts. The display
  // found stays open for the window.
  if (auto display = engine::window::open_display(); !display) {
    std::cerr << display.error() << std::endl;
    return 1;
  }

  int code = 0;
  {
    engine::App app;
    client::build_app(app, *config);
    code = app.run();
  }
  return engine::end_main(code);
}
