// patchopt: shows or rewrites the default switches that a SIFTONE executable
// carries in its options block.
//
//   patchopt FILE            prints the option words of the block in FILE
//   patchopt FILE WORD...    makes WORD... the new defaults
//
// FILE is replaced safely: the new bytes go to a temporary file beside it,
// which takes FILE's mode and owner, is synced and then renamed over FILE.
// A failure at any point leaves FILE as it was, and a SIFTONE that is
// running from FILE keeps its own copy.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "patchopt/option_words.h"

namespace {

constexpr int kStatusDone = 0;
constexpr int kStatusIoFailure = 1;
constexpr int kStatusRefused = 2;

constexpr std::string_view kHelpText =
    "Usage: patchopt FILE\n"
    "       patchopt FILE WORD...\n"
    "Shows or sets the default switches of the SIFTONE executable FILE.\n"
    "\n"
    "With FILE alone, prints the option words that FILE's options block holds.\n"
    "With words, makes them the new defaults: SIFTONE reads them before its\n"
    "command line, so a switch typed on the command line still wins.\n"
    "\n"
    "Words accepted, in any letter case, with - in place of the leading /:\n"
    "  /Q  /OVERWRITE  /-OVERWRITE  /OVERASK  /APPEND  /UNIQUE  /DUP...\n"
    "  /GROUP=n (n from 1 to 2147483647)  /V  /-V  /I  /-I  /C  /-C  /LF  /-LF\n"
    "  /SILENT  /-SILENT, their long forms (--quiet, --group=n, --no-lf, ...),\n"
    "  stored as the DOS forms, and, as the last word, a word of asterisks only\n"
    "  (filler SIFTONE skips).\n"
    "Together the words, joined by single blanks, must fit in 20 characters.\n"
    "\n"
    "FILE is replaced by a rewritten copy that keeps its mode; on any refusal\n"
    "or failure FILE is left unchanged.\n"
    "Exit status: 0 done, 1 a file could not be read or written, 2 refused.\n"
    "\n"
    "Example: patchopt /usr/local/bin/siftone /Q /OVERWRITE\n";

// A refusal or failure: one line on standard error, FILE untouched.
int fail(int status, const std::string& message) {
  std::string line = "patchopt: " + message + "\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());
  return status;
}

int fail_errno(int status, const std::string& file, const std::string& what) {
  const int error = errno;
  std::string message = file + ": ";
  if (!what.empty()) message += what + ": ";
  return fail(status, message + std::strerror(error));
}

bool read_all(int fd, std::string& data) {
  char buffer[1 << 16];
  while (true) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    data.append(buffer, static_cast<std::size_t>(got));
  }
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t put = write(fd, data.data(), data.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// While the copy is written and renamed, the signals that would end the
// program wait, so an interrupt never leaves a stray temporary file behind.
class SignalHold {
 public:
  SignalHold() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, sig);
    sigprocmask(SIG_BLOCK, &held, &saved_);
  }
  ~SignalHold() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t saved_;
};

// Writes `data` to a new file in the directory of `path` and renames it over
// `path`, keeping the owner and mode of `original`.
int replace_file(const std::string& shown_name, const std::string& path,
                 const struct stat& original, std::string_view data) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  const std::string base = path.substr(slash + 1);
  std::string temp = dir + (dir == "/" ? "" : "/") + "." + base + ".patchopt-XXXXXX";

  SignalHold hold;
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail_errno(kStatusIoFailure, shown_name, "cannot create a copy beside it");

  auto abandon = [&](const char* what) {
    const int status = fail_errno(kStatusIoFailure, shown_name, what);
    close(fd);
    unlink(temp.c_str());
    return status;
  };

  struct stat made;
  if (fstat(fd, &made) != 0) return abandon("cannot examine its copy");
  if ((made.st_uid != original.st_uid || made.st_gid != original.st_gid) &&
      fchown(fd, original.st_uid, original.st_gid) != 0)
    return abandon("cannot give its copy the same owner");
  // After the owner, since a change of owner clears the set-id bits.
  if (fchmod(fd, original.st_mode & 07777) != 0)
    return abandon("cannot give its copy the same mode");
  if (!write_all(fd, data)) return abandon("cannot write its copy");
  if (fsync(fd) != 0) return abandon("cannot sync its copy");
  if (close(fd) != 0) {
    const int status = fail_errno(kStatusIoFailure, shown_name, "cannot write its copy");
    unlink(temp.c_str());
    return status;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    const int status = fail_errno(kStatusIoFailure, shown_name, "cannot replace it");
    unlink(temp.c_str());
    return status;
  }

  // The rename is done; make it last across a crash too.
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0 || fsync(dir_fd) != 0) {
    const int status = fail_errno(kStatusIoFailure, shown_name,
                                  "rewritten, but its directory could not be synced");
    if (dir_fd >= 0) close(dir_fd);
    return status;
  }
  close(dir_fd);
  return kStatusDone;
}

int run(int argc, char** argv) {
  int first = 1;
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    if (!write_all(STDOUT_FILENO, kHelpText)) return kStatusIoFailure;
    return kStatusDone;
  }
  if (argc > 1 && std::strcmp(argv[1], "--") == 0) {
    first = 2;
  } else if (argc > 1 && argv[1][0] == '-') {
    return fail(kStatusRefused, std::string("unknown option \"") + argv[1] +
                                    "\" (a file whose name begins with - is given as ./" + argv[1] +
                                    "; see patchopt --help)");
  }
  if (argc <= first) return fail(kStatusRefused, "missing FILE (see patchopt --help)");

  const std::string file = argv[first];
  const std::vector<std::string> typed(argv + first + 1, argv + argc);

  // Every word is checked before FILE is even opened.
  std::string new_words;
  if (!typed.empty()) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < typed.size(); ++i) {
      patchopt::WordCheck check = patchopt::check_word(typed[i], i + 1 == typed.size());
      if (!check.accepted)
        return fail(kStatusRefused, "\"" + typed[i] + "\" cannot be a default: " + check.reason);
      words.push_back(std::move(check.word));
    }
    std::string error;
    if (!patchopt::lay_out_words(words, new_words, error)) return fail(kStatusRefused, error);
  }

  // A symbolic link is followed, so the executable it names is rewritten
  // and the link stays a link.
  char resolved[PATH_MAX];
  if (realpath(file.c_str(), resolved) == nullptr) return fail_errno(kStatusIoFailure, file, "");
  const std::string path = resolved;

  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail_errno(kStatusIoFailure, file, "");
  struct stat original;
  if (fstat(fd, &original) != 0) {
    const int status = fail_errno(kStatusIoFailure, file, "");
    close(fd);
    return status;
  }
  if (!S_ISREG(original.st_mode)) {
    close(fd);
    return fail(kStatusRefused, file + ": not a regular file");
  }
  std::string data;
  const bool read_ok = read_all(fd, data);
  const int read_errno = errno;
  close(fd);
  if (!read_ok) {
    errno = read_errno;
    return fail_errno(kStatusIoFailure, file, "");
  }

  const std::vector<std::size_t> blocks = patchopt::find_blocks(data);
  if (blocks.empty())
    return fail(kStatusRefused,
                file + ": no options block (\">>>>\", 20 characters, \"<<<<\") in it");
  if (blocks.size() > 1)
    return fail(kStatusRefused, file + ": " + std::to_string(blocks.size()) +
                                    " options blocks in it; it must hold exactly one");
  const std::size_t words_at = blocks.front() + patchopt::kOpenMarker.size();

  if (typed.empty()) {
    const std::string line =
        patchopt::shown_words(std::string_view(data).substr(words_at, patchopt::kWordsSize)) + "\n";
    if (!write_all(STDOUT_FILENO, line)) return fail_errno(kStatusIoFailure, "standard output", "");
    return kStatusDone;
  }

  // The rename only needs the directory, but a user who cannot write FILE
  // itself expects it to stay as it is.
  if (access(path.c_str(), W_OK) != 0) return fail_errno(kStatusIoFailure, file, "");
  data.replace(words_at, patchopt::kWordsSize, new_words);
  return replace_file(file, path, original, data);
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
