// libcurl's global set-up for the whole suite, as main does it for the program. Suites take
// this file with corvane_test_suite(... WITH_CURL): compiled into the test support library,
// nothing would refer to it and the linker would leave the registration out.
#include <memory>

#include <gtest/gtest.h>

#include "net/curl_global.h"

namespace {

class CurlEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        curl_ = std::make_unique<corvane::net::CurlGlobal>();
        ASSERT_TRUE(curl_->Ok());
    }
    void TearDown() override { curl_.reset(); }

private:
    std::unique_ptr<corvane::net::CurlGlobal> curl_;
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new CurlEnvironment);

}  // namespace
