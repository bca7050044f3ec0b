// How the tests check the engine's own failures: by the exact message of the
// kmv::Failure a statement throws (the message is what the user is shown).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/failure.h"

namespace kmv::test {

// The whole message of the kmv::Failure that `f` throws, or "" when it
// completes. Any other exception goes on to the test, which fails on it.
template <class F>
std::string failureMessage(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (const Failure& e) {
        return e.message();
    }
    return "";
}

}  // namespace kmv::test

// Checks that `statement` throws a kmv::Failure with exactly `message` ("":
// that it completes).
#define EXPECT_FAILURE_MSG(statement, message)                                       \
    EXPECT_EQ(::kmv::test::failureMessage([&] { statement; }), std::string(message)) \
        << "from: " #statement
