// The TAP producer's exit handler, kept out of the public header: the first
// plan call registers it, and only the producer and its tests call it.
#ifndef QCPLUGIN_TAP_INTERNAL_EXIT_REPORT_H
#define QCPLUGIN_TAP_INTERNAL_EXIT_REPORT_H

extern "C" {

// Prints the plan line of plan_no_plan and diagnostics about tests missing,
// surplus or failed.
void _cleanup(void);

} // extern "C"

#endif
