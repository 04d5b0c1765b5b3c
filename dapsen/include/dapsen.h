/* Dapsen: a microsecond time base and microsecond waits. */
#ifndef DAPSEN_H
#define DAPSEN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(DAPSEN_BUILDING)
#define DAPSEN_API __attribute__((visibility("default")))
#else
#define DAPSEN_API
#endif

/* Restarts the microsecond time base. */
DAPSEN_API void TIMEINITUS(void);
/* Microseconds since TIMEINITUS (or since the library was loaded), wrapping
 * modulo 2^32 into the signed range: differences of two readings taken less
 * than about 35 minutes apart are right in 32-bit arithmetic. Never waits. */
DAPSEN_API int32_t TIMEREADUS(void);
/* Waits that many microseconds, never less; 0 or less returns at once. */
DAPSEN_API void DELAYUS(int32_t microseconds);

#ifdef __cplusplus
}
#endif

#endif
