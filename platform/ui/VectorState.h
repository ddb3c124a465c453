#pragma once

// Marks the upper halves of the AVX registers unused after library code that left them dirty, so that our SSE
// code does not wait on them. Does nothing where the build targets no SSE or the processor has no AVX.
void ClearUpperVectorHalves();
