#pragma once
// The application build: the asset sources, the plugins in their fixed order, the state
// machine, the start-up resources and the schedule wiring, from what `main` worked out.

#include "engine/app/app.hpp"
#include "src/bin/client/startup.hpp"

namespace client {

// Headless leaves out the window and the renderer (and with them the UI's drawing), for tests
// that drive the app frame by frame.
enum class Presentation { Windowed, Headless };

void build_app(engine::App& app, const AppConfig& config,
               Presentation presentation = Presentation::Windowed);

}  // namespace client
