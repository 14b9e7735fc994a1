#pragma once
// The roll width of the receipt printer, shared by the settings and the print jobs.
#include <optional>
#include <string_view>
#include <utility>

#include "core/args.hpp"

namespace morvat {

enum class Paper { Mm58, Mm80 };  // "58" or "80"

inline const char* paper_text(Paper p) { return p == Paper::Mm58 ? "58" : "80"; }
inline std::optional<Paper> parse_paper(std::string_view t) {
  if (t == "58") return Paper::Mm58;
  if (t == "80") return Paper::Mm80;
  return std::nullopt;
}

// As a member of a JSON record: "58" or "80" (or the one-key object form).
template <>
struct EnumSpec<Paper> {
  static constexpr std::string_view name = "Paper";
  static constexpr std::pair<std::string_view, Paper> values[] = {{"58", Paper::Mm58},
                                                                  {"80", Paper::Mm80}};
};

}  // namespace morvat
