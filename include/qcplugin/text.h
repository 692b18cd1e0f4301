/* Small text operations for plugins: trimming, line finding, bounded copies,
 * escape expansion, name=value lookup, and the integer and root tests.
 *
 * Messages handed to die by these operations are first looked up in the
 * message catalogue (dcgettext, default text domain, LC_MESSAGES). */
#ifndef QCPLUGIN_TEXT_H
#define QCPLUGIN_TEXT_H

#include <stdbool.h>

#include <qcplugin/compiler.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Removes trailing blanks, tabs, line feeds and carriage returns in place. */
QC_API void strip(char *buffer);

/* The start of the line after the first run of line breaks in `str`, or NULL
 * when there is none or nothing follows it (also for a NULL `str`). */
QC_API char *strnl(char *str);

/* Copies the leading part of `src` that holds no character of `str` into
 * `dest` (NULL or a heap string), growing it when too short; returns the
 * buffer, which may have moved, or NULL (dest untouched) for a NULL `src`.
 * Ends the process with "failed realloc in strpcpy\n" when memory is
 * exhausted. */
QC_API QC_MUST_USE char *strpcpy(char *dest, const char *src, const char *str);

/* Appends the leading part of `src` that holds no character of `str` to
 * `dest` (NULL or a heap string); returns the buffer, which may have moved,
 * or `dest` for a NULL `src`. Ends the process with "failed malloc in
 * strscat\n" when memory is exhausted. */
QC_API QC_MUST_USE char *strpcat(char *dest, const char *src, const char *str);

/* A new copy of `src`, or NULL for a NULL `src`; `dest` is not used. */
QC_API QC_MUST_USE char *strscpy(char *dest, const char *src);

/* A new copy of `string` with the escapes \n, \r, \t and \\ expanded and
 * any other backslash dropped. The caller frees it. */
QC_API QC_MUST_USE char *vx_escaped_string(const char *string);

/* The value of the first entry "name=value" with a non-empty value in the
 * `sep`-separated `varlist`, without surrounding white space, as a new
 * string; NULL when there is none. With `sep` NUL the list is one entry. */
QC_API QC_MUST_USE char *vx_extract_value(const char *varlist, const char *name, char sep);

/* Whether `number` holds only "-0123456789 " and reads (as strtol does) as
 * a value of a 32-bit int. NULL is no integer. */
QC_API bool is_integer(const char *number);

/* 1 when the effective user is root, else 0. */
QC_API int vx_check_if_root(void);

#ifdef __cplusplus
}
#endif

#endif
