/*
 * Runs the start-up loading against temporary app folders and checks the built core, the files
 * left on disk and the captured log lines together. A manual clock fixes the time, so the names of
 * set-aside files can be predicted. The last test covers writing the activation file, whose output
 * must read back as the same record.
 */
#include "state/load_state.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "core/log.hpp"
#include "state/activation_file.hpp"
#include "testing/log_capture.hpp"
#include "testing/manual_clock.hpp"
#include "testing/test_support.hpp"

namespace morvat {
namespace {

using testing_support::LogCapture;
using testing_support::ManualClock;
using testing_support::read_text;
using testing_support::TempAppFolder;
using testing_support::write_text;
namespace fs = std::filesystem;

// The device id is in capitals on purpose: the opener test checks that loading keeps its case.
constexpr const char* kValidActivation =
    R"({"branch_id":"b1","branch_code":"CAIRO-1","device_id":"0F8FAD5B-D9CB-469F-A165-70867728950E","device_kind":"primary","label":"Till 1"})";

// Leaves out the opener argument, so an activated folder goes through open_store_at_start and gets
// a real store.
std::shared_ptr<ShellCore> load(const TempAppFolder& app, int64_t now = 1700) {
  return load_state(app.paths(), RuntimeConfig{}, true, std::make_shared<ManualClock>(now));
}

// On a first start neither file exists. That is a normal state, so it must not leave even a
// warning in the log.
TEST(LoadStateTest, EmptyFolderGivesDefaultsAndNoLogLine) {
  TempAppFolder app;
  LogCapture log;
  auto core = load(app);
  EXPECT_EQ(core->current_settings(), Settings{});
  EXPECT_EQ(core->lock_store()->health, DatabaseHealth::not_activated());
  EXPECT_TRUE(log.lines().empty());
}

// The unknown member "extra" is skipped and does not count as damage, so the file is not renamed
// and the 58 mm paper is taken from it.
TEST(LoadStateTest, GoodSettingsAreKeptWhereTheyAre) {
  TempAppFolder app;
  write_text(app.root() / "settings.json", R"({"paper":"58","extra":true})");
  auto core = load(app);
  EXPECT_EQ(core->current_settings().paper, Paper::Mm58);
  EXPECT_TRUE(fs::exists(app.root() / "settings.json"));
}

// With the plain name and "-1" already taken at time 1700, the search must stop at "-2". Paper
// "60" is well-formed JSON but not a known paper, which is enough to make the file damaged.
TEST(LoadStateTest, DamagedSettingsAreSetAsideUnderTheFirstFreeName) {
  TempAppFolder app;
  write_text(app.root() / "settings.json.corrupt-1700", "taken");
  write_text(app.root() / "settings.json.corrupt-1700-1", "taken");
  write_text(app.root() / "settings.json", R"({"paper":"60"})");
  LogCapture log;
  auto core = load(app);
  EXPECT_EQ(core->current_settings(), Settings{});
  EXPECT_FALSE(fs::exists(app.root() / "settings.json"));
  const fs::path kept = app.root() / "settings.json.corrupt-1700-2";
  // The bytes are kept as they were, so the old values can still be recovered by hand.
  EXPECT_EQ(read_text(kept), R"({"paper":"60"})");
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "WARN morvat_pos::state settings.json was damaged; defaults used, kept as " +
                             kept.string()});
}

// A read failure takes the other branch of load_settings: one error line and no rename, whereas
// damage gives a warning and a new name.
TEST(LoadStateTest, UnreadableSettingsAreLeftAlone) {
  TempAppFolder app;
  fs::create_directory(app.root() / "settings.json");  // reading a folder fails
  LogCapture log;
  auto core = load(app);
  EXPECT_EQ(core->current_settings(), Settings{});
  EXPECT_TRUE(fs::is_directory(app.root() / "settings.json"));
  ASSERT_EQ(log.lines().size(), 1u);
  // Only the start is compared, because the rest is the system's own error text.
  EXPECT_EQ(log.lines()[0].rfind("ERROR morvat_pos::state settings could not be read: file system error: ", 0), 0u);
}

// Each case loads one activation text in its own folder. Accepted texts must end with an open
// store and healthy state; refused ones with no store, no record and a detail that names the exact
// reason.
TEST(LoadStateTest, ActivationFiles) {
  struct Case {
    std::string text;
    const char* detail_ends_with;  // nullptr: accepted
  };
  // Cases are spliced from this text: substr(1) drops the opening brace so that a member can be
  // put in front, and cutting the last character drops the closing brace so that one can be added
  // behind.
  const std::string valid = kValidActivation;
  const Case cases[] = {
      {valid, nullptr},
      {R"({"tenant_id":null,)" + valid.substr(1), nullptr},
      {R"([null,"b1","CAIRO-1","0f8fad5b-d9cb-469f-a165-70867728950e","secondary",""])", nullptr},
      {valid.substr(0, valid.size() - 1) + R"(,"extra":1})", "unknown field `extra`, expected one of `tenant_id`, `branch_id`, `branch_code`, `device_id`, `device_kind`, `label`"},
      {R"({"branch_id":"b1","branch_code":"c","device_id":"0f8fad5b-d9cb-469f-a165-70867728950e","device_kind":"primary"})", "missing field `label`"},
      {R"({"branch_id":"b1","branch_code":"c","device_id":"0f8fad5b-d9cb-469f-a165-70867728950e","device_kind":"main","label":""})", "unknown variant `main`, expected `primary` or `secondary`"},
      {R"({"branch_id":"b1","branch_code":"c","device_id":"not-a-uuid","device_kind":"primary","label":""})", "invalid input: device_id must be a hyphenated UUID"},
      {R"({"tenant_id":"","branch_id":"b1","branch_code":"c","device_id":"0f8fad5b-d9cb-469f-a165-70867728950e","device_kind":"primary","label":""})", "invalid input: tenant_id must be 1..=128 bytes"},
      {valid + " x", ""},
      {R"({"branch_id":"b1","branch_id":"b2"})", "duplicate field `branch_id`"},
  };
  for (const auto& c : cases) {
    TempAppFolder app;
    const fs::path file = app.root() / "activation.json";
    write_text(file, c.text);
    LogCapture log;
    auto core = load(app);
    // Held until the end of the iteration. Another lock_store call on this core inside the loop
    // body would block, as the mutex is not recursive.
    auto slot = core->lock_store();
    EXPECT_EQ(read_text(file), c.text);  // never moved or changed
    if (!c.detail_ends_with) {
      ASSERT_TRUE(slot->activation.has_value()) << c.text << " " << slot->health.detail;
      // An accepted record is not enough here: the default opener must also have managed to create
      // the store in the fresh folder.
      EXPECT_EQ(slot->health, DatabaseHealth::ok()) << slot->health.detail;
      EXPECT_TRUE(slot->store);
      continue;
    }
    EXPECT_FALSE(slot->store);
    EXPECT_FALSE(slot->activation.has_value()) << c.text;
    EXPECT_EQ(slot->health.kind, DatabaseHealth::Kind::ActivationDamaged) << c.text;
    // The same path appears twice because a damaged activation file is preserved in place, unlike
    // damaged settings, which move to a new name.
    const std::string prefix = "activation.json: " + file.string() + " is damaged; preserved as " +
                               file.string() + ": ";
    EXPECT_EQ(slot->health.detail.rfind(prefix, 0), 0u) << slot->health.detail;
    const std::string tail = c.detail_ends_with;
    // Compares just the end of the detail, after the size check that keeps the subtraction from
    // wrapping below zero.
    EXPECT_TRUE(slot->health.detail.size() >= tail.size() &&
                slot->health.detail.compare(slot->health.detail.size() - tail.size(), tail.size(), tail) == 0)
        << slot->health.detail;
    // The single line also shows that the store opener did not run and log a failure of its own.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("ERROR morvat_pos::state activation could not be read (FILE_CORRUPT): ", 0), 0u);
  }
}

// A folder in place of the file makes the read fail. The health kind is the same as for damaged
// content, but the detail carries the file system error without the "preserved as" wording.
TEST(LoadStateTest, UnreadableActivationIsDamagedWithTheIoText) {
  TempAppFolder app;
  fs::create_directory(app.root() / "activation.json");
  auto core = load(app);
  auto slot = core->lock_store();
  EXPECT_EQ(slot->health.kind, DatabaseHealth::Kind::ActivationDamaged);
  EXPECT_EQ(slot->health.detail.rfind("activation.json: file system error: ", 0), 0u);
}

// A substitute opener records what it is given and sets its own outcome in the slot, which
// load_state must leave as it is.
TEST(LoadStateTest, TheStoreOpenerGetsTheRecordUnderTheStoreLock) {
  TempAppFolder app;
  write_text(app.root() / "activation.json", kValidActivation);
  int64_t seen_now = 0;
  std::string seen_device;
  // The opener works through the slot reference it receives. It must not call lock_store, since
  // load_state already holds that lock.
  auto core = load_state(app.paths(), RuntimeConfig{}, false, std::make_shared<ManualClock>(42),
                         [&](const AppPaths&, StoreSlot& slot, const ActivationRecord& r, int64_t now) {
                           seen_now = now;
                           seen_device = r.device_id;
                           slot.activation = r;
                           slot.health = DatabaseHealth::with(DatabaseHealth::Kind::Corrupt, "x");
                         });
  EXPECT_EQ(seen_now, 42);
  EXPECT_EQ(seen_device, "0F8FAD5B-D9CB-469F-A165-70867728950E");
  // Taking the lock here works because load_state released it on return.
  EXPECT_EQ(core->lock_store()->health.kind, DatabaseHealth::Kind::Corrupt);
}

// Pins the file's exact bytes, then checks that a refused write leaves the earlier file in place.
TEST(ActivationFileTest, WriteIsExactAndRoundTrips) {
  TempAppFolder app;
  ActivationRecord r{std::nullopt, "b1", "\xD9\x85-1", "0F8FAD5B-D9CB-469F-A165-70867728950E",
                     DeviceKind::Secondary, "Till \"1\""};
  ASSERT_TRUE(write_activation_file(app.root(), r).ok());
  EXPECT_EQ(read_text(app.root() / "activation.json"),
            "{\n  \"tenant_id\": null,\n  \"branch_id\": \"b1\",\n  \"branch_code\": \"\xD9\x85-1\",\n"
            "  \"device_id\": \"0F8FAD5B-D9CB-469F-A165-70867728950E\",\n"
            "  \"device_kind\": \"secondary\",\n  \"label\": \"Till \\\"1\\\"\"\n}");
  EXPECT_EQ(read_activation_file(app.root()).value(), std::optional<ActivationRecord>(r));

  // A label of 201 bytes is refused. Reading the file again afterwards gives the earlier label, so
  // the refusal did not damage the good record.
  r.label = std::string(201, 'l');
  auto refused = write_activation_file(app.root(), r);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "invalid input: label is invalid");
  EXPECT_EQ(read_activation_file(app.root())->value().label, "Till \"1\"");  // unchanged
}

}  // namespace
}  // namespace morvat
