// The engine's error type: a run that fails ends with one of these, and its
// message is what the user is shown.
#pragma once

#include <stdexcept>
#include <string>

namespace kmv {

class Failure : public std::runtime_error {
  public:
    explicit Failure(std::string message)
        : std::runtime_error(message), message_(std::move(message)) {}

    // The whole message; what() stops at the first NUL byte, and a message
    // may quote a record's text, which can hold one.
    const std::string& message() const noexcept { return message_; }

  private:
    std::string message_;
};

}  // namespace kmv
