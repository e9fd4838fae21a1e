/*
 * Runs vzeroupper on x86-64 processors that have AVX, and does nothing elsewhere.
 */
#include "io/vector_state.h"

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

// The attribute allows AVX in this function alone; call it only after the processor check.
__attribute__((target("avx"))) void ZeroUpper() { __builtin_ia32_vzeroupper(); }

}  // namespace

void ClearUpperVectorState() {
  if (__builtin_cpu_supports("avx")) ZeroUpper();
}

#else

void ClearUpperVectorState() {}

#endif
