/*
 * Converts the settings to the command's JSON object and to the settings file's text, and reads
 * that text back. Writing is done by hand to fix the layout byte for byte; reading goes through a
 * field table and then the printer name rule.
 */
#include "state/settings_json.hpp"


namespace morvat {

namespace {

// Differs from the command form in its "printer_name" key and in letting each field be absent. The
// order matters, since array values are matched to fields by position.
struct SettingsFileSpec {
  static constexpr std::string_view name = "Settings";
  static constexpr bool skip_unknown = true;
  static constexpr auto fields = std::make_tuple(
      defaulted("printer_name", &Settings::printer_name), defaulted("paper", &Settings::paper),
      defaulted("drawer_pulse", &Settings::drawer_pulse),
      defaulted("autostart", &Settings::autostart), defaulted("kiosk", &Settings::kiosk),
      defaulted("language", &Settings::language));
};

// Supplies the surrounding quotes as well as the escapes, so callers add none. Paper and language
// are fixed texts and are quoted directly.
std::string json_string(const std::string& s) { return dump_compact(Json(s)); }
const char* json_bool(bool b) { return b ? "true" : "false"; }

}  // namespace

Json device_settings_json(const Settings& s) {
  Json j = Json::object();
  j["printer"] = s.printer_name ? Json(*s.printer_name) : Json(nullptr);
  j["paper"] = paper_text(s.paper);
  j["drawer_pulse"] = s.drawer_pulse;
  j["autostart"] = s.autostart;
  j["kiosk"] = s.kiosk;
  j["language"] = language_text(s.language);
  return j;
}

std::string settings_file_text(const Settings& s) {
  std::string out;
  out.reserve(128);
  out += "{\n";
  out += "  \"printer_name\": ";
  out += s.printer_name ? json_string(*s.printer_name) : "null";
  out += ",\n  \"paper\": \"";
  out += paper_text(s.paper);
  out += "\",\n  \"drawer_pulse\": ";
  out += json_bool(s.drawer_pulse);
  out += ",\n  \"autostart\": ";
  out += json_bool(s.autostart);
  out += ",\n  \"kiosk\": ";
  out += json_bool(s.kiosk);
  out += ",\n  \"language\": \"";
  out += language_text(s.language);
  out += "\"\n}";
  return out;
}

Result<Settings, std::string> read_settings_file_text(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (!parsed) return err(std::move(parsed).error());
  // Absent fields keep their value from the Settings{} passed here.
  auto settings = read_json_record_as<SettingsFileSpec>(*parsed, Settings{});
  if (!settings) return err(std::move(settings).error());
  // The table checks only types, so a name that is too long gets this far.
  if (auto s = check_printer_name(settings->printer_name); !s) return err(s.error().message());
  return std::move(settings).value();
}

}  // namespace morvat
