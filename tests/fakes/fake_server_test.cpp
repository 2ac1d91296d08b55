/*
 * Drives the fake over real loopback connections and checks both what the client gets and what the
 * server records. The tests cover queues and body matching, streaming, gates and shutdown, then
 * the account answers, the script reader and the standalone program. The in-process tests each
 * build their own servers on ports the system chooses, so they share no state. Where an answer is
 * held, the client runs on a second thread and the test waits for the request to be recorded
 * before it goes on.
 */
#include "fakes/fake_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fakes/account_server.h"
#include "fakes/script_json.h"

namespace quenlow::fakes {
namespace {

using std::chrono::milliseconds;

// A client independent of the project's own HTTP client, so the fake is checked on its own.
httplib::Client client_for(const FakeServer& server) {
  httplib::Client client("127.0.0.1", server.port());
  // Ten seconds, so an answer that never comes fails the test instead of blocking it for good.
  client.set_read_timeout(10, 0);
  return client;
}

TEST(FakeServer, ServesQueuedResponsesInOrderThenRepeatsTheLast) {
  Script script;
  script.add("GET", "/q", ScriptedResponse::text(500, "first"));
  script.add("GET", "/q", ScriptedResponse::text(200, "second"));
  FakeServer server(script);
  auto client = client_for(server);
  // Two responses for three requests: the third finds the queue spent and gets the last one again.
  const char* expected[] = {"first", "second", "second"};
  for (const char* body : expected) {
    auto result = client.Get("/q");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, body);
  }
}

TEST(FakeServer, RouteWithoutRepeatAnswers404WhenSpent) {
  Script script;
  script.add("GET", "/once", ScriptedResponse::text(200, "only"));
  // Changed before the server takes the script; the queue then ends after its single response.
  script.routes[0].repeat_last = false;
  FakeServer server(script);
  auto client = client_for(server);
  EXPECT_EQ(client.Get("/once")->status, 200);
  // The position is now 1, equal to the queue's length, so nothing is left to serve.
  auto spent = client.Get("/once");
  EXPECT_EQ(spent->status, 404);
  EXPECT_EQ(spent->body, "no scripted response for GET /once");
}

TEST(FakeServer, RoutesWithBodyTextsAnswerOnlyBodiesThatHoldThemAll) {
  Script script;
  // Order matters: the first route whose texts are all in the body wins. A body with both "hello"
  // and "call_1" would also match the second route, so the stricter one stands first.
  script.routes = {
      {"POST", "/chat", {ScriptedResponse::text(200, "second turn")}, true, {"hello", "call_1"}},
      {"POST", "/chat", {ScriptedResponse::text(200, "first turn")}, true, {"hello"}},
      {"POST", "/chat", {ScriptedResponse::text(200, "anything")}, true, {}},
  };
  FakeServer server(script);
  auto client = client_for(server);
  // The third body lacks "hello" and falls through to the route without texts. The last repeats
  // the first, to show that serving other routes in between does not disturb a route's own answer.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"m":"hello"})", "first turn"},
      {R"({"m":"hello","id":"call_1"})", "second turn"},
      {R"({"id":"call_1"})", "anything"},
      {R"({"m":"hello"})", "first turn"},
  };
  for (const auto& [body, answer] : cases) {
    auto result = client.Post("/chat", body, "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, answer) << body;
  }
}

TEST(FakeServer, ARouteAddedLaterAnswersItsBodiesBeforeTheGeneralRoute) {
  FakeServer server;
  server.add("POST", "/chat", ScriptedResponse::text(200, "general 1"));
  auto client = client_for(server);
  ASSERT_EQ(client.Post("/chat", "{}", "application/json")->body, "general 1");
  // The general route has served one response and now moves from index 0 to 1. Its count must move
  // with it, or the "other" body below would get "general 1" again.
  server.add_route({"POST", "/chat", {ScriptedResponse::text(200, "titled")}, true, {"title"}});
  // Has to join the general route's queue, not that of the titled route now standing in front of
  // it.
  server.add("POST", "/chat", ScriptedResponse::text(200, "general 2"));
  const std::pair<const char*, const char*> cases[] = {
      {R"({"m":"title"})", "titled"},
      {R"({"m":"other"})", "general 2"},
      {R"({"m":"title"})", "titled"},
  };
  for (const auto& [body, answer] : cases) {
    auto result = client.Post("/chat", body, "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, answer) << body;
  }
}

TEST(FakeServer, RecordsRequestsWithQueryHeadersAndJson) {
  FakeServer server;
  server.add("POST", "/api/x", ScriptedResponse::json(200, "{}"));
  auto client = client_for(server);
  client.Post("/api/x?a=1&b=%20", {{"Authorization", "Bearer t"}}, R"({"k":[1,2]})",
              "application/json");
  // The same path with a body that is not JSON: it is recorded as text, with no parsed value.
  client.Post("/api/x", "not json", "text/plain");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/api/x");
  EXPECT_EQ(requests[0].query, "a=1&b=%20");
  // Looked up in lower case though sent as "Authorization", so the lookup must ignore case.
  EXPECT_EQ(requests[0].header("authorization"), "Bearer t");
  // httplib adds this one on the server side; it must not look like something the client sent.
  EXPECT_EQ(requests[0].header("REMOTE_ADDR"), std::nullopt);
  ASSERT_TRUE(requests[0].json);
  EXPECT_EQ((*requests[0].json)["k"][1], 2);
  EXPECT_EQ(requests[1].body, "not json");
  EXPECT_FALSE(requests[1].json);
}

TEST(FakeServer, TheRecordKeepsTheHeadOfEachAnswer) {
  FakeServer server;
  // Longer than the 200 bytes the record keeps, so the head must come out cut.
  server.add("GET", "/whole", ScriptedResponse::text(201, std::string(300, 'w')));
  server.add("GET", "/sse", ScriptedResponse::sse({"1", "2"}));
  ScriptedResponse held = ScriptedResponse::text(200, "later");
  held.gate = "go";
  server.add("GET", "/held", held);
  ScriptedResponse made;
  // The text depends on the request, so the record can only be right if it is updated after the
  // function has run.
  made.respond = [](const RecordedRequest& request) {
    return ScriptedResponse::text(202, "made for " + request.path);
  };
  server.add("GET", "/made", made);
  auto client = client_for(server);
  // These calls run one after another, which fixes their places in the record and leaves the held
  // request as the fifth.
  for (const char* path : {"/whole", "/sse", "/made", "/unknown"}) client.Get(path);
  // On its own thread, because the call does not return until the gate opens.
  std::thread caller([&] { client_for(server).Get("/held"); });
  ASSERT_TRUE(server.wait_for_requests(5));
  server.release("go");
  caller.join();

  struct Expected {
    int status;
    std::string head;
    std::string gate;
  };
  // In order of arrival. The streamed head is its three writes joined, and the unscripted request
  // is recorded with its 404 as well.
  const Expected expected[] = {
      {201, std::string(200, 'w'), ""},
      {200, "data: 1\n\ndata: 2\n\ndata: [DONE]\n\n", ""},
      {202, "made for /made", ""},
      {404, "no scripted response for GET /unknown", ""},
      {200, "later", "go"},
  };
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), std::size(expected));
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(requests[i].path);
    ASSERT_TRUE(requests[i].answer);
    EXPECT_EQ(requests[i].answer->status, expected[i].status);
    EXPECT_EQ(requests[i].answer->head, expected[i].head);
    EXPECT_EQ(requests[i].answer->gate, expected[i].gate);
    EXPECT_EQ(to_json(requests[i])["answer"]["status"], expected[i].status);
  }
}

TEST(FakeServer, StreamedWritesArriveAsSeparateChunks) {
  FakeServer server;
  // The last argument leaves out the "[DONE]" write, so exactly three chunks are expected.
  server.add("GET", "/sse", ScriptedResponse::sse({"1", "2", "3"}, milliseconds(30), false));
  auto client = client_for(server);
  std::vector<std::string> chunks;
  // The client hands over the data chunk by chunk, so the list shows whether writes were merged or
  // split on the way.
  auto result = client.Get("/sse", [&](const char* data, size_t length) {
    chunks.emplace_back(data, length);
    return true;
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->get_header_value("Transfer-Encoding"), "chunked");
  EXPECT_EQ(chunks, (std::vector<std::string>{"data: 1\n\n", "data: 2\n\n", "data: 3\n\n"}));
}

struct StreamEndCase {
  const char* name;
  bool cut_off;
  // 99 is more than the three writes there are, so such a client reads to the end.
  size_t chunks_read;  // the client goes away after these many chunks
  std::string how;
  size_t fewest_writes;  // the record's count of writes sent, at least and at most
  size_t most_writes;
};

TEST(FakeServer, TheRecordSaysHowAStreamedAnswerEnded) {
  // Two payloads and "[DONE]": three writes.
  const StreamEndCase cases[] = {
      {"read to its end", false, 99, "done", 3, 3},
      {"cut off as scripted", true, 99, "cut_off", 3, 3},
      // The first write after the client has gone may still be taken by the system.
      {"left by the client", false, 1, "closed", 1, 2},
  };
  for (const StreamEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    // The gap gives a leaving client time to close its connection before the next write is tried.
    ScriptedResponse answer = ScriptedResponse::sse({"1", "2"}, milliseconds(50));
    answer.cut_off = c.cut_off;
    server.add("GET", "/sse", answer);
    auto client = client_for(server);
    size_t chunks = 0;
    const auto asked_at = std::chrono::system_clock::now();
    // Returning false makes the client give up the answer. With a limit of 1, the first chunk
    // already gives 1 < 1, which is false.
    client.Get("/sse", [&](const char*, size_t) { return ++chunks < c.chunks_read; });
    // Waited for, because the server may notice the end only after the client's call has returned.
    const std::optional<StreamEnd> end = server.wait_for_stream_end(0);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->how, c.how);
    EXPECT_GE(end->writes, c.fewest_writes);
    EXPECT_LE(end->writes, c.most_writes);
    // Both times come from the system clock and are cut to whole milliseconds, so an end within
    // the same millisecond still passes.
    EXPECT_GE(end->at_ms,
              std::chrono::duration_cast<milliseconds>(asked_at.time_since_epoch()).count());
    EXPECT_EQ(to_json(server.requests()[0])["stream_end"]["how"], c.how);
  }
}

TEST(FakeServer, GateHoldsTheHeadUntilReleased) {
  FakeServer server;
  ScriptedResponse held = ScriptedResponse::text(200, "released");
  held.gate = "go";
  server.add("GET", "/held", held);
  // Atomic because the caller thread sets it while the test thread reads it.
  std::atomic<bool> answered = false;
  std::thread caller([&] {
    auto client = client_for(server);
    auto result = client.Get("/held");
    EXPECT_EQ(result->body, "released");
    answered = true;
  });
  ASSERT_TRUE(server.wait_for_requests(1));
  // Time for an answer that ignored its gate to get through; without it the next check could pass
  // merely by being early.
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_FALSE(answered);
  server.release("go");
  caller.join();
  EXPECT_TRUE(answered);
}

TEST(FakeServer, DestructorEndsHeldResponses) {
  // Declared outside the block, so the thread outlives the server and is joined after the server
  // has gone.
  std::thread caller;
  {
    FakeServer server;
    ScriptedResponse held = ScriptedResponse::text(200, "never");
    held.gate = "never-released";
    server.add("GET", "/held", held);
    // The port is copied in, since the server is destroyed while this thread is still running. The
    // result is not checked: the request only has to end, not to succeed.
    caller = std::thread([port = server.port()] {
      httplib::Client client("127.0.0.1", port);
      client.Get("/held");
    });
    // Makes sure the request has reached the server before the destructor runs. A destructor that
    // left the gate shut would hang at the closing brace, waiting for its worker.
    ASSERT_TRUE(server.wait_for_requests(1));
  }
  caller.join();
}

// A faulty script and the whole message it must be refused with, including the place of the
// mistake.
struct ScriptErrorCase {
  std::string json;
  std::string error;
};

TEST(FakeAccountServer, EmbeddingsAreMadeFromEachRequestsTexts) {
  FakeServer server;
  account::add_embeddings(server, account::embeddings_answer(4));
  auto client = client_for(server);
  // The first two texts hold the same words and differ only in case, spacing and "!". The third
  // has no words at all.
  auto result = client.Post(
      account::kEmbeddingsPath,
      R"({"model":"jina-embeddings-v4","input":["Token refresh","token  REFRESH!",""]})",
      "application/json");
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 200);
  const nlohmann::json body = nlohmann::json::parse(result->body);
  ASSERT_EQ(body["data"].size(), 3U);
  EXPECT_EQ(body["model"], "jina-embeddings-v4");
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(body["data"][i]["index"], i);
  // Case and punctuation do not change the words; the vectors pass through JSON exactly.
  EXPECT_EQ(body["data"][0]["embedding"], body["data"][1]["embedding"]);
  EXPECT_EQ(body["data"][0]["embedding"].get<std::vector<float>>(),
            account::fake_embedding("token refresh", 4));
  const auto empty = body["data"][2]["embedding"].get<std::vector<float>>();
  EXPECT_EQ(empty, account::fake_embedding("", 4));
  // Counts the zeros among the four numbers: a text without words must still give a vector that is
  // not all zero.
  EXPECT_NE(std::count(empty.begin(), empty.end(), 0.0f), 4);

  // A single string instead of an array is refused, and the refusal is made from the request like
  // any other answer.
  auto bad = client.Post(account::kEmbeddingsPath, R"({"input":"one"})", "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
}

TEST(FakeAccountServer, AScriptFileServesEmbeddingsToo) {
  // The number under "embeddings" is the vector length, so the answer has to equal a three-number
  // embedding.
  const Script script = script_from_json(nlohmann::json::parse(
      R"({"routes":[{"method":"POST","path":"/api/inference/embeddings","responses":[{"embeddings":3}]}]})"));
  FakeServer server(script);
  auto result =
      client_for(server).Post(account::kEmbeddingsPath, R"({"input":["a b"]})", "application/json");
  ASSERT_TRUE(result);
  EXPECT_EQ(nlohmann::json::parse(result->body)["data"][0]["embedding"].get<std::vector<float>>(),
            account::fake_embedding("a b", 3));
}

TEST(FakeAccountServer, TheWorkflowStoreSavesListsAndDeletes) {
  const Script script = script_from_json(nlohmann::json::parse(R"({
    "workflows": [{"id": "old", "name": "旧的", "nodesJson": "[]", "edgesJson": "[]"}],
    "routes": [
      {"method": "GET", "path": "/api/workflow", "responses": [{"workflow_store": "list"}]},
      {"method": "POST", "path": "/api/workflow",
       "responses": [{"headers": {"X-Seen": "1"}, "workflow_store": "save"}]},
      {"method": "DELETE", "path": "/api/workflow/old", "responses": [{"workflow_store": "delete"}]}
    ]})"));
  // The three routes work on one store: what the POST saves and the DELETE removes must show in
  // the GET's list.
  FakeServer server(script);
  auto client = client_for(server);

  auto saved = client.Post("/api/workflow",
                           R"({"name":"新的","description":"d","nodes":[{"id":"a"}],"edges":[]})",
                           "application/json");
  ASSERT_TRUE(saved);
  // A workflow sent without an id is given one, here "wf1".
  EXPECT_EQ(nlohmann::json::parse(saved->body), nlohmann::json({{"id", "wf1"}}));
  // Headers scripted beside the store action are sent along with the answer it makes.
  EXPECT_EQ(saved->get_header_value("X-Seen"), "1");
  // Saving under a known id replaces the whole entry: the description "d" from the first save is
  // gone from the list below, not carried over.
  auto again = client.Post("/api/workflow", R"({"id":"wf1","name":"改名","nodes":[],"edges":[]})",
                           "application/json");
  ASSERT_TRUE(again);
  ASSERT_TRUE(client.Delete("/api/workflow/old"));

  auto listed = client.Get("/api/workflow");
  ASSERT_TRUE(listed);
  // Only the renamed workflow is left, as "old" was deleted. Nodes and edges are sent as arrays
  // but listed as JSON text.
  EXPECT_EQ(nlohmann::json::parse(listed->body),
            nlohmann::json::parse(R"([{"id":"wf1","name":"改名","description":"","status":"idle",
                                       "nodesJson":"[]","edgesJson":"[]"}])"));
  auto bad = client.Post("/api/workflow", "not json", "text/plain");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
}

TEST(ScriptJson, RejectsMistakesWithTheirPlace) {
  // Each script has one mistake, at a different depth, and the message must give the path to it,
  // such as routes[0].responses[0].writes[0].
  const ScriptErrorCase cases[] = {
      {R"([])", "fake script: document: expected an object"},
      {R"({"route":[]})", "fake script: document: unknown key `route`"},
      {R"({"routes":[{"path":"/a"}]})", "fake script: routes[0]: missing `responses` array"},
      {R"({"routes":[{"responses":[]}]})", "fake script: routes[0]: missing `path`"},
      {R"({"routes":[{"path":"/a","responses":[{"stat":200}]}]})",
       "fake script: routes[0].responses[0]: unknown key `stat`"},
      {R"({"routes":[{"path":"/a","responses":[{"status":"200"}]}]})",
       "fake script: routes[0].responses[0].status: wrong type"},
      {R"({"routes":[{"path":"/a","responses":[{"writes":[{"data":"x","wait":1}]}]}]})",
       "fake script: routes[0].responses[0].writes[0]: unknown key `wait`"},
      {R"({"routes":[{"path":"/a","responses":[{"headers":[["A"]]}]}]})",
       "fake script: routes[0].responses[0].headers: expected [name, value] pairs of strings"},
      {R"({"routes":[{"path":"/a","responses":[{"workflow_store":"run"}]}]})",
       "fake script: routes[0].responses[0].workflow_store: expected \"list\", \"save\" or "
       "\"delete\""},
  };
  for (const auto& [json, error] : cases) {
    try {
      script_from_json(nlohmann::json::parse(json));
      // Reached only when the faulty script was accepted.
      ADD_FAILURE() << json;
    } catch (const std::runtime_error& thrown) {
      // One side is a std::string, so the texts are compared and not the pointers.
      EXPECT_EQ(thrown.what(), error);
    }
  }
}

TEST(ScriptJson, ReadsEveryField) {
  const Script script = script_from_json(nlohmann::json::parse(R"({"routes":[
    {"method":"POST","path":"/chat","repeat_last":false,"body_contains":["hi","x"],"responses":[
      {"sse":["{}"],"sse_gap_ms":5,"sse_done":false,"gate":"g","delay_ms":7,"cut_off":true},
      {"status":401,"json":{"error":"expired"}},
      {"headers":{"X-A":"1"},"body":"b","compress":true,
       "writes":[{"data":"w","delay_ms":3,"gate":"h"}]}]}]})"));
  ASSERT_EQ(script.routes.size(), 1u);
  const Route& route = script.routes[0];
  EXPECT_EQ(route.method, "POST");
  EXPECT_EQ(route.path, "/chat");
  EXPECT_FALSE(route.repeat_last);
  EXPECT_EQ(route.body_contains, (std::vector<std::string>{"hi", "x"}));
  ASSERT_EQ(route.responses.size(), 3u);
  const ScriptedResponse& sse = route.responses[0];
  // One payload and no "[DONE]", hence one write.
  ASSERT_EQ(sse.writes.size(), 1u);
  EXPECT_EQ(sse.writes[0].data, "data: {}\n\n");
  // The gap applies to the first write too. It is separate from the response's own delay of 7 ms,
  // which comes before the status line.
  EXPECT_EQ(sse.writes[0].delay, milliseconds(5));
  EXPECT_EQ(sse.gate, "g");
  EXPECT_EQ(sse.delay, milliseconds(7));
  EXPECT_TRUE(sse.cut_off);
  const ScriptedResponse& json = route.responses[1];
  EXPECT_EQ(json.status, 401);
  // The JSON value is kept as compact text, and its content type is added without the script
  // naming one.
  EXPECT_EQ(json.body, R"({"error":"expired"})");
  EXPECT_EQ(
      json.headers,
      (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "application/json"}}));
  const ScriptedResponse& plain = route.responses[2];
  EXPECT_EQ(plain.body, "b");
  EXPECT_TRUE(plain.compress);
  ASSERT_EQ(plain.writes.size(), 1u);
  EXPECT_EQ(plain.writes[0].gate, "h");
  EXPECT_EQ(plain.writes[0].delay, milliseconds(3));
}

// The standalone program: a real child process serving a script file.
TEST(FakeServerProgram, ServesScriptAndControlRoutes) {
  // The process id in the name keeps test runs going on at the same time from overwriting each
  // other's script.
  const auto script_path = std::filesystem::temp_directory_path() /
                           ("fake_script_" + std::to_string(getpid()) + ".json");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // child reads it. No method is given, and the record below shows that the route then answers
  // GET.
  std::ofstream(script_path) << R"({"routes":[{"path":"/hello","responses":[
      {"gate":"open","body":"hi","headers":[["Content-Type","text/plain"]]}]}]})";

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child's standard output becomes the pipe, through which the test learns the port.
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    // Returns only if the program could not be started. _exit then leaves without running the exit
    // handlers copied from the test process.
    execl(QUENLOW_FAKE_SERVER_PROGRAM, "fake_server", script_path.c_str(), nullptr);
    _exit(127);
  }
  // With the parent's write end closed, a child that dies early gives end of file below instead of
  // a read that blocks forever.
  close(out[1]);
  FILE* output = fdopen(out[0], "r");
  char line[128] = {};
  // Also serves as the signal that the server is ready, since the line is printed once it accepts
  // connections.
  ASSERT_NE(fgets(line, sizeof line, output), nullptr);
  int port = 0;
  ASSERT_EQ(std::sscanf(line, "listening on 127.0.0.1:%d", &port), 1) << line;

  httplib::Client client("127.0.0.1", port);
  std::thread caller([&] {
    httplib::Client held("127.0.0.1", port);
    auto result = held.Get("/hello");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, "hi");
  });
  // The held request shows in the record before its gate opens.
  nlohmann::json recorded = nlohmann::json::array();
  // Polls until the held request turns up or the wait limit passes; the thread above may not have
  // sent it yet.
  for (const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
       recorded.empty() && std::chrono::steady_clock::now() < deadline;) {
    for (const auto& request : nlohmann::json::parse(client.Get("/__fake/requests")->body)) {
      // The polls themselves are recorded as well, so they have to be filtered out by path.
      if (request["path"] == "/hello") recorded.push_back(request);
    }
    if (recorded.empty()) std::this_thread::sleep_for(milliseconds(10));
  }
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0]["method"], "GET");
  EXPECT_EQ(client.Post("/__fake/release?gate=open")->status, 204);
  caller.join();

  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  // The child blocks SIGTERM and waits for it, then returns from main. An exit with status 0 shows
  // that orderly path, whereas death by the signal would fail WIFEXITED.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Closes the pipe's read end too, as the stream took over its descriptor.
  fclose(output);
  std::filesystem::remove(script_path);
}

}  // namespace
}  // namespace quenlow::fakes
