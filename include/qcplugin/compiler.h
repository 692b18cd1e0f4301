/* Compiler-dependent macros shared by the public headers. */
#ifndef QCPLUGIN_COMPILER_H
#define QCPLUGIN_COMPILER_H

/* Enumerations of the library are held as unsigned 32-bit values and may carry
 * values outside their enumerators (a state of 9, a format of 3). C gives such
 * an enumeration the type unsigned int already; C++ needs the fixed underlying
 * type spelled out, or storing an out-of-range value would be undefined. */
#ifdef __cplusplus
#define QC_ENUM_U32 : unsigned int
#else
#define QC_ENUM_U32
#endif

/* Lets the compiler check printf-style format strings of the library's
 * functions and of their callers. */
#if defined(__GNUC__) || defined(__clang__)
#define QC_PRINTF(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))
#define QC_NORETURN __attribute__((noreturn))
#else
#define QC_PRINTF(format_index, first_arg)
#define QC_NORETURN
#endif

#endif
