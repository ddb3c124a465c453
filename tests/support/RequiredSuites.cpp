#include "tests/support/RequiredSuites.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

namespace {

bool Says(const std::string& message, const char* words) { return message.find(words) != std::string::npos; }

// Turns the skips that must not be into failures of their tests, before the result is printed.
class TSkipCheck : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override {
        const ::testing::TestResult& result = *test.result();
        if (!result.Skipped()) return;
        const TRequiredSuites here = TRequiredSuites::Here();
        for (int i = 0; i < result.total_part_count(); ++i) {
            const ::testing::TestPartResult& part = result.GetTestPartResult(i);
            if (!part.skipped()) continue;
            if (const std::string why = here.Verdict(part.message()); !why.empty()) ADD_FAILURE() << why;
        }
    }
};

const bool kInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TSkipCheck);
    return true;
}();

}  // namespace

TRequiredSuites TRequiredSuites::Here() {
    TRequiredSuites here;
    const char* required = std::getenv("QM_REQUIRE_SUITES");
    here.required = required && *required && std::string(required) != "0";
    here.fuse = ::access("/dev/fuse", R_OK | W_OK) == 0;
    here.superuser = ::geteuid() == 0;
    return here;
}

std::string TRequiredSuites::Verdict(const std::string& message) const {
    if (!required) return "";
    const bool otherUser = Says(message, "other user") || Says(message, "superuser can");
    const bool fat = Says(message, "FAT") || Says(message, "fuse") || Says(message, "dosfstools");
    if (otherUser && superuser)
        return "a suite run as a second user was skipped in CI, where the superuser can run it: " + message;
    if (fat && !otherUser && fuse)
        return "a FAT suite was skipped in CI, where /dev/fuse can mount it: " + message;
    return "";
}
