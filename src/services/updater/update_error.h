// The one error type of the updater: what() is the Chinese text the page shows as it stands.
#pragma once

#include <stdexcept>
#include <string>

namespace quenlow::services::updater {

class UpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quenlow::services::updater
