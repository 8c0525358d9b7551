/*
 * Lets the page's choice and the checker's start come in either order: two flags remember what was
 * asked for and whether the checker runs, and whichever call comes second applies the choice to
 * the web context. The flags have no lock, so the calls must stay on the thread that runs the main
 * loop.
 */
#include "shell/spelling.h"

#include <array>

namespace quiltpad {

namespace {

// Whether checking is on: until the checker has started, what the page asked for.
bool g_wanted = true;
bool g_started = false;

}  // namespace

void start_spell_checking(WebKitWebContext* context) {
  // The null ends the list, since WebKit is given no length.
  static constexpr std::array<const gchar*, 3> kLanguages{"en_US", "ru_RU", nullptr};
  g_started = true;
  webkit_web_context_set_spell_checking_languages(context, kLanguages.data());
  webkit_web_context_set_spell_checking_enabled(context, g_wanted ? TRUE : FALSE);
}

void start_spell_checking_when_idle(WebKitWebContext* context) {
  g_idle_add_full(
      G_PRIORITY_LOW,
      +[](gpointer data) -> gboolean {
        // A direct start may have run before the idle turn came.
        if (!g_started) start_spell_checking(WEBKIT_WEB_CONTEXT(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(context), g_object_unref);
}

void set_spell_checking(WebKitWebContext* context, bool on) {
  g_wanted = on;
  if (g_started) webkit_web_context_set_spell_checking_enabled(context, on ? TRUE : FALSE);
}

const char* spelling_item_label(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
      return "_Пропустить";
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      return "_Добавить в словарь";
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
      return "Нет вариантов";
    default:
      return nullptr;
  }
}

}  // namespace quiltpad
