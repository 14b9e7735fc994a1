/*
 * Calls the application commands by name with JSON text, as the page would, and compares the exact
 * answers, since field order and error wording are part of what the page receives. State is set up
 * by writing files and reloading. The fixture's hooks record exit requests and opened addresses,
 * so no process ends and no browser starts. A last test checks the mode and pool under which
 * commands are registered.
 */
#include <gtest/gtest.h>

#include "commands/command_fixture.hpp"
#include "core/json.hpp"

namespace morvat {
namespace {

using testing_support::Answer;
using testing_support::CommandFixture;
using testing_support::write_text;

// Returns the keys in iteration order, so comparing the list checks the order of the fields as
// well as their presence.
std::vector<std::string> keys(const std::string& json) {
  auto j = parse_json_strict(json).value();
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

TEST(AppCommandsTest, AppStateOnAnEmptyFolder) {
  CommandFixture f;
  Answer a = f.call("app_state", "\"ignored\"");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(keys(a.text),
            (std::vector<std::string>{"version", "os", "printing_supported", "api_origin",
                                      "web_origin", "activation", "settings", "database",
                                      "clock_trusted", "updates_configured", "free_disk_bytes"}));
  auto j = parse_json_strict(a.text).value();
  EXPECT_EQ(j["os"], "linux");
  EXPECT_EQ(j["version"], "1.2.3");
  EXPECT_TRUE(j["activation"].is_null());
  // Comparing the text also proves that no detail field is added when there is no failure.
  EXPECT_EQ(dump_compact(j["database"]), R"({"status":"none"})");
  EXPECT_EQ(j["clock_trusted"], true);
  EXPECT_EQ(j["updates_configured"], false);
  EXPECT_TRUE(j["free_disk_bytes"].is_number_unsigned());
  EXPECT_EQ(dump_compact(j["settings"]),
            R"({"printer":null,"paper":"80","drawer_pulse":false,"autostart":false,"kiosk":false,"language":"ar"})");
}

TEST(AppCommandsTest, AppStateReportsAnActivationAndItsStoreHealth) {
  CommandFixture f;
  // The record leaves out tenant_id; it is accepted, and the answer shows the field as null.
  write_text(f.app.root() / "activation.json",
             R"({"branch_id":"b","branch_code":"c","device_id":"0f8fad5b-d9cb-469f-a165-70867728950e","device_kind":"secondary","label":"L"})");
  f.reload();
  auto j = parse_json_strict(f.call("app_state").text).value();
  EXPECT_EQ(dump_compact(j["activation"]),
            R"({"tenant_id":null,"branch_id":"b","branch_code":"c","device_id":"0f8fad5b-d9cb-469f-a165-70867728950e","device_kind":"secondary","label":"L"})");
  EXPECT_EQ(dump_compact(j["database"]), R"({"status":"ok"})");
  EXPECT_EQ(j["clock_trusted"], true);

  // A store that cannot be opened: the record stays, the health says why.
  std::filesystem::remove_all(f.app.paths().data);
  write_text(f.app.paths().data, "a file where the data folder belongs");
  f.reload();
  j = parse_json_strict(f.call("app_state").text).value();
  EXPECT_EQ(j["activation"]["device_id"], "0f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_EQ(j["database"]["status"], "unavailable");
  EXPECT_TRUE(j["database"]["detail"].is_string());
  // With no store open there is no mark to compare with, so the clock counts as trusted.
  EXPECT_EQ(j["clock_trusted"], true);

  // The data folder is still blocked here, yet the damaged record decides the status: without a
  // readable activation there is no device whose store could be opened.
  write_text(f.app.root() / "activation.json", "{");
  f.reload();
  j = parse_json_strict(f.call("app_state").text).value();
  EXPECT_TRUE(j["activation"].is_null());
  EXPECT_EQ(j["database"]["status"], "activation_damaged");
}

TEST(AppCommandsTest, BusyFlagGuardsExit) {
  CommandFixture f;
  EXPECT_EQ(f.call("app_set_busy").text,
            R"({"code":"INVALID_INPUT","message":"app_set_busy: missing field `busy`"})");
  EXPECT_EQ(f.call("app_set_busy", R"({"busy":true,"extra":1})").text,
            R"({"code":"INVALID_INPUT","message":"app_set_busy: unknown field `extra`, expected `busy`"})");
  // An array fills the fields by position, so its single element is busy.
  ASSERT_TRUE(f.call("app_set_busy", "[true]").ok);
  Answer refused = f.call("app_exit", "{\"anything\":1}");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, R"({"code":"BUSY","message":"orders or payments are still being sent"})");
  // The refusal has to come before the hook is called, so no exit status may be recorded.
  EXPECT_FALSE(f.hooks->exit_status.has_value());

  ASSERT_TRUE(f.call("app_set_busy", R"({"busy":false})").ok);
  Answer ok = f.call("app_exit");
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.text, "null");
  EXPECT_EQ(f.hooks->exit_status, 0);
}

TEST(AppCommandsTest, OpenWeb) {
  CommandFixture f;
  EXPECT_EQ(f.call("open_web", R"({"target":"owner_console"})").text,
            R"({"code":"NOT_ACTIVATED","message":"this device is not activated yet"})");
  EXPECT_TRUE(f.hooks->opened.empty());
  ASSERT_TRUE(f.call("open_web", R"({"target":"home"})").ok);
  // A variant may also be written as an object with one key, but only with null as its value; the
  // next call shows true being refused.
  ASSERT_TRUE(f.call("open_web", R"({"target":{"signup":null}})").ok);
  EXPECT_EQ(f.call("open_web", R"({"target":{"owner_console":true}})").text,
            R"({"code":"INVALID_INPUT","message":"open_web: invalid type: boolean `true`, expected unit variant"})");
  EXPECT_EQ(f.call("open_web", R"({"target":"shop"})").text,
            R"({"code":"INVALID_INPUT","message":"open_web: unknown variant `shop`, expected one of `owner_console`, `signup`, `home`"})");

  // The code mixes characters that need encoding with ones that do not. The JSON escape decodes to
  // a letter whose UTF-8 bytes are C3 A9, giving %C3%A9; the space and the slash become %20 and
  // %2F, while the four marks at the end stay as they are.
  write_text(f.app.root() / "activation.json",
             R"({"branch_id":"b","branch_code":"Cairo 1/Z\u00e9-._~","device_id":"0f8fad5b-d9cb-469f-a165-70867728950e","device_kind":"primary","label":""})");
  f.reload();
  ASSERT_TRUE(f.call("open_web", R"(["owner_console"])").ok);
  // Exactly three entries, in call order: the refused calls in between opened nothing.
  EXPECT_EQ(f.hooks->opened,
            (std::vector<std::string>{"https://web.example.com/", "https://web.example.com/signup",
                                      "https://web.example.com/branches/Cairo%201%2FZ%C3%A9-._~"}));

  // The opener's own error text must reach the page behind the fixed wording.
  f.hooks->open_failure = "xdg-open: No such file or directory";
  EXPECT_EQ(f.call("open_web", R"({"target":"home"})").text,
            R"({"code":"INTERNAL","message":"the browser could not be opened: xdg-open: No such file or directory"})");
}

}  // namespace
}  // namespace morvat

namespace morvat {
namespace {

// Guards the registration itself: changing a command's mode or pool must be a deliberate step that
// also changes this list.
TEST(CommandTableTest, SynchronousCommandsAreTheShortOnes) {
  const std::pair<const char*, CommandMode> expected[] = {
      {"app_state", CommandMode::Async},    {"app_set_busy", CommandMode::Sync},
      {"app_exit", CommandMode::Sync},      {"open_web", CommandMode::Sync},
      {"settings_get", CommandMode::Sync},  {"settings_set", CommandMode::Async},
      {"printers_list", CommandMode::Async},
  };
  for (const auto& [name, mode] : expected) {
    const CommandSpec* spec = command_table().find(name);
    // Stops the test when a name is not registered, because the lines below use the pointer.
    ASSERT_NE(spec, nullptr) << name;
    EXPECT_EQ(spec->mode, mode) << name;
    EXPECT_EQ(spec->pool, CommandPool::Commands) << name;
  }
}

}  // namespace
}  // namespace morvat
