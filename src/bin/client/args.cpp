/*
 * Turns the command line into `Args`, or into the text and status to exit with. Each option is
 * first read as a string and checked by a validator, so bad input fails inside the parser and is
 * reported like any other usage error. Only after a successful parse are the strings converted to
 * their final types, using the same functions the validators called.
 */
#include "src/bin/client/args.hpp"

#include <CLI/CLI.hpp>

#include <charconv>
#include <optional>
#include <sstream>

#include "engine/text/utf8.hpp"
#include "src/bin/client/build_config.hpp"

namespace client {

namespace {

// The parser has its own non-zero codes for different mistakes; all of them are folded into this
// one.
constexpr int kUsageError = 2;

const char* const kMaxDeltaHelp =
    "Maximum delta time per update in milliseconds. Limits how much time can be processed in a "
    "single frame to prevent death spirals when the client lags. Lower values = more ticks "
    "dropped when lagging, but faster recovery. Higher values = fewer dropped ticks but risk of "
    "death spiral";

// Only numeric socket addresses: host names are for the connect panel, which resolves them.
const CLI::Validator kSocketAddress(
    [](std::string& text) -> std::string {
      // A validator accepts by returning an empty string; any other text is the error message.
      return engine::net::Address::parse(text)
                 ? std::string()
                 : "invalid socket address syntax (expected a.b.c.d:port or [v6]:port): " + text;
    },
    "", "socket address");

// The name travels in the join request, whose encoder refuses text that is not UTF-8.
const CLI::Validator kUtf8Name(
    [](std::string& text) -> std::string {
      return engine::text::is_valid_utf8(text) ? std::string() : "the name is not valid UTF-8";
    },
    "", "UTF-8 name");

// The parser's own unsigned conversion lets "-5" wrap and overflow saturate; read it strictly.
// Zero is refused too: the virtual clock cannot run with a zero maximum delta.
std::optional<std::uint64_t> parse_max_delta(std::string_view text) {
  std::uint64_t value = 0;
  // `from_chars` takes no sign or leading space for an unsigned value, so "-5" fails at once.
  // "12ms" stops at the "m" and is caught by the `end` check, and 18446744073709551616 is reported
  // as out of range.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

const CLI::Validator kMaxDelta(
    [](std::string& text) -> std::string {
      return parse_max_delta(text) ? std::string()
                                   : "expected a whole number of milliseconds from 1 to "
                                     "18446744073709551615, got " +
                                         text;
    },
    "", "maximum delta");

}  // namespace

std::expected<Args, ArgsExit> parse_args(const std::vector<std::string>& argv) {
  CLI::App app("Game client for quarvel multiplayer", "quarvel-client");
  app.failure_message(CLI::FailureMessage::help);

  std::string server(build_config::kDefaultServer);
  std::string name;
  // Held as text so that `kMaxDelta` sees what was typed. Keep it equal to the default in `Args`.
  std::string max_delta = "250";
  Args args;
  app.add_option("-s,--server", server, "Server address to connect to")
      ->type_name("SERVER")
      ->check(kSocketAddress)
      ->capture_default_str();
  CLI::Option* name_option =
      app.add_option("-n,--name", name, "Player name (defaults to system username)")
          ->type_name("NAME")
          ->check(kUtf8Name);
  app.add_option("--max-delta-ms", max_delta, kMaxDeltaHelp)
      ->type_name("MAX_DELTA_MS")
      ->check(kMaxDelta)
      ->capture_default_str();

  // The pointers borrow from `argv`, which outlives the parse.
  std::vector<const char*> pointers;
  for (const std::string& arg : argv) pointers.push_back(arg.c_str());
  try {
    app.parse(static_cast<int>(pointers.size()), pointers.data());
  } catch (const CLI::ParseError& error) {
    std::ostringstream out;
    std::ostringstream err;
    // A request for help arrives as an exception too, with status 0 and its text in `out`; real
    // errors write to `err`.
    int status = app.exit(error, out, err);
    return std::unexpected(ArgsExit{status == 0 ? 0 : kUsageError, out.str(), err.str()});
  }
  // The dereference relies on the validator for typed input. The default is not run through it, so
  // `kDefaultServer` has to be a numeric address with a port.
  args.server = *engine::net::Address::parse(server);
  args.max_delta_ms = *parse_max_delta(max_delta);
  // Counting the option keeps "not given" apart from a name that was given but is empty.
  if (name_option->count() > 0) args.name = name;
  return args;
}

}  // namespace client
