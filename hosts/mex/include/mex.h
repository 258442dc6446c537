/* The part of the MATLAB/Octave MEX and mx interface that pottsAnneal uses,
 * declared with the host's own names, types and class numbers so that the
 * gateway compiles unchanged against this header, Octave's mex.h and
 * MATLAB's.
 *
 * Two builds use it:
 *   - the project's in-process host (tests/testhost), which implements exactly
 *     these functions for tests and fuzzing: 64-bit sizes and indices, plain
 *     names, as Octave has them;
 *   - with MX_COMPAT_32 defined (what `mex -compatibleArrayDims` defines), a
 *     module for MATLAB's 32-bit-index interface: mwSize and mwIndex are int,
 *     and the functions that take or give sizes or indices are renamed to the
 *     compatibility forms that libmx exports under the "_700" names.
 *
 * On Windows, a build that provides these functions as a DLL (a stand-in for
 * libmx/libmex) defines POTTS_MX_HOST_EXPORTS; a module that only calls them
 * needs nothing, the import library resolves the calls.
 */
#ifndef POTTS_MEX_H
#define POTTS_MEX_H

#include <stddef.h>

#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(MX_COMPAT_32)
typedef int mwSize;
typedef int mwIndex;
#define mxGetNumberOfDimensions mxGetNumberOfDimensions_700
#define mxGetDimensions mxGetDimensions_700
#define mxGetCell mxGetCell_700
#define mxGetIr mxGetIr_700
#define mxGetJc mxGetJc_700
#define mxCreateNumericArray mxCreateNumericArray_700
#define mxCreateStructMatrix mxCreateStructMatrix_700
#define mxSetFieldByNumber mxSetFieldByNumber_700
#else
typedef size_t mwSize;
typedef size_t mwIndex;
#endif

typedef struct mxArray_tag mxArray;

typedef enum {
  mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS = 1,
  mxSTRUCT_CLASS = 2,
  mxLOGICAL_CLASS = 3,
  mxCHAR_CLASS = 4,
  mxVOID_CLASS = 5,
  mxDOUBLE_CLASS = 6,
  mxSINGLE_CLASS = 7,
  mxINT8_CLASS = 8,
  mxUINT8_CLASS = 9,
  mxINT16_CLASS = 10,
  mxUINT16_CLASS = 11,
  mxINT32_CLASS = 12,
  mxUINT32_CLASS = 13,
  mxINT64_CLASS = 14,
  mxUINT64_CLASS = 15,
  mxFUNCTION_CLASS = 16,
  mxOPAQUE_CLASS = 17,
  mxOBJECT_CLASS = 18
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* A character of a char array: UTF-16, as MATLAB stores it. */
typedef unsigned short mxChar;

/* An element of a logical array: one byte, 0 or 1. */
typedef bool mxLogical;

#if defined(_WIN32) && defined(POTTS_MX_HOST_EXPORTS)
#define POTTS_MX_API __declspec(dllexport)
#else
#define POTTS_MX_API
#endif

#if defined(_WIN32)
#define POTTS_MEX_ENTRY __declspec(dllexport)
#elif defined(__GNUC__)
#define POTTS_MEX_ENTRY __attribute__((visibility("default")))
#else
#define POTTS_MEX_ENTRY
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Shape. Every array has at least two dimensions, rows first. */
POTTS_MX_API mwSize mxGetNumberOfDimensions(const mxArray* array);
POTTS_MX_API const mwSize* mxGetDimensions(const mxArray* array);
POTTS_MX_API size_t mxGetNumberOfElements(const mxArray* array);

/* Kind. */
POTTS_MX_API mxClassID mxGetClassID(const mxArray* array);
POTTS_MX_API bool mxIsCell(const mxArray* array);
POTTS_MX_API bool mxIsNumeric(const mxArray* array);
POTTS_MX_API bool mxIsDouble(const mxArray* array);
POTTS_MX_API bool mxIsSparse(const mxArray* array);
POTTS_MX_API bool mxIsComplex(const mxArray* array);

/* Contents: the array held in a cell (0-based, column order), the real data
 * of a numeric array (as doubles, or untyped for any class; for a char array
 * its mxChar characters). */
POTTS_MX_API mxArray* mxGetCell(const mxArray* array, mwIndex index);
POTTS_MX_API double* mxGetPr(const mxArray* array);
POTTS_MX_API void* mxGetData(const mxArray* array);
POTTS_MX_API mxLogical* mxGetLogicals(const mxArray* array);

/* A sparse array's compressed columns: column j's entries are
 * k = jc[j] .. jc[j + 1] - 1, in the rows ir[k] (0-based, increasing within
 * a column), with their values at mxGetPr or mxGetLogicals. */
POTTS_MX_API mwIndex* mxGetIr(const mxArray* array);
POTTS_MX_API mwIndex* mxGetJc(const mxArray* array);

/* New arrays, owned by the host once stored in an output slot. */
POTTS_MX_API mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID class_id,
                                           mxComplexity complexity);
POTTS_MX_API mxArray* mxCreateDoubleScalar(double value);
/* An m x n struct array with the named fields, every field unset; a new
 * array stored in a field belongs to the struct from then on. */
POTTS_MX_API mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** fieldnames);
POTTS_MX_API void mxSetFieldByNumber(mxArray* array, mwIndex index, int fieldnumber, mxArray* value);
/* Releases an array that the module created or that the host handed it as
 * its own (the answers of mexCallMATLABWithTrap). */
POTTS_MX_API void mxDestroyArray(mxArray* array);

/* Services. mexErrMsgTxt and mexErrMsgIdAndTxt show the message as an error
 * and never return to their caller; the latter gives the error an
 * identifier and formats its message as printf does. */
POTTS_MX_API void mexErrMsgTxt(const char* message);
POTTS_MX_API void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...);
POTTS_MX_API void mexWarnMsgTxt(const char* message);
POTTS_MX_API int mexPrintf(const char* format, ...);
/* Calls the host's function `name` with nrhs inputs for nlhs outputs, which
 * then belong to the caller. An error in it does not end the call: it
 * gives an exception object (the caller's to release), else null. */
POTTS_MX_API mxArray* mexCallMATLABWithTrap(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[],
                                            const char* name);
/* Runs a command in the caller's workspace; 1 when it failed, else 0. */
POTTS_MX_API int mexEvalString(const char* command);

/* The module's one export, called by the host for every call. */
POTTS_MEX_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#ifdef __cplusplus
}
#endif

#endif /* POTTS_MEX_H */
