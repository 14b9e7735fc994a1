#pragma once
// The device settings as kept in memory and in settings.json.
#include <optional>
#include <string>

#include "core/paper.hpp"

namespace morvat {

enum class Language { Ar, En };        // "ar" or "en"

inline const char* language_text(Language l) { return l == Language::Ar ? "ar" : "en"; }

struct Settings {
  std::optional<std::string> printer_name;
  Paper paper = Paper::Mm80;
  bool drawer_pulse = false;
  bool autostart = false;
  bool kiosk = false;
  Language language = Language::Ar;

  bool operator==(const Settings&) const = default;
};

}  // namespace morvat
