#include "app/app_context.h"

#include <pthread.h>

#include <exception>

#include "core/data_dir.h"
#include "version.h"

namespace quenlow::app {

namespace {

struct ContextJob {
  AppContext context;
  std::exception_ptr error;
};

void* build_on_thread(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  try {
    job->context = app_context();
  } catch (...) {
    job->error = std::current_exception();
  }
  return nullptr;
}

}  // namespace

AppContext app_context() {
  return AppContext{core::kAppFolderName, "Quenlow", kVersion, {"quenlow"}};
}

AppContext build_app_context() {
  ContextJob job;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) throw ContextThreadError();
  pthread_t thread{};
  bool started = pthread_attr_setstacksize(&attributes, kContextStackSize) == 0 &&
                 pthread_create(&thread, &attributes, build_on_thread, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) throw ContextThreadError();
  pthread_setname_np(thread, "app-context");
  pthread_join(thread, nullptr);
  if (job.error) {
    try {
      std::rethrow_exception(job.error);
    } catch (const std::exception& error) {
      throw ContextBuildError(error.what());
    } catch (...) {
      throw ContextBuildError("unknown error");
    }
  }
  return job.context;
}

}  // namespace quenlow::app
