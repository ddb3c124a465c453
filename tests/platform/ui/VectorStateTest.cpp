#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The register clearing is built for every x86 target the compiler can be told of: 32-bit code without SSE (GCC's
// -m32 default on Debian) must build and clear nothing, the usual targets must clear. Compiled to assembly only,
// so no 32-bit libraries are needed.
TEST(VectorState, BuildsForEveryX86Target) {
#if !defined(__x86_64__) && !defined(__i386__)
    GTEST_SKIP() << "the clearing only exists on x86";
#endif
    struct TCase {
        const char* flags;
        bool clears;
    };
    const TCase cases[] = {
        {"-m32 -mno-sse", false}, {"-m32 -march=i686", false}, {"-m32 -msse2", true},
        {"-m64", true},           {"-m64 -mavx", true},
    };
    for (const TCase& c : cases) {
        const std::string command = std::string(QM_CXX) + " -std=c++20 -O2 " + c.flags + " -I" + QM_SOURCE_DIR +
                                    " -S -o - " + QM_SOURCE_DIR + "/platform/ui/VectorState.cpp 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr) << command;
        std::string out;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
        const int status = ::pclose(pipe);
        EXPECT_EQ(status, 0) << command << "\n" << out;
        EXPECT_EQ(out.find("vzeroupper") != std::string::npos, c.clears) << command << "\n" << out;
    }
}
