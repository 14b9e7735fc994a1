// The app origin, the window permissions and the window-state file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "desktop/app_origin.hpp"
#include "desktop/call_route.hpp"
#include "desktop/permissions.hpp"
#include "desktop/window_state.hpp"

namespace morvat {
namespace {

// Scheme and host must both match exactly, while the port is ignored. The near misses matter most:
// a host that merely begins with localhost, an empty host, and the right host under http or https.
TEST(AppOrigin, OnlyTheAppSchemeOnLocalhost) {
  struct Case {
    ParsedUrl url;
    bool app;
  };
  const Case cases[] = {
      {{"morvat", "localhost", std::nullopt}, true},
      {{"morvat", "localhost", 8080}, true},  // any port
      {{"morvat", "localhost.evil", std::nullopt}, false},
      {{"morvat", "", std::nullopt}, false},
      {{"morvat", "LOCALHOST", std::nullopt}, false},  // exact comparison
      {{"https", "localhost", std::nullopt}, false},
      {{"http", "tauri.localhost", std::nullopt}, false},
      {{"http", "localhost", 8080}, false},
      {{"https", "example.com", std::nullopt}, false},
      {{"about", "", std::nullopt}, false},
      {{"data", "", std::nullopt}, false},
      {{"file", "", std::nullopt}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_app_url(c.url), c.app) << c.url.scheme << "://" << c.url.host;
}

// Runs over the whole permission list, so a newly granted command is covered without editing this
// test. Unknown, empty and differently cased window labels must be granted nothing.
TEST(Permissions, WindowsGetTheirCommandsOnly) {
  // Which commands exist is the command-set test's (command_set_test.cpp); here: who gets them.
  // The main window gets every command but the print window's answers.
  for (auto name : permission_commands()) {
    // The prefix is 13 characters long; substr clamps, so a shorter name is compared whole and
    // simply differs.
    const bool print_answer = name.substr(0, 13) == "print_window_";
    EXPECT_EQ(command_allowed("main", name), !print_answer) << name;
    EXPECT_FALSE(command_allowed("other", name)) << name;
    EXPECT_FALSE(command_allowed("", name)) << name;
    EXPECT_FALSE(command_allowed("Main", name)) << name;
  }
  EXPECT_TRUE(command_allowed("print", "print_window_ready"));
  EXPECT_TRUE(command_allowed("print", "print_window_failed"));
  // The prefix alone grants nothing: this name is on a permission list, yet the print window may
  // not call it.
  EXPECT_FALSE(command_allowed("print", "print_window_raster"));
  EXPECT_FALSE(command_allowed("print", "app_state"));
  EXPECT_FALSE(command_allowed("main", "plugin:updater|check"));
}

TEST(Permissions, RefusalTextAndWhichNamesGetIt) {
  // The expected text includes its own quotation marks, because a rejection is sent to the page as
  // a JSON string.
  EXPECT_EQ(acl_rejection("print_window_ready"),
            "\"Command print_window_ready not allowed by ACL\"");
  EXPECT_TRUE(is_permissioned_name("print_window_raster"));
  EXPECT_TRUE(is_permissioned_name("plugin:opener|open_url"));
  // Names are compared exactly: other capitals or a trailing space make a name unknown, which
  // selects the "not found" text instead of the ACL one.
  EXPECT_FALSE(is_permissioned_name("App_State"));
  EXPECT_FALSE(is_permissioned_name("app_state "));
}

// Each row drives route_page_call with a fake dispatcher and counts both dispatches and answers,
// so a call answered twice fails just as one never answered does.
TEST(CallRoute, OnlyGrantedCallsFromTheAppOriginReachTheDispatcher) {
  struct Case {
    bool app_origin;
    std::string window, name;
    bool dispatcher_knows;
    bool reaches_dispatcher;
    std::string answer;  // the rejection text when it does not succeed
  };
  // The second row passes both checks but the dispatcher declines it, so it counts one dispatch
  // and a "not found" answer. App_State gets the same wording with no dispatch, since it is
  // stopped at the grant check.
  const Case cases[] = {
      {true, "main", "app_state", true, true, ""},
      {true, "main", "store_backup", false, true, "\"Command store_backup not found\""},
      {false, "main", "app_state", true, false, "\"Command app_state not allowed by ACL\""},
      {true, "main", "print_window_ready", true, false,
       "\"Command print_window_ready not allowed by ACL\""},
      {true, "print", "print_window_ready", true, true, ""},
      {true, "print", "app_state", true, false, "\"Command app_state not allowed by ACL\""},
      {true, "popup", "app_state", true, false, "\"Command app_state not allowed by ACL\""},
      {true, "main", "App_State", true, false, "\"Command App_State not found\""},
      {true, "main", "plugin:opener|open_url", true, false,
       "\"Command plugin:opener|open_url not allowed by ACL\""},
  };
  for (const Case& c : cases) {
    int answers = 0, dispatched = 0;
    std::string answer;
    bool ok = false;
    // Capturing the loop's locals by reference works because the answer arrives before
    // route_page_call returns, within the same iteration.
    PageCall call{c.name, CallBody::json("null"), c.window, [&](bool o, std::string text) {
                    ++answers;
                    ok = o;
                    answer = std::move(text);
                  }};
    route_page_call(c.app_origin, std::move(call), [&](PageCall routed) {
      ++dispatched;
      EXPECT_EQ(routed.window_label, c.window);
      // Declining must leave the call unanswered, as DispatchFn requires; responding here as well
      // would bring answers to 2.
      if (!c.dispatcher_knows) return false;
      routed.respond(true, "null");
      return true;
    });
    EXPECT_EQ(dispatched, c.reaches_dispatcher ? 1 : 0) << c.window << " " << c.name;
    EXPECT_EQ(answers, 1) << c.window << " " << c.name;
    if (c.answer.empty()) {
      EXPECT_TRUE(ok) << c.name;
    } else {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_EQ(answer, c.answer) << c.window << " " << c.name;
    }
  }
}

// Gives each test an empty folder of its own and removes it afterwards, so files can be counted
// and missing ones relied on.
class WindowStateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test processes running at the same time out of each
    // other's folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("window-state-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier run with the same process id would otherwise spoil the file
    // count.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    file_ = dir_ / kWindowStateFile;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The temporary stream closes at the end of the statement, so the text is on file before a test
  // reads it.
  void write(const std::string& text) { std::ofstream(file_) << text; }

  std::filesystem::path dir_, file_;
};

TEST_F(WindowStateFile, RoundTripLeavesNoTemporaryFile) {
  // The negative x checks that a window placed partly left of the origin keeps its sign.
  WindowGeometry g{-20, 15, 1280, 720, true};
  ASSERT_TRUE(write_window_state(file_, g));
  EXPECT_EQ(read_window_state(file_), g);
  g.maximized = false;
  // The second write goes over an existing file, so replacing is tested as well as creating.
  ASSERT_TRUE(write_window_state(file_, g));
  EXPECT_EQ(read_window_state(file_), g);
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_)) (void)e, ++files;
  // Only the state file may remain after two writes; a leftover temporary file would make this 2.
  EXPECT_EQ(files, 1);
}

// A file that cannot be used in full yields no geometry at all, never a partly filled one.
TEST_F(WindowStateFile, AnythingMalformedOpensAsConfigured) {
  EXPECT_FALSE(read_window_state(file_));  // missing
  // The later texts are each one step from valid: maximized is absent, width is zero, width is a
  // string, and x appears twice.
  for (const char* text : {
           "", "not json", "[]", "{}", "{\"main\":1}",
           "{\"main\":{\"x\":0,\"y\":0,\"width\":800,\"height\":600}}",
           "{\"main\":{\"x\":0,\"y\":0,\"width\":0,\"height\":600,\"maximized\":false}}",
           "{\"main\":{\"x\":0,\"y\":0,\"width\":\"800\",\"height\":600,\"maximized\":false}}",
           "{\"main\":{\"x\":0,\"x\":0,\"y\":0,\"width\":800,\"height\":600,\"maximized\":false}}",
       }) {
    write(text);
    EXPECT_FALSE(read_window_state(file_)) << text;
  }
}

TEST_F(WindowStateFile, AnUnwritableFolderIsReportedAndNothingIsLeft) {
  // The parent folder is never created, so opening fails whatever rights the test's user has,
  // which removing write permission would not ensure for root.
  auto missing = dir_ / "gone" / kWindowStateFile;
  auto r = write_window_state(missing, {0, 0, 800, 600, false});
  ASSERT_FALSE(r);
  // Only the word naming the failed step is checked, leaving the rest of the message free to vary.
  EXPECT_NE(r.error().find("open"), std::string::npos);
}

}  // namespace
}  // namespace morvat
