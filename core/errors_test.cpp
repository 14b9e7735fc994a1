/*
 * Pins down the codes and message texts of the three error types. The core test walks a table with
 * one row per kind, in enum order, and sends each row through the code lookup, the message and the
 * conversion to IpcError. The other two tests check the JSON and display forms and the path of a
 * printer error. Since the page decides on codes, a failure here can mean that a change reaches
 * the page.
 */
#include "core/errors.hpp"

#include <gtest/gtest.h>

namespace morvat {
namespace {

// One row: an error built by its factory, with the code and the full message expected from it.
// CoreError has no default constructor, so a row cannot leave the error out.
struct Case {
  CoreError error;
  const char* code;
  const char* message;
};

// The sample values differ wherever a template takes two numbers, such as found 3 and supported 2,
// so swapped arguments show up in the text.
TEST(CoreErrorTest, CodesAndTemplates) {
  const Case cases[] = {
      {CoreError::store_corrupt("x"), "STORE_CORRUPT", "the local database is damaged: x"},
      {CoreError::store_full("x"), "STORE_FULL", "no space left to save local data: x"},
      {CoreError::store_sqlite("x"), "STORE_SQLITE", "local database error: x"},
      {CoreError::migration_failed(2, "x"), "STORE_MIGRATION_FAILED", "migration 2 failed: x"},
      {CoreError::schema_too_new(3, 2), "STORE_SCHEMA_TOO_NEW",
       "database schema version 3 is newer than this app supports (2)"},
      {CoreError::io_error("x"), "IO_ERROR", "file system error: x"},
      {CoreError::invalid_input("x"), "INVALID_INPUT", "invalid input: x"},
      {CoreError::meta_key_not_allowed("k"), "META_KEY_NOT_ALLOWED", "meta key not allowed: k"},
      {CoreError::branch_mismatch("b"), "BRANCH_MISMATCH",
       "branch b does not match the activated branch"},
      {CoreError::device_mismatch("d"), "DEVICE_MISMATCH",
       "device d does not match the activated device"},
      {CoreError::not_found("w"), "NOT_FOUND", "not found: w"},
      {CoreError::illegal_transition("j1", "printing", "be cancelled"),
       "PRINT_JOB_ILLEGAL_TRANSITION", "print job j1 cannot be cancelled while printing"},
      {CoreError::payload_too_large(1234567, 262144), "PAYLOAD_TOO_LARGE",
       "payload of 1234567 bytes exceeds the limit of 262144 bytes"},
      {CoreError::api_method_rejected("PATCH"), "API_METHOD_REJECTED",
       "HTTP method not allowed: PATCH"},
      {CoreError::api_path_rejected("r"), "API_PATH_REJECTED", "API path rejected: r"},
      {CoreError::api_origin_rejected("r"), "API_ORIGIN_REJECTED", "API origin rejected: r"},
      {CoreError::body_too_large(70000, 65536), "BODY_TOO_LARGE",
       "body of 70000 bytes exceeds the limit of 65536 bytes"},
      {CoreError::file_corrupt("/a/activation.json", "/a/activation.json", "bad"), "FILE_CORRUPT",
       "/a/activation.json is damaged; preserved as /a/activation.json: bad"},
      {CoreError::outbox_not_settled(), "OUTBOX_NOT_SETTLED",
       "the outbox still has unsent or unresolved commands"},
      {CoreError::stored_data_invalid("x"), "STORED_DATA_INVALID", "stored data is invalid: x"},
      {CoreError::unknown_command("c"), "UNKNOWN_COMMAND", "unknown command: c"},
  };
  // Stops the build when kCoreErrorKinds changes and no row is added or removed here, and keeps
  // the loop inside the array.
  static_assert(sizeof(cases) / sizeof(cases[0]) == kCoreErrorKinds);
  for (int i = 0; i < kCoreErrorKinds; ++i) {
    const auto& c = cases[i];
    // The row number must equal the kind's number, so a kind that is moved, repeated or left out
    // shows up here, named by its expected code.
    EXPECT_EQ(static_cast<int>(c.error.kind()), i) << c.code;
    // Both sides are C strings: EXPECT_STREQ compares their characters, where EXPECT_EQ would
    // compare the pointers.
    EXPECT_STREQ(core_error_code(c.error), c.code);
    EXPECT_EQ(write_core_error(c.error), c.message);
    // The conversion must carry the code and message over unchanged.
    IpcError ipc = ipc_error_from_core(c.error);
    EXPECT_EQ(ipc.code, c.code);
    EXPECT_EQ(ipc.message, c.message);
  }
}

TEST(IpcErrorTest, JsonAndDisplayForms) {
  IpcError busy = new_ipc_error(codes::kBusy, messages::kBusy);
  // Compares the whole text, so the key order and the absence of spaces are tested too.
  EXPECT_EQ(dump_compact(ipc_error_to_json(busy)),
            R"({"code":"BUSY","message":"orders or payments are still being sent"})");
  EXPECT_EQ(format_ipc_error(busy), "BUSY: orders or payments are still being sent");
}

TEST(PrintErrorTest, ReachesThePageWithItsCodeAndMessage) {
  PrintError e = new_print_error(codes::kPrinterNotFound, "the chosen printer is not installed");
  // The factory takes no such flag, so a new error must start as not interrupted.
  EXPECT_FALSE(e.interrupted);
  // Compares code and message together. A mix-up of the two, which PrintError and IpcError declare
  // in opposite order, would fail here.
  EXPECT_EQ(ipc_error_from_print(e),
            (IpcError{"PRINTER_NOT_FOUND", "the chosen printer is not installed"}));
}

}  // namespace
}  // namespace morvat
