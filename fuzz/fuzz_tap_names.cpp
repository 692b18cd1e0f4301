// Test names through the TAP producer: the name after " - " is the name with
// a backslash before every "#", so no part of it reads as a directive.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "fuzz_support.h"
#include <qcplugin/tap.h>

namespace {

// Standard output is redirected into this in-memory file, so each run can compare the line the TAP
// producer printed with one built independently from the same name.
int captured = -1;

std::string take_captured() {
	std::fflush(stdout);
	// After dup2 both descriptors share one file offset, so once stdout is flushed the current
	// position is the number of bytes written.
	off_t length = lseek(captured, 0, SEEK_CUR);
	std::string text(static_cast<std::size_t>(length), '\0');
	if (pread(captured, text.data(), text.size(), 0) != length || ftruncate(captured, 0) != 0) {
		std::abort();
	}
	// Truncating leaves the offset where it was; without the rewind the next line would land after
	// a gap of zero bytes.
	lseek(captured, 0, SEEK_SET);
	return text;
}

std::string escaped(const std::string &name) {
	std::string text;
	for (char c : name) {
		if (c == '#') {
			text += '\\';
		}
		text += c;
	}
	return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	captured = memfd_create("tap", 0);
	if (captured < 0 || dup2(captured, STDOUT_FILENO) < 0) {
		std::abort();
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
	// Kept across inputs because the expected number rises by one per result; each input must
	// therefore produce exactly one.
	static unsigned int number = 0;
	std::string name = fuzz::as_text(data, size);
	bool in_todo = !name.empty() && name[0] == 'T';
	if (in_todo) {
		todo_start("%s", "later");
	}
	_gen_result(1, "fuzz", "fuzz.c", 1, "%s", name.c_str());
	if (in_todo) {
		todo_end();
	}
	std::string expected = "ok " + std::to_string(++number) + " - " + escaped(name) + (in_todo ? " # TODO later" : "") + "\n";
	fuzz::require(take_captured() == expected, "the result line escapes every # of the name");
	return 0;
}
