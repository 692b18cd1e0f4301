/* Constants shared by the plugins and the library. */
#ifndef QCPLUGIN_COMMON_H
#define QCPLUGIN_COMMON_H

#ifdef __cplusplus
extern "C" {
#endif

/* General result values of plugin helpers: success and failure. */
enum { OK = 0, ERROR = -1 };

/* Seconds a plugin waits for a peer unless told otherwise; the initial value
 * of timeout_interval. */
enum { DEFAULT_SOCKET_TIMEOUT = 10 };

#ifdef __cplusplus
}
#endif

#endif
