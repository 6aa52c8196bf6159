#pragma once

// The port and memory paths run for every pixel a driver draws; they are forced inline so that
// no build (link-time optimisation included) leaves a call on that path.
#if defined(__GNUC__) || defined(__clang__)
#define KALDIR_ALWAYS_INLINE inline __attribute__((always_inline))
#define KALDIR_LIKELY(condition) __builtin_expect(!!(condition), 1)
// For the lambdas handed to WithPorts, written after the parameter list: link-time optimisation
// otherwise leaves a lambda's body out of line with the Ports object in memory.
#define KALDIR_INLINE_LAMBDA __attribute__((always_inline))
#else
#define KALDIR_INLINE_LAMBDA
#define KALDIR_ALWAYS_INLINE inline
#define KALDIR_LIKELY(condition) (condition)
#endif
