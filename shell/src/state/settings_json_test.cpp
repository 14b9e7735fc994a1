/*
 * Pins the exact text of both JSON forms, the leniency of the file reader and the limits of the
 * printer name. Together these keep existing settings files readable.
 */
#include "state/settings_json.hpp"

#include <gtest/gtest.h>

namespace morvat {
namespace {

TEST(SettingsJsonTest, FileTextIsExact) {
  EXPECT_EQ(settings_file_text(Settings{}),
            "{\n  \"printer_name\": null,\n  \"paper\": \"80\",\n  \"drawer_pulse\": false,\n"
            "  \"autostart\": false,\n  \"kiosk\": false,\n  \"language\": \"ar\"\n}");
  // Quotes and a backslash in the name exercise the escaping, and each value differs from its
  // default, so a field lost in the round trip would show.
  Settings s{std::string("Star \"TSP\" \\ 100"), Paper::Mm58, true, true, true, Language::En};
  EXPECT_EQ(settings_file_text(s),
            "{\n  \"printer_name\": \"Star \\\"TSP\\\" \\\\ 100\",\n  \"paper\": \"58\",\n"
            "  \"drawer_pulse\": true,\n  \"autostart\": true,\n  \"kiosk\": true,\n"
            "  \"language\": \"en\"\n}");
  EXPECT_EQ(read_settings_file_text(settings_file_text(s)).value(), s);
  EXPECT_EQ(dump_compact(device_settings_json(Settings{})),
            R"({"printer":null,"paper":"80","drawer_pulse":false,"autostart":false,"kiosk":false,"language":"ar"})");
}

TEST(SettingsJsonTest, FileReadingRules) {
  Settings paper58;
  paper58.paper = Paper::Mm58;
  // The array fills fields by position: null is the printer name, "58" the paper, and the
  // remaining four keep their defaults. An enum may also be written as an object with a single
  // null member.
  const std::pair<const char*, Settings> accepted[] = {
      {R"({"paper":"58","unknown":{"x":[1]}})", paper58},
      {R"([null,"58"])", paper58},
      {R"({"paper":{"58":null}})", paper58},
      {R"(  {}  )", Settings{}},
      {R"({"printer_name":null,"language":"ar"})", Settings{}},
  };
  for (const auto& [text, want] : accepted) {
    auto r = read_settings_file_text(text);
    ASSERT_TRUE(r.ok()) << text << ": " << r.error();
    EXPECT_EQ(*r, want) << text;
  }
  // Null is fine for the optional printer name but not for kiosk, and the array has seven values
  // where six is the limit.
  for (const char* text : {R"({"paper":"60"})", R"({"paper":58})", "not json",
                           R"({"kiosk":true,"kiosk":false})", R"({"kiosk":null})",
                           R"({"language":"fr"})", R"([null,"80",false,false,false,"ar",1])",
                           R"({"printer_name":""})", R"({} x)", R"("80")"}) {
    EXPECT_FALSE(read_settings_file_text(text).ok()) << text;
  }
  // The two names sit on either side of the limit: 257 bytes are refused and 256 accepted.
  std::string long_name = R"({"printer_name":")" + std::string(257, 'p') + R"("})";
  EXPECT_FALSE(read_settings_file_text(long_name).ok());
  std::string ok_name = R"({"printer_name":")" + std::string(256, 'p') + R"("})";
  EXPECT_TRUE(read_settings_file_text(ok_name).ok());
}

TEST(SettingsJsonTest, PrinterNameRule) {
  EXPECT_TRUE(check_printer_name(std::nullopt).ok());
  EXPECT_TRUE(check_printer_name(std::string("EPSON TM-T20 \xD8\xB7")).ok());
  // Besides ASCII control characters such as tab and 0x7F, the rule refuses U+009F, a control
  // character that takes two bytes in UTF-8.
  for (std::string bad : {std::string(""), std::string("a\tb"), std::string("a\x7f"),
                          std::string("a\xC2\x9F"), std::string(257, 'x')}) {
    auto s = check_printer_name(bad);
    ASSERT_FALSE(s.ok()) << bad;
    EXPECT_EQ(ipc_error_from_core(s.error()),
              (IpcError{"INVALID_INPUT", "invalid input: printer_name is invalid"}));
  }
}

}  // namespace
}  // namespace morvat
