#include "platform/ui/VectorState.h"

// Qt's 256-bit fill (every rectangle its raster engine fills) returns without clearing the upper halves of the
// vector registers. While they are marked in use, each SSE instruction of ours waits on them: a loop that
// processes messages between its steps, as an export does, took 1.6 times as long. Code built without SSE (32-bit
// x86 by default) has no such instructions to slow down, and its compiler refuses to name the xmm registers.
void ClearUpperVectorHalves() {
#if defined(__SSE__) && (defined(__x86_64__) || defined(__i386__))
    if (__builtin_cpu_supports("avx"))
        asm volatile("vzeroupper" ::: "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"
#if defined(__x86_64__)
                     , "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"
#endif
        );
#endif
}
