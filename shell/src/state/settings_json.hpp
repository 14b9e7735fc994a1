#pragma once
// The two JSON forms of the device settings and the printer name rule.
//
// DeviceSettings (command arguments and results): {"printer","paper","drawer_pulse",
// "autostart","kiosk","language"}; printer may be absent or null, the other five are required;
// unknown and repeated members are refused; an array of exactly six values reads the same.
//
// settings.json (the file): the same values with "printer_name" first, pretty printed with two
// spaces and no line feed after "}". Read leniently: every key may be missing (its default),
// unknown keys are skipped, an array of up to six values is accepted; a repeated key, a wrong
// type, an unknown paper or language text, or a printer name the rule refuses is damage.
#include <optional>
#include <string>

#include "core/args.hpp"
#include "core/errors.hpp"
#include "core/result.hpp"
#include "state/settings.hpp"

namespace morvat {

template <>
struct EnumSpec<Paper> {
  static constexpr std::string_view name = "Paper";
  static constexpr std::pair<std::string_view, Paper> values[] = {{"58", Paper::Mm58},
                                                                  {"80", Paper::Mm80}};
};
template <>
struct EnumSpec<Language> {
  static constexpr std::string_view name = "Language";
  static constexpr std::pair<std::string_view, Language> values[] = {{"ar", Language::Ar},
                                                                     {"en", Language::En}};
};
// The command form, DeviceSettings.
template <>
struct RecordSpec<Settings> {
  static constexpr std::string_view name = "DeviceSettings";
  static constexpr auto fields = std::make_tuple(
      field("printer", &Settings::printer_name), field("paper", &Settings::paper),
      field("drawer_pulse", &Settings::drawer_pulse), field("autostart", &Settings::autostart),
      field("kiosk", &Settings::kiosk), field("language", &Settings::language));
};

// No name passes; a name passes with 1 to 256 UTF-8 bytes and no character below U+0020 or
// from U+007F to U+009F. Otherwise INVALID_INPUT "printer_name is invalid".
Status<CoreError> check_printer_name(const std::optional<std::string>& name);

// DeviceSettings as a JSON object, members in field order.
Json device_settings_json(const Settings& s);

// settings.json's exact text.
std::string settings_file_text(const Settings& s);

// Reads settings.json's text; the error is the reason it counts as damaged.
Result<Settings, std::string> read_settings_file_text(std::string_view text);

}  // namespace morvat
