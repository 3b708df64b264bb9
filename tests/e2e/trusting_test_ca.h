#pragma once
// A suite of rows that need the test certificate authority trusted.
#include <memory>

#include <gtest/gtest.h>

#include "e2e/driver.h"

namespace e2e {

// A suite whose rows need the test certificate authority trusted: from
// its first row to its last.
template <class Suite>
class TrustingTestCa : public Suite {
protected:
    static void SetUpTestSuite() {
        ca_ = std::make_unique<TrustedTestCa>();
        ASSERT_TRUE(ca_->trusted());
    }
    static void TearDownTestSuite() { ca_.reset(); }

private:
    static inline std::unique_ptr<TrustedTestCa> ca_;
};

}  // namespace e2e
