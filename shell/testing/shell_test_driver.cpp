// Runs the shell around one of the procedures below, named by the first
// argument, in place of the self-test, so that tests can watch the shell's
// report, finalisation and exit status from outside the process.
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/testing/refusing_device.h"
#include "console/console.h"
#include "ourqueue/ourqueue.h"
#include "shell/shell.h"

namespace {

// From here on the system refuses every write to standard output.
void make_stdout_full() {
  const int full = base::open_refusing_device();
  if (full < 0 || ::dup2(full, 1) == -1) {
    base::raise_at(base::error_kind::device_error, "driver", 1);
  }
  ::close(full);
}

void first_of_empty_queue() { static_cast<void>(ourqueue::firstthing(ourqueue::queue{})); }

struct procedure {
  std::string_view name;
  void (*work)();
};

constexpr procedure procedures[] = {
    {"nothing", [] {}},
    {"open-line", [] { console::put("abc"); }},
    {"closed-line", [] { console::put_line("abc"); }},
    {"empty-queue",
     [] {
       console::put("abc");
       first_of_empty_queue();
     }},
    {"empty-queue-after-line",
     [] {
       console::put_line("abc");
       first_of_empty_queue();
     }},
    {"empty-message", [] { base::raise_error(base::error(base::error_kind::storage_error, "")); }},
    {"one-letter-message",
     [] { base::raise_error(base::error(base::error_kind::storage_error, "x")); }},
    {"full-message",
     [] { base::raise_check_failure(std::string(base::error::message_capacity, 'f'), 1, "cut"); }},
    // The longest report: the longest kind's name and a message at capacity.
    {"longest-report",
     [] {
       base::raise_error(base::error(base::error_kind::device_error,
                                     std::string(base::error::message_capacity, 'd')));
     }},
    {"finalisation-refused",
     [] {
       console::put("abc");
       make_stdout_full();
     }},
    {"finalisation-refused-while-reporting",
     [] {
       console::put("abc");
       make_stdout_full();
       first_of_empty_queue();
     }},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string_view name = argv[1];
  const procedure* const chosen =
      std::find_if(std::begin(procedures), std::end(procedures),
                   [name](const procedure& p) { return p.name == name; });
  return chosen == std::end(procedures) ? 2 : shell::run(chosen->work);
}
