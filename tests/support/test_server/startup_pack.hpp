#pragma once
// The startup pack the test server offers a client built with its HTTP address as asset host:
// the game's own sounds (menu music, UI, collision and footstep sets), the sounds the scenario
// plays and the sky it names, all made by the fixture generators the tests use.

#include <string>

#include "tests/support/http_server/http_server.hpp"
#include "tests/support/test_server/scenario.hpp"

namespace test {

// The pack's ZIP bytes: short Ogg tones under sound/, a small KTX2 cube under hdri/.
std::string build_startup_pack(const scenario::Scenario& scenario);

// Serves the pack at /quarvel/startup.zip and the list naming it at /quarvel/startup.txt.
void serve_startup_pack(HttpServer& http, const scenario::Scenario& scenario);

}  // namespace test
