/*
 * Turns a render request into compact JSON text, with members in the order of the assignments
 * below.
 */
#include "core/print/render_request.hpp"

namespace morvat {

std::string render_request_json(const RenderRequest& request) {
  Json j = Json::object();
  j["job_id"] = request.job_id;
  j["payload"] = request.payload ? *request.payload : Json(nullptr);
  j["paper"] = paper_text(request.paper);
  j["copies"] = request.copies;
  return dump_compact(j);
}

}  // namespace morvat
