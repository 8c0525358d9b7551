// Where the words the user adds to the spelling dictionary are kept: a folder
// of the program's configuration, beside its window state, one list per
// language ("en_US.dic", "ru_RU.dic"). The spelling library finds the folder
// through its environment variable, which it reads when the checker starts.
#pragma once

#include <gio/gio.h>

#include <string>

namespace quiltpad {

// {user configuration folder}/{identifier}/spelling.
std::string personal_words_folder(const std::string& identifier);

// Creates the folder (private to the user) and points the spelling library at
// it. Call first in the program, before GTK starts and before any other thread
// runs.
void keep_personal_words(const std::string& identifier);

// Gives the programs `context` launches the value the user had, or none: the
// folder is the program's own, not the user's.
void drop_personal_words(GAppLaunchContext* context);

}  // namespace quiltpad
