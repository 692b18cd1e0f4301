/*
 * Builds argv from strings and execs the program in a forked child, so the environment settings
 * never reach the test's own process.
 */
#include "program_run.h"

#include <cstdlib>
#include <unistd.h>

namespace qc::testing {

std::vector<char *> argv_of(std::vector<std::string> &arguments) {
	std::vector<char *> argv;
	for (std::string &argument : arguments) {
		argv.push_back(argument.data());
	}
	argv.push_back(nullptr);
	return argv;
}

ChildOutcome run_program(const std::string &path, std::vector<std::string> arguments,
			 const std::vector<std::string> &environment) {
	arguments.insert(arguments.begin(), path);
	return run_in_child([&] {
		for (const std::string &setting : environment) {
			// Splits at the first '=' only: "A=b=c" sets A to "b=c".
			std::size_t equals = setting.find('=');
			setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
		}
		std::vector<char *> argv = argv_of(arguments);
		execv(path.c_str(), argv.data());
		// Reached only when execv fails, since success does not return.
		return 127;
	});
}

} // namespace qc::testing
