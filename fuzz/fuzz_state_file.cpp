// The state-file reader on any file contents, through an in-memory stream.
// Whatever it takes back is one whole line with its length.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "fuzz_support.h"
#include <qcplugin/utils_base.h>

#include "internal/retention_access.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	static char name[] = "check_fuzz";
	static char *argv[] = {name, nullptr};
	setenv("QC_STATE_PATH", "/nonexistent", 1);
	vx_init("check_fuzz", 1, argv);
	vx_enable_state("fuzz", 7);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
	if (size == 0) {
		return 0; // an in-memory stream needs at least one byte
	}
	std::FILE *file = fmemopen(const_cast<std::uint8_t *>(data), size, "r");
	if (file == nullptr) {
		return 0;
	}
	this_varnel->state->state_data = static_cast<state_data *>(std::calloc(1, sizeof(state_data)));
	bool taken = _vx_state_read_file(file);
	std::fclose(file);
	const auto *text = static_cast<const char *>(this_varnel->state->state_data->data);
	if (taken) {
		auto length = static_cast<std::size_t>(this_varnel->state->state_data->length);
		fuzz::require(text != nullptr, "a taken line has a text");
		fuzz::require(length < size && text[length] == '\0', "the length is that of the text");
		fuzz::require(std::memchr(text, '\n', length) == nullptr, "a taken line is one line");
		fuzz::require(this_varnel->state->state_data->time <= std::time(nullptr), "its time is not in the future");
	}
	_cleanup_state_data();
	return 0;
}
