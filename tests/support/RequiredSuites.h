// Suites that need what a developer's machine may lack, a FAT image mounted through FUSE or a second user, skip
// there with a message saying so. In CI (scripts/test sets QM_REQUIRE_SUITES there) such a skip on a machine
// that can run the suite fails the test instead: every test program reports it through a listener.
#pragma once

#include <string>

struct TRequiredSuites {
    bool required = false;  // QM_REQUIRE_SUITES is set
    bool fuse = false;      // /dev/fuse can be opened for reading and writing
    bool superuser = false;  // the tests may become another user
    // This process's environment.
    static TRequiredSuites Here();
    // The failure that a skip with `message` is, "" when the skip stands: none is outside CI, nor where the
    // machine lacks what the suite needs.
    std::string Verdict(const std::string& message) const;
};
