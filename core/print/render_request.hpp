#pragma once
// What the print worker asks the print window to render: the payload of "print-job-render".
//
// JSON form: one compact object with exactly these members in this order: "job_id" (text),
// "payload" (the job's stored payload unchanged, or null), "paper" ("58" | "80", a text) and
// "copies" (a number).
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/paper.hpp"

namespace morvat {

struct RenderRequest {
  std::string job_id;
  std::optional<Json> payload;  // none: the job holds no payload
  uint32_t copies = 1;
  Paper paper = Paper::Mm80;
};

std::string render_request_json(const RenderRequest& request);

}  // namespace morvat
