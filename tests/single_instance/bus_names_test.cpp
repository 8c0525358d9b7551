/*
 * Checks two sets of pure string functions: those that derive the D-Bus name and object path from
 * an application identifier, and path_to_open, which picks the file from a command line. The
 * object path is derived from the bus name and not from the identifier, so the calls form a chain.
 * No bus or file is needed.
 */
#include "single_instance/bus_names.h"

#include <gtest/gtest.h>

#include "single_instance/open_path.h"

namespace quiltpad {
namespace {

TEST(SingleInstanceNames, BusNameAndObjectPathFollowTheIdentifier) {
  struct Case {
    const char* identifier;
    const char* bus_name;
    const char* path;
  };
  // Dots become slashes and hyphens become underscores, because D-Bus object paths do not allow
  // hyphens: a.b-c.d.SingleInstance gives /a/b_c/d/SingleInstance.
  const Case cases[] = {
      {"org.quiltpad.Quiltpad", "org.quiltpad.Quiltpad.SingleInstance",
       "/org/quiltpad/Quiltpad/SingleInstance"},
      {"a.b-c.d", "a.b-c.d.SingleInstance", "/a/b_c/d/SingleInstance"},
      {"com.my_app.x-y-z", "com.my_app.x-y-z.SingleInstance", "/com/my_app/x_y_z/SingleInstance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    EXPECT_EQ(single_instance_bus_name(c.identifier), c.bus_name);
    EXPECT_EQ(single_instance_object_path(c.bus_name), c.path);
  }
  // A leading slash is kept and not doubled.
  EXPECT_EQ(single_instance_object_path("/already.rooted"), "/already/rooted");
}

TEST(PathToOpen, FirstArgumentThatIsNotAnOptionResolvedAgainstTheLaunchFolder) {
  using Argv = std::vector<std::string>;
  struct Case {
    const char* name;
    Argv argv;
    std::string cwd;
    std::optional<std::string> expected;
  };
  // The first element is skipped as the program path, and a lone \"-\" counts as an option.
  // Joining is followed by normalizing: /home/u/ with .//notes/./a.md/ gives /home/u/notes/a.md,
  // and going above the root stays at the root. An empty argument is not an option, so it wins
  // over b.md and comes back empty, not as /w.
  const Case cases[] = {
      {"no arguments", {"/usr/bin/quiltpad"}, "/home/u", std::nullopt},
      {"empty argv", {}, "/home/u", std::nullopt},
      {"options only", {"quiltpad", "-v", "--help", "-"}, "/home/u", std::nullopt},
      {"program path never counts", {"notes.md"}, "/home/u", std::nullopt},
      {"absolute path unchanged", {"quiltpad", "/srv/a.md"}, "/home/u", "/srv/a.md"},
      {"relative path joins cwd", {"quiltpad", "notes/a.md"}, "/home/u", "/home/u/notes/a.md"},
      {"cwd with a trailing slash", {"quiltpad", "a.md"}, "/", "/a.md"},
      {"dotted relative path", {"quiltpad", "../b.md"}, "/home/u/x", "/home/u/b.md"},
      {"dots and repeated slashes", {"quiltpad", ".//notes/./a.md/"}, "/home/u/", "/home/u/notes/a.md"},
      {"absolute path in normal form", {"quiltpad", "/srv/../../a.md"}, "/home/u", "/a.md"},
      {"unknown cwd leaves it relative", {"quiltpad", "a.md"}, "", "a.md"},
      {"options skipped, first file wins", {"quiltpad", "-x", "one.md", "two.md"}, "/w", "/w/one.md"},
      {"empty argument stays empty", {"quiltpad", "", "b.md"}, "/w", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(path_to_open(c.argv, c.cwd), c.expected);
  }
}

}  // namespace
}  // namespace quiltpad
