/*
 * Tells read_command_args how to fill the nested request record from JSON; the values themselves
 * are judged later by check_api_request.
 */
#pragma once
// The argument record of api_request: {"request": {"method","path","body"}}.
#include <tuple>

#include "core/args.hpp"
#include "core/http/api_rules.hpp"

namespace morvat {

struct ApiRequestArgs {
  ApiRequest request;
};

template <>
struct RecordSpec<ApiRequest> {
  static constexpr std::string_view name = "ApiRequest";
  // The order matters as well, because arguments may come as an array matched by position.
  static constexpr auto fields = std::make_tuple(field("method", &ApiRequest::method),
                                                 field("path", &ApiRequest::path),
                                                 field("body", &ApiRequest::body));
};

template <>
struct RecordSpec<ApiRequestArgs> {
  static constexpr std::string_view name = "ApiRequestArgs";
  static constexpr auto fields = std::make_tuple(field("request", &ApiRequestArgs::request));
};

}  // namespace morvat
