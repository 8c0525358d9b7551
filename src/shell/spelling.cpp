#include "shell/spelling.h"

#include <array>

namespace quiltpad {

void start_spell_checking(WebKitWebContext* context) {
  static constexpr std::array<const gchar*, 3> kLanguages{"en_US", "ru_RU", nullptr};
  webkit_web_context_set_spell_checking_languages(context, kLanguages.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

void set_spell_checking(WebKitWebContext* context, bool on) {
  webkit_web_context_set_spell_checking_enabled(context, on ? TRUE : FALSE);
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
