#include <gtest/gtest.h>

#include "commands/command_fixture.hpp"
#include "state/settings_json.hpp"

#include <thread>

namespace morvat {
namespace {

using testing_support::CommandFixture;
using testing_support::read_text;
using testing_support::write_text;

// Pastes the text in unchecked, so a case can pass an array or a broken record as the settings
// value.
std::string args(const std::string& settings) { return R"({"settings":)" + settings + "}"; }

// Covers 3 printers x 2 papers x 2 flag values x 2 languages = 24 saves. The three flags share one
// value, so mixed flags are not tried here.
TEST(SettingsCommandsTest, ValidCombinationsAreSavedExactly) {
  CommandFixture f;
  // Both names used below must be installed, since settings_set refuses a printer that is not in
  // the list.
  f.printers->printers = {{"Kitchen", false, PrinterStatus::Ready, std::nullopt},
                          {"Front", true, PrinterStatus::Ready, std::nullopt}};
  // These are pieces of JSON text: null goes in bare, while the names bring their own quotes.
  for (const char* printer : {"null", "\"Front\"", "\"Kitchen\""}) {
    for (const char* paper : {"58", "80"}) {
      for (bool flag : {false, true}) {
        for (const char* lang : {"ar", "en"}) {
          const std::string fl = flag ? "true" : "false";
          const std::string s = std::string(R"({"printer":)") + printer + R"(,"paper":")" + paper +
                                R"(","drawer_pulse":)" + fl + R"(,"autostart":)" + fl +
                                R"(,"kiosk":)" + fl + R"(,"language":")" + lang + "\"}";
          auto a = f.call("settings_set", args(s));
          ASSERT_TRUE(a.ok) << s << " " << a.text;
          EXPECT_EQ(a.text, s);
          // The stray array shows that settings_get accepts arguments it has no use for.
          EXPECT_EQ(f.call("settings_get", "[1,2]").text, s);
          // The file differs from the answer: it is indented by two spaces, has no newline at the
          // end, and calls the printer "printer_name" instead of "printer".
          const std::string file = std::string("{\n  \"printer_name\": ") + printer +
                                   ",\n  \"paper\": \"" + paper + "\",\n  \"drawer_pulse\": " + fl +
                                   ",\n  \"autostart\": " + fl + ",\n  \"kiosk\": " + fl +
                                   ",\n  \"language\": \"" + lang + "\"\n}";
          EXPECT_EQ(read_text(f.app.root() / "settings.json"), file);
          EXPECT_EQ(f.hooks->autostart, flag);
          EXPECT_EQ(f.hooks->kiosk_calls.back(), flag);
        }
      }
    }
  }
  // The saved settings are what the next start reads.
  f.reload();
  // The expected text is the last round of the loops: "Kitchen", "80", true, "en".
  EXPECT_EQ(f.call("settings_get").text,
            R"({"printer":"Kitchen","paper":"80","drawer_pulse":true,"autostart":true,"kiosk":true,"language":"en"})");
}

TEST(SettingsCommandsTest, RefusalsChangeNothing) {
  CommandFixture f;
  f.printers->printers = {{"Front", true, PrinterStatus::Ready, std::nullopt},
                          {"Bad\aName", false, PrinterStatus::Ready, std::nullopt}};
  const std::string good =
      R"({"printer":null,"paper":"80","drawer_pulse":false,"autostart":true,"kiosk":true,"language":"ar"})";
  struct Case {
    std::string json;
    std::string answer;
  };
  const Case cases[] = {
      {args(good.substr(0, good.size() - 1) + R"(,"extra":1})"),
       R"({"code":"INVALID_INPUT","message":"settings_set: unknown field `extra`, expected one of `printer`, `paper`, `drawer_pulse`, `autostart`, `kiosk`, `language`"})"},
      {args(R"({"printer":null,"paper":"60","drawer_pulse":false,"autostart":true,"kiosk":true,"language":"ar"})"),
       R"({"code":"INVALID_INPUT","message":"settings_set: unknown variant `60`, expected `58` or `80`"})"},
      {args(R"({"paper":"80","drawer_pulse":false,"autostart":true,"kiosk":true})"),
       R"({"code":"INVALID_INPUT","message":"settings_set: missing field `language`"})"},
      {args(R"([null,"80",false,true,true])"),
       R"({"code":"INVALID_INPUT","message":"settings_set: invalid length 5, expected struct DeviceSettings with 6 elements"})"},
      {"null", R"({"code":"INVALID_INPUT","message":"settings_set: missing field `settings`"})"},
      {args(R"({"printer":"Unknown","paper":"80","drawer_pulse":false,"autostart":true,"kiosk":true,"language":"ar"})"),
       R"({"code":"PRINTER_NOT_FOUND","message":"the chosen printer is not installed"})"},
      {args(R"({"printer":"front","paper":"80","drawer_pulse":false,"autostart":true,"kiosk":true,"language":"ar"})"),
       R"({"code":"PRINTER_NOT_FOUND","message":"the chosen printer is not installed"})"},
      // No installed printer has an empty name: "" is a name, not "no printer".
      {args(R"({"printer":"","paper":"80","drawer_pulse":false,"autostart":true,"kiosk":true,"language":"ar"})"),
       R"({"code":"PRINTER_NOT_FOUND","message":"the chosen printer is not installed"})"},
      {args(R"({"printer":"a\u0007b","paper":"80","drawer_pulse":false,"autostart":true,"kiosk":true,"language":"ar"})"),
       R"({"code":"PRINTER_NOT_FOUND","message":"the chosen printer is not installed"})"},
      // An installed printer whose name breaks the name rule is still refused.
      {args(R"({"printer":"Bad\u0007Name","paper":"80","drawer_pulse":false,"autostart":true,"kiosk":true,"language":"ar"})"),
       R"({"code":"INVALID_INPUT","message":"invalid input: printer_name is invalid"})"},
  };
  for (const auto& c : cases) {
    auto a = f.call("settings_set", c.json);
    EXPECT_FALSE(a.ok) << c.json;
    EXPECT_EQ(a.text, c.answer) << c.json;
  }
  // None of the ten refusals may have written the file or called a hook, though most of them ask
  // for autostart and kiosk. settings_get therefore still answers the defaults.
  EXPECT_FALSE(std::filesystem::exists(f.app.root() / "settings.json"));
  EXPECT_TRUE(f.hooks->autostart_calls.empty());
  EXPECT_TRUE(f.hooks->kiosk_calls.empty());
  EXPECT_EQ(f.call("settings_get").text,
            R"({"printer":null,"paper":"80","drawer_pulse":false,"autostart":false,"kiosk":false,"language":"ar"})");

  // "Front" is installed, but when the listing itself fails, the backend's own error must come
  // back instead of PRINTER_NOT_FOUND.
  f.printers->failure = new_print_error(codes::kPrintFailed, "cupsGetDests2: Bad file descriptor");
  EXPECT_EQ(f.call("settings_set", args(R"({"printer":"Front","paper":"80","drawer_pulse":false,"autostart":true,"kiosk":true,"language":"ar"})")).text,
            R"({"code":"PRINT_FAILED","message":"cupsGetDests2: Bad file descriptor"})");
  f.printers->failure.reset();
  // No printer: no listing at all.
  int before = f.printers->listings;
  ASSERT_TRUE(f.call("settings_set", args(good)).ok);
  EXPECT_EQ(f.printers->listings, before);
}

TEST(SettingsCommandsTest, AutostartFollowsTheRealStateAndFailedSideEffectsAreUndone) {
  CommandFixture f;
  // `on` and `off` differ in paper, autostart and kiosk, so a save that was only partly undone
  // would show up in the file or in memory.
  const std::string on =
      R"({"printer":null,"paper":"58","drawer_pulse":false,"autostart":true,"kiosk":false,"language":"ar"})";
  const std::string off =
      R"({"printer":null,"paper":"80","drawer_pulse":false,"autostart":false,"kiosk":true,"language":"ar"})";
  ASSERT_TRUE(f.call("settings_set", args(on)).ok);
  EXPECT_EQ(f.hooks->autostart_calls, std::vector<bool>{true});
  // Saving again with the same value touches nothing while the entry is there ...
  ASSERT_TRUE(f.call("settings_set", args(on)).ok);
  EXPECT_EQ(f.hooks->autostart_calls, std::vector<bool>{true});
  // ... but restores it when someone removed it by hand.
  f.hooks->autostart = false;
  ASSERT_TRUE(f.call("settings_set", args(on)).ok);
  EXPECT_EQ(f.hooks->autostart_calls, (std::vector<bool>{true, true}));
  const std::string saved_file = read_text(f.app.root() / "settings.json");

  // Kiosk fails: autostart is switched back, file and memory keep the old settings.
  f.hooks->kiosk_failure = "no display";
  // Autostart is switched before kiosk. When kiosk fails, autostart has already gone from true to
  // false and must be turned back on.
  EXPECT_EQ(f.call("settings_set", args(off)).text,
            R"({"code":"INTERNAL","message":"window: no display"})");
  EXPECT_TRUE(f.hooks->autostart);
  EXPECT_EQ(read_text(f.app.root() / "settings.json"), saved_file);
  EXPECT_EQ(f.call("settings_get").text, on);
  EXPECT_EQ(f.hooks->kiosk_calls.back(), false);  // the old kiosk mode put back
  // Cleared so that the next failure can come from autostart alone.
  f.hooks->kiosk_failure.reset();

  // Autostart fails: nothing else is applied, the old settings stay.
  f.hooks->autostart_failure = "read-only file system";
  EXPECT_EQ(f.call("settings_set", args(off)).text,
            R"({"code":"INTERNAL","message":"start with the system: read-only file system"})");
  EXPECT_EQ(read_text(f.app.root() / "settings.json"), saved_file);
  EXPECT_EQ(f.call("settings_get").text, on);
}

TEST(SettingsCommandsTest, AFailedFileWriteChangesNothing) {
  CommandFixture f;
  // A directory with something in it takes the file's place: it can be neither opened for writing
  // nor replaced by renaming a file over it.
  std::filesystem::create_directories(f.app.root() / "settings.json" / "blocker");
  auto a = f.call("settings_set", args(R"({"printer":null,"paper":"58","drawer_pulse":true,"autostart":true,"kiosk":true,"language":"en"})"));
  EXPECT_FALSE(a.ok);
  // Only the start of the message is compared, because the rest is not fixed by this test.
  EXPECT_NE(a.text.find(R"("code":"IO_ERROR","message":"file system error: )"), std::string::npos) << a.text;
  // The request turns both flags on, so empty call lists mean the save failed on the file before
  // it touched either hook.
  EXPECT_TRUE(f.hooks->autostart_calls.empty());
  EXPECT_TRUE(f.hooks->kiosk_calls.empty());
  EXPECT_EQ(f.call("settings_get").text,
            R"({"printer":null,"paper":"80","drawer_pulse":false,"autostart":false,"kiosk":false,"language":"ar"})");
}

// An empty list is a valid answer, "[]", and the label key appears only for a printer that has
// one. A backend failure replaces the whole list, even with printers present.
TEST(PrintersListTest, ListsInTheBackendsOrderAndPassesErrorsOn) {
  CommandFixture f;
  EXPECT_EQ(f.call("printers_list", "{\"x\":1}").text, "[]");
  f.printers->printers = {{"Front", true, PrinterStatus::Ready, std::nullopt},
                          {"Back", false, PrinterStatus::Offline, std::string("Bar")}};
  EXPECT_EQ(f.call("printers_list").text,
            R"([{"name":"Front","is_default":true,"status":"ready"},{"name":"Back","is_default":false,"status":"offline","label":"Bar"}])");
  f.printers->failure = new_print_error(codes::kPrintFailed, "cupsGetDests2: down");
  EXPECT_EQ(f.call("printers_list").text, R"({"code":"PRINT_FAILED","message":"cupsGetDests2: down"})");
}

}  // namespace
}  // namespace morvat

namespace morvat {
namespace {

// Eight threads save five times each, 40 saves in all, with differing settings: thread 0 sends
// "80", false, "en" and thread 1 sends "58", true, "ar". A mix of two saves could thus be noticed.
TEST(SettingsCommandsTest, ConcurrentSavesLeaveOneWholeConsistentFile) {
  testing_support::CommandFixture f;
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i) {
    // `i` is copied because the loop goes on changing it; `f` can be a reference because the
    // threads are joined before it is destroyed.
    callers.emplace_back([&f, i] {
      const std::string s = std::string(R"({"settings":{"printer":null,"paper":")") +
                            (i % 2 ? "58" : "80") + R"(","drawer_pulse":)" +
                            (i % 3 ? "true" : "false") + R"(,"autostart":false,"kiosk":false,"language":")" +
                            (i % 4 ? "ar" : "en") + "\"}}";
      for (int k = 0; k < 5; ++k) EXPECT_TRUE(f.call("settings_set", s).ok);
    });
  }
  // Joining first means that no save is still running when the file and the memory are compared.
  for (auto& c : callers) c.join();
  // The file on disk and the settings in memory are the same last save.
  auto from_file = read_settings_file_text(testing_support::read_text(f.app.root() / "settings.json"));
  ASSERT_TRUE(from_file.ok()) << from_file.error();
  // The file has its own key names and layout, so it is parsed and written out in the answer's
  // form before the two are compared.
  EXPECT_EQ(dump_compact(device_settings_json(*from_file)), f.call("settings_get").text);
  size_t files = 0;
  for (auto it = std::filesystem::directory_iterator(f.app.root());
       it != std::filesystem::directory_iterator(); ++it) {
    if (it->is_regular_file()) ++files;
  }
  EXPECT_EQ(files, 1u);  // no temporary file left behind
}

}  // namespace
}  // namespace morvat
