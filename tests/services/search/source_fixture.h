// The search tests' surroundings: a loopback server standing in for every search service, the
// recorded-shape answers in fixtures/, and a search client pointed at the server.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_server.h"
#include "services/search/search_client.h"

namespace quenlow::services::search::testing {

// The content of fixtures/{name}.
std::string fixture(std::string_view name);

// A base address where nothing listens.
std::string refused_origin();

// The path of each service's request under Endpoints::on_origin, and the fixture it answers.
struct ServedRoute {
  std::string path;
  std::string fixture;
  std::string content_type;
};
// All of them, in the aggregator's order (PubMed's two, then image search last).
const std::vector<ServedRoute>& served_routes();

class SourceTest : public ::testing::Test {
 protected:
  // A client for the fake server (or, when `origin` is given, for that origin).
  SearchClient client() const;
  SearchClientOptions options() const;
  // Serves `fixture` for GET `path`.
  void serve(const std::string& path, const std::string& fixture_name,
             const std::string& content_type = "application/json");
  // Serves every route of served_routes().
  void serve_all();
  // The recorded requests whose path is `path`.
  std::vector<fakes::RecordedRequest> requests_to(std::string_view path) const;

  fakes::FakeServer server_;
};

}  // namespace quenlow::services::search::testing
