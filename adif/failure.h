// The engine's error type: a run that fails ends with one of these, and its
// message is what the user is shown.
#pragma once

#include <stdexcept>
#include <string>

namespace kmv {

class Failure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace kmv
