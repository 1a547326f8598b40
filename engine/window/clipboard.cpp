/*
 * Copies text to and from the system clipboard through SDL, answering with nothing or false while
 * SDL's video system is not running.
 */
#include "engine/window/clipboard.hpp"

#include <SDL2/SDL.h>

namespace engine::window {

std::optional<std::string> clipboard_text() {
  if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText()) return std::nullopt;
  char* text = SDL_GetClipboardText();
  if (!text) return std::nullopt;
  std::string result(text);
  SDL_free(text);
  return result;
}

bool set_clipboard_text(std::string_view text) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  // SDL needs a terminated string, which a view need not be.
  std::string copy(text);
  return SDL_SetClipboardText(copy.c_str()) == 0;
}

}  // namespace engine::window
