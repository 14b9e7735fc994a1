#pragma once
// What a test build takes from the environment; a release build compiles none of it and
// answers "nothing" for each.
//
// Test build only:
//   MORVAT_APP_DIR         the app folder (in place of $XDG_DATA_HOME/com.morvat.pos)
//   MORVAT_DEVTOOLS_PORT   opens the DevTools port on 127.0.0.1:{port}
//   MORVAT_TEST_PAGE_SCRIPT a file whose script runs at the start of every document of the main
//                          window, before the page's own (benchmarks read the page's start)
//   MORVAT_TEST_PRINT_WINDOW_ERROR  the print window is not made: this text is the error (a
//                          start whose print window cannot be made)
//   SIGUSR1                asks the main window to close, as its close button does (the
//                          offscreen platform has no window manager to press it)
// (the origins and the extra CA file are read where the configuration and the HTTP client
// are built).
#include <functional>
#include <optional>
#include <string>

namespace morvat {

std::optional<std::string> test_app_folder();

// Test build: the text of the file MORVAT_TEST_PAGE_SCRIPT names, when it can be read.
std::optional<std::string> test_page_script();

// Test build: the text of MORVAT_TEST_PRINT_WINDOW_ERROR, with which making the print window
// fails.
std::optional<std::string> test_print_window_error();

// Sets up the engine's debugging switches before the application object exists: in every
// build a DevTools port or pipe asked for through the engine's own variables is dropped; a
// test build then opens the port it was asked for on 127.0.0.1.
void prepare_engine_switches();

// Test build: runs `request_close` on the main thread on each SIGUSR1. Release: nothing.
void install_close_request_hook(std::function<void()> request_close);

}  // namespace morvat
