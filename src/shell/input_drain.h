// Input in the order the user produced it. The web view hands key events to
// the web process one at a time, each after the page finished the one before,
// while script evaluations and mouse events travel on their own and overtake
// keys still waiting in this process: a click on the sidebar could move the
// focus before the last typed letters reached the editor, which then went
// elsewhere. A marker key, put at the end of the view's own key queue,
// reaches the page only after every key queued before it; the page reports
// each marker it sees.
//
// - The page may ask for a marker and wait for it before it decides anything
//   (closing, opening, prompting).
// - Once the page has asked the shell to keep the order, a mouse event that
//   comes while typed keys may still be on their way is held back, with every
//   event after it, until a marker queued behind those keys has reached the
//   page.
// - While the first page starts (its document is shown, the editor is still
//   being built) every key and click is held, with every event after it,
//   until the page says it takes input; they then reach it in order. Moving
//   and scrolling go on as long as nothing is held.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <optional>

namespace quiltpad {

// The markers' key values are the code points U+F0000 + n of the
// supplementary private use area (no keyboard layout has them), pressed with
// Ctrl, Alt and Shift held, so that no input method turns them into text.
inline constexpr std::uint32_t kDrainMarkerFirst = 0xF0000;
inline constexpr std::uint32_t kDrainMarkerCount = 0xFFFE;

// Watches the view's input events; call once when the view is created.
void install_input_order(WebKitWebView* view);

// Queues one marker behind the keys already queued for the view. Returns its
// number n (the page sees the key U+F0000 + n), or nothing when the view has
// no window yet and so no queue to wait for.
std::optional<std::uint32_t> queue_drain_marker(WebKitWebView* view);

// The page saw marker n: the events held for it (or an earlier one) go on.
void marker_reached(WebKitWebView* view, std::uint32_t number);

// From now on mouse events wait for typed keys (until the page goes away).
void keep_input_order(WebKitWebView* view);

// The starting page takes input now: what was held for it goes on, in order.
void page_takes_input(WebKitWebView* view);

}  // namespace quiltpad
