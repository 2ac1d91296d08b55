// Test helper: an application handle with a real database in a temporary folder, and a way to
// run one command of the catalogue the way the dispatcher does.
#pragma once

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "app/catalogue.h"
#include "app/dispatcher.h"
#include "core/app.h"
#include "db/init/init_db.h"
#include "host/recording_host.h"
#include "services/account/account_session.h"
#include "support/json/json.h"
#include "support/wait_limit.h"

namespace quenlow::commands {

class CommandFixture : public ::testing::Test {
 protected:
  // `pool_options` shape the pool the commands run on.
  explicit CommandFixture(runtime::TaskPoolOptions pool_options = {})
      : pool_(std::move(pool_options)) {
    std::string pattern = ::testing::TempDir() + "commands_XXXXXX";
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    dir_ = pattern;
    app_.set_data_dir(dir_);
    app_.states().manage(std::make_shared<db::Pool>(db::init::init_db(dir_)));
    app_.states().manage(session_);
  }
  ~CommandFixture() override {
    app_.shutdown(kWaitLimit);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Delivers one call as a host does; the future holds its answer once it is given.
  std::future<host::Reply> start(const std::string& command, std::string_view args_json) {
    auto promise = std::make_shared<std::promise<host::Reply>>();
    auto future = promise->get_future();
    dispatcher_.deliver(host::Call{
        command, host::Payload::json(json::parse(args_json)), host::Origin{"main", true},
        host::Resolver([promise](host::Reply reply) { promise->set_value(std::move(reply)); })});
    return future;
  }

  // "ok {json}" or "err {text}".
  static std::string answer_text(const host::Reply& reply) {
    return (reply.ok ? "ok " : "err ") + reply.body;
  }
  std::string invoke(const std::string& command, std::string_view args_json) {
    return answer_text(start(command, args_json).get());
  }

  std::filesystem::path dir_;
  host::RecordingHost host_;
  runtime::TaskPool pool_;
  core::App app_{host_, pool_};
  app::Dispatcher dispatcher_{app_, app::catalogue()};
  std::shared_ptr<services::account::AccountSession> session_ =
      std::make_shared<services::account::AccountSession>();
};

}  // namespace quenlow::commands
