/* The one function of MATLAB's libut that the module calls: whether the
 * user has pressed Ctrl-C since the current command began. MATLAB's own
 * headers do not declare it; the module declares it as libut exports it.
 * On Windows the module imports it from libut.dll through the import
 * library of packaging/windows/libut.def; a stand-in that provides it as a DLL
 * (tests/testhost) defines POTTS_UT_HOST_EXPORTS. */
#ifndef POTTS_LIBUT_H
#define POTTS_LIBUT_H

#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_WIN32) && defined(POTTS_UT_HOST_EXPORTS)
#define POTTS_UT_API __declspec(dllexport)
#else
#define POTTS_UT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

POTTS_UT_API bool utIsInterruptPending(void);

#ifdef __cplusplus
}
#endif

#endif /* POTTS_LIBUT_H */
