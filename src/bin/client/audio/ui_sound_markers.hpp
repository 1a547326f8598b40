#pragma once
// Markers that give a UI button its sounds; the UI sound systems play them.

namespace client::audio {

// Plays the click sample when the button becomes pressed.
struct UiClickSound {};
// Plays the hover sample when the pointer starts to hover over the button.
struct UiHoverSound {};
// Plays the return sample, in place of the click, when a back or cancel button is pressed.
struct UiReturnSound {};

}  // namespace client::audio
