/*
 * Checks the Exec quoting as exact strings, then takes an entry through enable and disable in a
 * temporary folder, so the user's own autostart folder is not touched.
 */
#include "platform/xdg_autostart.hpp"

#include <gtest/gtest.h>

#include "testing/test_support.hpp"

namespace morvat {
namespace {

// The expected values are C++ literals, which add a third level of escaping: the four backslashes
// before the dollar sign stand for two in the file.
TEST(XdgAutostartTest, ExecLineQuotesThePath) {
  EXPECT_EQ(autostart_exec_line("/opt/morvat pos/bin/morvat-pos"),
            "\"/opt/morvat pos/bin/morvat-pos\" --autostart");
  // '"', '`', '$' and '\' take a backslash inside quotes, which the file form escapes again;
  // '%' is doubled.
  EXPECT_EQ(autostart_exec_line("/a\"b`c$d\\e%f"),
            "\"/a\\\\\"b\\\\`c\\\\$d\\\\\\\\e%%f\" --autostart");
}

TEST(XdgAutostartTest, EntryInTheUsersAutostartFolder) {
  testing_support::TempAppFolder home;
  XdgAutostart a(home.root() / "config", "/opt/morvat/morvat-pos");
  ASSERT_EQ(a.entry_path(), home.root() / "config" / "autostart" / "morvat-pos.desktop");
  // A missing entry must read as a successful false, not as an error.
  EXPECT_FALSE(a.is_enabled().value());
  ASSERT_TRUE(a.set_enabled(true).ok());
  EXPECT_TRUE(a.is_enabled().value());
  EXPECT_EQ(testing_support::read_text(*a.entry_path()),
            "[Desktop Entry]\nType=Application\nName=Morvat POS\n"
            "Exec=\"/opt/morvat/morvat-pos\" --autostart\nTerminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  ASSERT_TRUE(a.set_enabled(false).ok());
  EXPECT_FALSE(a.is_enabled().value());
  EXPECT_TRUE(a.set_enabled(false).ok());  // already gone: no error

  // Without a config home both operations must fail.
  XdgAutostart nowhere(std::nullopt, "/x");
  EXPECT_FALSE(nowhere.is_enabled().ok());
  EXPECT_FALSE(nowhere.set_enabled(true).ok());
}

}  // namespace
}  // namespace morvat
