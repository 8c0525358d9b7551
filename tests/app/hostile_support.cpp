/*
 * Runs a command in a forked child and reports how it ended, with scratch folders, byte-exact file
 * helpers and a small tmpfs to set the scene. The child packs its answer into one message and
 * writes it to a pipe. The parent reads to the end of the pipe, reaps the child, and only then
 * turns exit status and message into an Outcome. Long answers are cut on the way, so comparing
 * them relies on the length and digest sent along.
 */
#include "app/hostile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace quiltpad::test {
namespace {

// Removes everything inside the open folder `fd`, working through descriptors so that no
// path ever gets long.
void empty_folder(int fd) {
  // closedir also closes the descriptor given to fdopendir, so it gets a duplicate; `fd` stays
  // open for the calls below and belongs to the caller.
  DIR* dir = fdopendir(dup(fd));
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // Links are not followed, so a link to a folder is unlinked like a file and its target is left
    // alone.
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // A folder left without permissions could not be listed or emptied by an ordinary user.
      fchmodat(fd, name.c_str(), 0700, 0);
      const int child = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) {
        empty_folder(child);
        close(child);
      }
      unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    } else {
      unlinkat(fd, name.c_str(), 0);
    }
  }
  closedir(dir);
}

// write may take fewer bytes than offered, so the rest is offered again. An interrupted call is
// retried; any other failure ends the loop.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

constexpr int kEscapedException = 86;
constexpr size_t kWholeUpTo = 64 * 1024;

// The answer as it travels from the child: kind, length, digest, then the text or its start.
std::string encode(char kind, std::string_view text) {
  std::string message(1, kind);
  // Length and digest cover the full text even when only its start is sent. A 70000-byte text
  // travels as 1 + 16 + 65536 = 65553 bytes.
  const uint64_t header[2] = {text.size(), digest_of(text)};
  message.append(reinterpret_cast<const char*>(header), sizeof header);
  message.append(text.substr(0, kWholeUpTo));
  return message;
}

}  // namespace

Scratch::Scratch(const std::string& base) {
  std::string pattern = base + "/quiltpad-hostile-XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed under " + base);
  path_ = pattern;
  chmod(path_.c_str(), 0755);
}

Scratch::~Scratch() {
  chmod(path_.c_str(), 0700);
  const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    empty_folder(fd);
    close(fd);
  }
  rmdir(path_.c_str());
}

void write_bytes(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  write_all(fd, bytes);
  close(fd);
}

std::string read_bytes(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  std::string bytes;
  char chunk[65536];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return bytes;
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

uint64_t digest_of(std::string_view bytes) {
  uint64_t hash = 1469598103934665603ULL;  // FNV-1a
  // Without the cast, bytes from 0x80 up would be sign-extended where char is signed and would
  // change the upper bits of the hash.
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return hash;
}

bool Outcome::is(std::string_view expected) const {
  if (whole) return text == expected;
  return size == expected.size() && digest == digest_of(expected) && expected.substr(0, text.size()) == text;
}

std::string describe(const Outcome& outcome) {
  switch (outcome.kind) {
    case Outcome::answered:
      return (outcome.ok ? "ok " : "error ") + outcome.text.substr(0, 300);
    case Outcome::hung:
      return "hung (killed by the watchdog)";
    case Outcome::crashed:
      return "crashed with signal " + std::to_string(outcome.signal);
  }
  return "?";
}

Outcome run_guarded(std::string_view name, const nlohmann::ordered_json& args, const CommandContext& context,
                    unsigned seconds, const std::function<void()>& setup) {
  int channel[2];
  if (pipe2(channel, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    close(channel[0]);
    // An inherited handler or an ignored signal would disarm the watchdog. The alarm is set before
    // `setup`, so its time counts too.
    signal(SIGALRM, SIG_DFL);
    alarm(seconds);
    // Nothing may leave this block: the child must never go on with the test program.
    try {
      if (setup) setup();
      const Command* command = find_command(name);
      if (command == nullptr) _exit(3);
      const Result<Json> result = command->run(args, context);
      // The shell sends results as JSON text, invalid UTF-8 replaced.
      const std::string message =
          result.ok() ? encode('o', result.value().dump(-1, ' ', false,
                                                        nlohmann::ordered_json::error_handler_t::replace))
                      : encode('e', result.error());
      write_all(channel[1], message);
    } catch (...) {
      // An exception escaping a command ends the program.
      _exit(kEscapedException);
    }
    // _exit skips the test program's exit handlers and does not flush stdio buffers copied by the
    // fork.
    _exit(0);
  }
  // While the parent held a write end, the read loop would never see the end of the pipe.
  close(channel[1]);
  std::string received;
  char chunk[65536];
  for (;;) {
    // Reading comes before waitpid: a message larger than the pipe's buffer blocks the child until
    // someone drains it.
    const ssize_t n = read(channel[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.append(chunk, static_cast<size_t>(n));
  }
  close(channel[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  Outcome outcome;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kEscapedException) {
    outcome.signal = SIGABRT;  // what std::terminate would have raised
    return outcome;
  }
  if (WIFSIGNALED(status)) {
    outcome.kind = WTERMSIG(status) == SIGALRM ? Outcome::hung : Outcome::crashed;
    outcome.signal = WTERMSIG(status);
    return outcome;
  }
  uint64_t header[2] = {};
  // Other endings, such as exit 3 for an unknown command or a message shorter than its 17-byte
  // prefix, stay `crashed` with signal 0.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || received.size() < 1 + sizeof header) return outcome;
  outcome.kind = Outcome::answered;
  outcome.ok = received[0] == 'o';
  // The header starts at offset 1, which is not aligned for uint64_t, so it is copied out.
  std::memcpy(header, received.data() + 1, sizeof header);
  outcome.size = header[0];
  outcome.digest = header[1];
  outcome.text = received.substr(1 + sizeof header);
  outcome.whole = outcome.text.size() == outcome.size;
  return outcome;
}

SmallTmpfs::SmallTmpfs(const std::string& mount_point, const char* size) : mount_point_(mount_point) {
  if (mkdir(mount_point_.c_str(), 0755) != 0) return;
  const std::string options = std::string("size=") + size + ",mode=0755";
  // Mounting usually needs privileges; a refusal only leaves `mounted_` false for the test to
  // check.
  mounted_ = mount("tmpfs", mount_point_.c_str(), "tmpfs", MS_NOSUID, options.c_str()) == 0;
}

SmallTmpfs::~SmallTmpfs() {
  // MNT_DETACH takes the mount out of the tree even while files on it are still open.
  if (mounted_) umount2(mount_point_.c_str(), MNT_DETACH);
}

}  // namespace quiltpad::test
