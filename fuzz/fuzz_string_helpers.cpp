// The string helpers on any text. The input's first byte chooses the stop
// characters and the separator; the rest up to a 0x01 byte is the text, what
// follows the name to look up.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include <qcplugin/utils_base.h>

namespace {

// Passes one input through the string helpers in turn and aborts through fuzz::require when a
// result breaks a property. Helpers that edit in place work on copies, which leaves the text
// intact for comparison and for the next helper.
bool is_stripped(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
	if (size == 0) {
		return 0;
	}
	char choice = static_cast<char>(data[0]);
	std::string rest = fuzz::as_text(data + 1, size - 1);
	// The input ",a=1,b=2", a 0x01 byte and "b" give the choice ',', the text "a=1,b=2" and the
	// name "b".
	std::size_t split = rest.find('\x01');
	std::string text = rest.substr(0, split);
	// Without this case npos + 1 would wrap to 0 and the name would be the whole input.
	std::string name = split == std::string::npos ? "" : rest.substr(split + 1);

	std::string stripped = text;
	strip(stripped.data());
	std::size_t kept = std::strlen(stripped.c_str());
	fuzz::require(kept == 0 || !is_stripped(stripped[kept - 1]), "strip leaves no trailing blank");
	fuzz::require(text.compare(0, kept, stripped.c_str()) == 0, "strip keeps the front");

	std::string lines = text;
	// The position is tested first, so next[-1] cannot read before the buffer.
	if (char *next = strnl(lines.data()); next != nullptr) {
		fuzz::require(next > lines.data() && (next[-1] == '\n' || next[-1] == '\r') && *next != '\n' && *next != '\r',
			      "strnl points after a run of line breaks");
	}

	// A zero choice makes this an empty set, and strcspn then spans the whole text.
	char stops[2] = {choice, '\0'};
	char *copy = strpcpy(nullptr, text.c_str(), stops);
	fuzz::require(std::strlen(copy) == std::strcspn(text.c_str(), stops), "strpcpy copies the leading part");
	copy = strpcat(copy, text.c_str(), stops);
	// With "ab,cd" and ',' the copy has length 2, then 4.
	fuzz::require(std::strlen(copy) == 2 * std::strcspn(text.c_str(), stops), "strpcat appends the leading part");
	std::free(copy);
	std::free(strscpy(nullptr, text.c_str()));

	char *escaped = vx_escaped_string(text.c_str());
	fuzz::require(std::strlen(escaped) <= text.size(), "escapes never lengthen the text");
	std::free(escaped);

	char *value = vx_extract_value(text.c_str(), name.c_str(), choice);
	if (value != nullptr) {
		fuzz::require(*value != '\0', "a found value is not empty");
		fuzz::require(std::strstr(text.c_str(), value) != nullptr, "a found value comes from the list");
		std::free(value);
	}

	// Checked one way only: a refused text proves nothing here.
	if (is_integer(text.c_str())) {
		fuzz::require(text.find_first_not_of("-0123456789 ") == std::string::npos, "integers hold only their characters");
	}
	return 0;
}
