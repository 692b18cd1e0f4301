// Runs a program as a monitoring system runs it, for tests of whole plugins.
#ifndef QCPLUGIN_TESTS_PROGRAM_RUN_H
#define QCPLUGIN_TESTS_PROGRAM_RUN_H

#include <string>
#include <vector>

#include "child_process.h"

namespace qc::testing {

// The words of `arguments` as argv holds them, ended by NULL; they must
// outlive the result.
std::vector<char *> argv_of(std::vector<std::string> &arguments);

// Runs the program at `path` in a child process with `arguments` after its
// name (argv[0] is `path`), once each "NAME=value" of `environment` is set
// in order. What it printed and how it ended; status 127 when it could not
// be started.
ChildOutcome run_program(const std::string &path, std::vector<std::string> arguments,
			 const std::vector<std::string> &environment = {});

} // namespace qc::testing

#endif
