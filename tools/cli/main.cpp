// morvat-pos-cli: the real dispatcher and command bodies on an app folder, without windows.
//
//   morvat-pos-cli --root DIR invoke NAME [JSON]
//       One call (JSON defaults to null). Prints one line: the success value as compact JSON
//       (exit 0), or the rejection value (exit 2): the {"code","message"} object, or the JSON
//       string "Command NAME not found".
//   morvat-pos-cli --root DIR script
//       Reads "NAME JSON" lines (JSON may be left out: null) from standard input and answers
//       each on one line, in order, in one process: "ok VALUE" or "err REJECTION".
//
// The shell is composed the way the desktop program composes it (compose/compose_shell.hpp),
// without windows and without background loops. Its host hooks: an exit request and kiosk mode
// are accepted and do nothing (there is no event loop and no main window); a restart (after
// update_install) closes the store, writes "restart requested" on standard error and ends the
// process with status 0 and no answer line.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>

#include "compose/compose_shell.hpp"
#include "core/log.hpp"
#include "dispatcher.hpp"
#include "state/store_open.hpp"
#include "startup/runtime_config.hpp"

namespace {

using morvat::CallBody;

class NoEventLoop : public morvat::AppControl {
 public:
  void request_exit(int) override {}
  // No restart here: the store is closed and the process ends at once, with no answer line.
  void restart() override {
    if (auto core = core_.lock()) {
      if (auto failed = morvat::close_store(*core)) morvat::log_warn(morvat::log_targets::kState, *failed);
    }
    std::fputs("restart requested\n", stderr);
    std::fflush(stderr);
    std::_Exit(0);
  }
  void attach(std::weak_ptr<morvat::ShellCore> core) { core_ = std::move(core); }

 private:
  std::weak_ptr<morvat::ShellCore> core_;
};

class NoMainWindow : public morvat::WindowControl {
 public:
  morvat::Status<std::string> apply_kiosk(bool) override { return morvat::Unit{}; }
};

struct Answer {
  bool ok;
  std::string json;
};

int usage() {
  std::fputs(
      "usage: morvat-pos-cli --root DIR invoke NAME [JSON]\n"
      "       morvat-pos-cli --root DIR script\n",
      stderr);
  return 64;
}

Answer call(morvat::ComposedShell& shell, const std::string& name, std::string json) {
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  morvat::PageCall page_call{name, CallBody::json(std::move(json)), "",
                             [promise](bool ok, std::string text) {
                               promise->set_value(Answer{ok, std::move(text)});
                             }};
  if (!shell.dispatch(std::move(page_call))) {
    return Answer{false, morvat::unknown_command_rejection(name)};
  }
  return future.get();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::string(argv[1]) != "--root") return usage();
  std::filesystem::path root = argv[2];
  std::string mode = argv[3];
  if (!((mode == "invoke" && (argc == 5 || argc == 6)) || (mode == "script" && argc == 4))) {
    return usage();
  }

  auto config = morvat::program_runtime_config();
  if (!config) {
    std::fprintf(stderr, "Morvat POS could not start: %s\n",
                 morvat::format_ipc_error(config.error()).c_str());
    return 1;
  }
  morvat::ComposeOptions options;
  options.host = morvat::HostKind::CommandLine;
  options.app_folder = root;
  options.config = std::move(config).value();
  auto app = std::make_shared<NoEventLoop>();
  options.app = app;
  options.window = std::make_shared<NoMainWindow>();
  auto shell = morvat::compose_shell(std::move(options));
  if (!shell) {
    std::fprintf(stderr, "Morvat POS could not start: %s\n",
                 morvat::format_ipc_error(shell.error()).c_str());
    return 1;
  }

  app->attach((*shell)->state()->core);

  if (mode == "invoke") {
    Answer a = call(**shell, argv[4], argc == 6 ? argv[5] : "null");
    std::printf("%s\n", a.json.c_str());
    return a.ok ? 0 : 2;
  }

  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    auto space = line.find(' ');
    std::string name = line.substr(0, space);
    std::string json = space == std::string::npos ? "null" : line.substr(space + 1);
    if (json.find_first_not_of(" \t") == std::string::npos) json = "null";
    Answer a = call(**shell, name, json);
    std::printf("%s %s\n", a.ok ? "ok" : "err", a.json.c_str());
    std::fflush(stdout);
  }
  return 0;
}
