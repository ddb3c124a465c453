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
    // scripts/setup installs every tool a test reads its results back with: in CI a missing one is its fault.
    if (Says(message, "not installed") || Says(message, "are missing") || Says(message, "are needed") ||
        Says(message, "is needed"))
        return "a test was skipped in CI for a tool that scripts/setup installs: " + message;
    const bool otherUser = Says(message, "other user") || Says(message, "superuser can");
    // The mount failing, not a case that FAT holds no such thing for ("FAT has no hard links").
    const bool fat = Says(message, "/dev/fuse") || Says(message, "image cannot be mounted") ||
                     Says(message, "kept off FAT");
    if (otherUser && superuser)
        return "a suite run as a second user was skipped in CI, where the superuser can run it: " + message;
    if (fat && !otherUser && fuse)
        return "a FAT suite was skipped in CI, where /dev/fuse can mount it: " + message;
    return "";
}
