// The backend for systems without COM automation: there is no application to
// attach to or start, so every dispatch fails.
#include "automation.h"

namespace ferrith::automation {
namespace {

class no_com_backend final : public backend {
 public:
  bool initialise_thread() noexcept override { return false; }
  void uninitialise_thread() noexcept override {}
  dispatched dispatch(std::string_view programmatic_identifier) override {
    throw automation_error("no COM automation on this system to dispatch " + std::string(programmatic_identifier));
  }
};

}  // namespace

backend& platform_backend() {
  static no_com_backend instance;
  return instance;
}

}  // namespace ferrith::automation
