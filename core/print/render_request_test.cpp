/*
 * Compares the written JSON as exact text, so a changed member order or spacing fails.
 */
#include "core/print/render_request.hpp"

#include <gtest/gtest.h>

namespace morvat {
namespace {

TEST(RenderRequestTest, KeepsItsFourMembersInOrderAndThePayloadAsStored) {
  // The payload's keys are unsorted and include their own "copies", so sorting or merging would
  // show.
  RenderRequest r{"j-1", Json::parse(R"({"z":1,"a":[true,null],"copies":9})"), 3, Paper::Mm58};
  EXPECT_EQ(render_request_json(r),
            R"({"job_id":"j-1","payload":{"z":1,"a":[true,null],"copies":9},"paper":"58","copies":3})");
  r.payload.reset();
  r.paper = Paper::Mm80;
  EXPECT_EQ(render_request_json(r), R"({"job_id":"j-1","payload":null,"paper":"80","copies":3})");
}

}  // namespace
}  // namespace morvat
