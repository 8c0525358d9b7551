// Spell checking while typing, in English and Russian at once, by the web
// view's own checker with the system's dictionaries. A word counts as
// misspelt only when neither language knows it.
#pragma once

#include <webkit2/webkit2.h>

namespace quiltpad {

// Gives the context its languages and turns checking on; the page turns it
// off at start-up when the user has.
void start_spell_checking(WebKitWebContext* context);

// The same, once the main loop has nothing else to do: loading the
// dictionaries takes the host's main thread for a good tenth of a second,
// which then overlaps the web process's own start instead of coming before it.
void start_spell_checking_when_idle(WebKitWebContext* context);

// Turns checking on or off; asked before the checker has started, the
// checker starts that way.
void set_spell_checking(WebKitWebContext* context, bool on);

// The label the editor's menu shows for a spelling item of the web view's
// own menu (its mnemonic after "_"), or nullptr for the items whose text is
// their own (the guesses).
const char* spelling_item_label(WebKitContextMenuAction action);

}  // namespace quiltpad
