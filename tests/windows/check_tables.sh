#!/usr/bin/env bash
# The import and export tables of pottsAnneal.mexw64, read with MinGW's
# objdump:
#   - mexFunction is the only export;
#   - from MATLAB's libmx.dll, libmex.dll and libut.dll it imports exactly
#     the host functions below, with the 32-bit-index ("_700") names where a
#     function takes or gives dimensions or indices (a sparse W's index
#     arrays through mxGetIr_700 and mxGetJc_700, 32-bit ints);
#   - everything else comes from system DLLs that every Windows has (those
#     of system_dlls below, no other): the GCC run-times, winpthreads (the
#     layer under std::thread) included, are linked in, and an import from
#     libwinpthread-1.dll, libstdc++-6.dll or libgcc_s_seh-1.dll fails;
#   - no string formatting of msvcrt's is used (it writes infinity as
#     "1.#INF"; MinGW's own C99 printf is linked in);
#   - exp, log and pow come from the Universal C Runtime
#     (api-ms-win-crt-math-l1-1-0.dll), as in an MSVC-built module, and so do
#     rand and srand (api-ms-win-crt-utility-l1-1-0.dll): the module's random
#     source is the run-time's generator, which it shares with MATLAB; none
#     of these five comes from msvcrt.dll.
#
#   check_tables.sh <objdump> <module>
set -euo pipefail
objdump=$1
module=$2

expected_host_imports="libmex.dll mexCallMATLABWithTrap
libmex.dll mexErrMsgIdAndTxt
libmex.dll mexErrMsgTxt
libmex.dll mexEvalString
libmex.dll mexPrintf
libmex.dll mexWarnMsgTxt
libmx.dll mxCreateDoubleScalar
libmx.dll mxCreateNumericArray_700
libmx.dll mxCreateStructMatrix_700
libmx.dll mxDestroyArray
libmx.dll mxGetCell_700
libmx.dll mxGetClassID
libmx.dll mxGetData
libmx.dll mxGetDimensions_700
libmx.dll mxGetIr_700
libmx.dll mxGetJc_700
libmx.dll mxGetLogicals
libmx.dll mxGetNumberOfDimensions_700
libmx.dll mxGetPr
libmx.dll mxIsCell
libmx.dll mxIsComplex
libmx.dll mxIsNumeric
libmx.dll mxIsSparse
libmx.dll mxSetFieldByNumber_700
libut.dll utIsInterruptPending"
system_dlls="kernel32.dll msvcrt.dll api-ms-win-crt-math-l1-1-0.dll api-ms-win-crt-utility-l1-1-0.dll"

tables=$("$objdump" -p "$module")

# "DLL function" for every import by name.
imports=$(awk '
  /^\tDLL Name: / { dll = $3; next }
  dll != "" && /^[[:space:]]*$/ { dll = ""; next }
  dll != "" && $1 ~ /^[0-9a-f]+$/ && NF >= 3 { print dll, $3 }' <<<"$tables" | sort)
exports=$(awk '
  /^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
  on && /^[[:space:]]*$/ { on = 0 }
  on && /^\t\[/ { print $NF }' <<<"$tables")

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

[ "$exports" = "mexFunction" ] || fail "exports are not exactly mexFunction: $(echo $exports)"

host_imports=$(grep -E '^(libmx|libmex|libut)\.dll ' <<<"$imports" || true)
if [ "$host_imports" != "$(sort <<<"$expected_host_imports")" ]; then
  fail "imports from libmx.dll/libmex.dll/libut.dll differ from the expected ones (< expected, > found):"
  diff <(sort <<<"$expected_host_imports") <(echo "$host_imports") || true
fi

for dll in $(awk '{print $1}' <<<"$imports" | sort -u); do
  case "$dll" in libmx.dll | libmex.dll | libut.dll) continue ;; esac
  tr ' ' '\n' <<<"$system_dlls" | grep -qixF -- "$dll" ||
    fail "imports from $dll, which is not a system DLL"
done

for import in math:exp math:log math:pow utility:rand utility:srand; do
  function=${import#*:}
  grep -qx "api-ms-win-crt-${import%%:*}-l1-1-0.dll $function" <<<"$imports" ||
    fail "$function is not imported from the Universal C Runtime"
  ! grep -qx "msvcrt.dll $function" <<<"$imports" || fail "$function is imported from msvcrt.dll"
done
formatting=$(grep -E '^msvcrt\.dll (_?v?sn?printf|_?v?scprintf)$' <<<"$imports" || true)
[ -z "$formatting" ] || fail "msvcrt's string formatting is used: $(echo $formatting)"

echo "$module imports:"
sed 's/^/  /' <<<"$imports" | grep -E '^  (lib|api-ms)|rand$' || true
if [ "$failures" -ne 0 ]; then
  echo "$failures table checks failed"
  exit 1
fi
echo "tables as expected"
