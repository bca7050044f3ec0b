// A host that shows nothing, never asks to stop and answers with fixed window
// settings: for driving a search from code (tests, fuzzing, benchmarks).
// Override what you need.
#pragma once

#include <string_view>
#include <utility>

#include "search/host.h"

namespace kmv {

class QuietHost : public Host {
  public:
    explicit QuietHost(WindowSettings settings = {}) : settings_(std::move(settings)) {}

    void progressMaximum(std::int64_t) override {}
    void progressPosition(std::int64_t) override {}
    void progressStep() override {}
    void progressVisible(bool) override {}
    void status(std::string_view) override {}
    void breakEnabled(bool) override {}
    void pendingEvents() override {}
    bool breakRequested() override { return false; }
    void clearBreakRequest() override {}
    bool confirmStop() override { return false; }
    void pause(std::chrono::milliseconds) override {}
    void message(MessageKind, std::string_view) override {}
    WindowSettings windowSettings() override { return settings_; }

  private:
    WindowSettings settings_;
};

}  // namespace kmv
