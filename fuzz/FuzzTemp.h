// The files a fuzz target writes to feed its reader: in /tmp, one set per process, gone when the run ends.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

// The stem of the target's files; `tails` (".mif", "_out.mid", ...) end the names removed at exit. Called once.
inline std::string FuzzTempBase(const char* target, std::initializer_list<const char*> tails) {
    static std::vector<std::string> files;
    const std::string base = std::string("/tmp/qm_fuzz_") + target + "_" + std::to_string(getpid());
    for (const char* t : tails) files.push_back(base + t);
    std::atexit([] {
        for (const std::string& f : files) std::remove(f.c_str());
    });
    return base;
}
