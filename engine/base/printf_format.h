#pragma once
// Marks a function that takes a printf format, so the compiler checks its
// callers. The C runtime of MinGW builds is told to use the C99 forms (%zu,
// %lld), which the compiler then checks as the GNU ones.

#if defined(__MINGW32__)
#define ZEPHRA_PRINTF(formatIndex, firstArgument) __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#else
#define ZEPHRA_PRINTF(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#endif
