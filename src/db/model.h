// `Model`: one row of `models`. Its JSON leaves out `api_key`, which never leaves the back end.
#pragma once

#include <string>

#include "db/row_record.h"
#include "support/json/record.h"

namespace quenlow::db {

struct Model {
  std::string id;
  std::string key;
  std::string display_name;
  std::string provider;
  std::string upstream_host;
  std::string upstream_model;
  std::string api_key;  // not in the JSON record
  double rate = 0.0;
  bool enabled = false;
  bool reasoning = false;

  void serialize(std::string& out) const;

  static constexpr auto json_record() {
    using json::field;
    return json::record(
        "Model", field("id", &Model::id), field("key", &Model::key),
        field("display_name", &Model::display_name), field("provider", &Model::provider),
        field("upstream_host", &Model::upstream_host),
        field("upstream_model", &Model::upstream_model), field("rate", &Model::rate),
        field("enabled", &Model::enabled), field("reasoning", &Model::reasoning));
  }
  // The row's columns: the JSON record's and the API key.
  static constexpr auto row_record() {
    return with_fields(json_record(), json::field("api_key", &Model::api_key));
  }
};

}  // namespace quenlow::db
