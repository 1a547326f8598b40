#pragma once
// The application build: everything `main` hands on becomes the app's resources.

#include "engine/app/app.hpp"
#include "src/bin/client/startup.hpp"

namespace client {

void build_app(engine::App& app, const AppConfig& config);

}  // namespace client
