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
#include "core/store/print_jobs.hpp"  // check_printer_name
#include "state/settings.hpp"

namespace morvat {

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

// DeviceSettings as a JSON object, members in field order.
Json device_settings_json(const Settings& s);

// settings.json's exact text.
std::string settings_file_text(const Settings& s);

// Reads settings.json's text; the error is the reason it counts as damaged.
Result<Settings, std::string> read_settings_file_text(std::string_view text);

}  // namespace morvat
