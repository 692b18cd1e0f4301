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

/* An enumeration with a text for each enumerator is written as one list,
 * NAME(X), of entries X(enumerator, value, text); QC_ENUMERATOR makes the
 * enumerators from it, and the library makes its text function from the same
 * list, so no enumerator exists without its text. */
#define QC_ENUMERATOR(name, value, text) name = (value),

/* Fields of the records a plugin fills start as zero in C++ too, so that a
 * designated initializer may leave them out without a compiler warning; C
 * does that by itself. */
#ifdef __cplusplus
#define QC_ZERO_BY_DEFAULT = {}
#else
#define QC_ZERO_BY_DEFAULT
#endif

/* QC_PRINTF lets the compiler check printf-style format strings of the
 * library's functions and of their callers; QC_NORETURN marks the functions
 * that end the process. QC_API marks every declaration of the interface: the
 * libraries are built with hidden visibility, so a shared library exports
 * these names and no other. QC_MUST_USE marks the functions whose result is
 * newly allocated memory the caller must release: ignoring it is a leak, or,
 * for a buffer that may have moved, a use of freed memory. QC_USE_RESULT marks
 * the functions that change nothing and return a changed copy (the setters
 * of subchecks, records and ranges) or a new value: their result is their
 * whole effect, so a call whose result is dropped does nothing. QC_MUST_CHECK
 * marks the functions whose result says whether they worked and that store
 * their value only when they did (the parsers of sizes, durations and
 * ranges): a call whose fault is dropped goes on with a value never read. */
#if defined(__GNUC__) || defined(__clang__)
#define QC_PRINTF(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))
#define QC_NORETURN __attribute__((noreturn))
#define QC_API __attribute__((visibility("default")))
#define QC_MUST_USE __attribute__((warn_unused_result))
#define QC_USE_RESULT __attribute__((warn_unused_result))
#define QC_MUST_CHECK __attribute__((warn_unused_result))
#else
#define QC_PRINTF(format_index, first_arg)
#define QC_NORETURN
#define QC_API
#define QC_MUST_USE
#define QC_USE_RESULT
#define QC_MUST_CHECK
#endif

#endif
