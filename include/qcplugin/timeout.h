/* A time limit for the whole run of a plugin.
 *
 * When the time is up the process writes one line to standard output,
 * "STATE - PLUGIN timed out after N s", followed by " while STAGE" when a
 * stage is recorded, and ends at once with the status timeout_state (see
 * context.h). STATE is the name state_text gives for timeout_state, PLUGIN
 * the name handed to vx_init or, without a context, the name the program was
 * started under. Line breaks, other control bytes and "|" in PLUGIN and
 * STAGE are written as "_", so the line stays one line without performance
 * data. Output still buffered in standard I/O is not written, and at-exit
 * handlers do not run: the handler calls nothing but write and _exit, so it
 * is safe whatever the plugin was doing. */
#ifndef QCPLUGIN_TIMEOUT_H
#define QCPLUGIN_TIMEOUT_H

#include <qcplugin/compiler.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Arms the timer to end the process `seconds` from now, replacing a timer
 * armed before; 0 disarms it. The state, the plugin name and N are taken now:
 * set timeout_state and call vx_init first. Uses SIGALRM and the process's
 * real-time interval timer (setitimer ITIMER_REAL). */
QC_API void qc_timeout_start(unsigned int seconds);

/* Records what the plugin is doing now, for the timeout line ("connecting",
 * "reading /proc/net/dev"); NULL clears it. The text is borrowed and must stay
 * unchanged while it is recorded; at most 200 bytes of it are written. */
QC_API void qc_timeout_stage(const char *stage);

#ifdef __cplusplus
}
#endif

#endif
