// Small text operations for plugins: trimming, line finding, bounded copies,
// escape expansion, name=value lookup and the integer and root tests.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>

#include <qcplugin/context.h>
#include <qcplugin/text.h>

#include "internal/c_numbers.h"
#include "internal/fatal.h"
#include "internal/integer_text.h"

namespace {

// A fixed set, unlike is_space below, which follows the locale and also takes vertical tabs and
// form feeds.
bool is_stripped(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The cast matters: isspace is undefined for negative values, which bytes above 127 have where
// char is signed.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Takes a view, so the source needs no terminator; the caller frees the copy.
char *copy_or_die(std::string_view text) {
	auto *copy = static_cast<char *>(std::malloc(text.size() + 1));
	if (copy == nullptr) {
		QC_FATAL(no_memory);
	}
	std::memcpy(copy, text.data(), text.size());
	copy[text.size()] = '\0';
	return copy;
}

std::size_t skip_spaces(std::string_view text, std::size_t at) {
	while (at < text.size() && is_space(text[at])) {
		++at;
	}
	return at;
}

} // namespace

namespace qc {

bool is_integer_part(const char *text, std::size_t length) {
	std::string_view part(text, length);
	if (part.find_first_not_of("-0123456789 ") != std::string_view::npos) {
		return false;
	}
	// A successful read does not reset errno, so an old ERANGE would otherwise refuse a good
	// number.
	errno = 0;
	long value = read_long(text, nullptr, 10);
	if (errno == ERANGE) {
		return false;
	}
	// Where long is wider than int, 2147483648 reads without ERANGE and is refused only here.
	return value >= INT_MIN && value <= INT_MAX;
}

} // namespace qc

extern "C" {

void strip(char *buffer) {
	std::size_t length = std::strlen(buffer);
	while (length > 0 && is_stripped(buffer[length - 1])) {
		buffer[--length] = '\0';
	}
}

// A run of line ends counts as one, so blank lines are skipped: "a\n\nb" gives "b", and "a\n"
// gives null because nothing follows.
char *strnl(char *str) {
	if (str == nullptr) {
		return nullptr;
	}
	char *next = str + std::strcspn(str, "\r\n");
	if (*next == '\0') {
		return nullptr;
	}
	next += std::strspn(next, "\r\n");
	return *next == '\0' ? nullptr : next;
}

char *strpcpy(char *dest, const char *src, const char *str) {
	if (src == nullptr) {
		return nullptr;
	}
	std::size_t length = std::strcspn(src, str);
	// The length of the old text is the only known lower bound on the size of dest, so the block
	// is reused only if that text was at least as long. dest must be null or come from malloc, and
	// callers must go on with the returned pointer.
	if (dest == nullptr || std::strlen(dest) < length) {
		auto *grown = static_cast<char *>(std::realloc(dest, length + 1));
		if (grown == nullptr) {
			QC_FATAL(strpcpy_no_memory);
		}
		dest = grown;
	}
	std::memcpy(dest, src, length);
	dest[length] = '\0';
	return dest;
}

// A null dest counts as empty text, and a null src returns dest unchanged. Otherwise the block may
// move, so the old pointer must not be used again.
char *strpcat(char *dest, const char *src, const char *str) {
	std::size_t length = dest == nullptr ? 0 : std::strlen(dest);
	if (src == nullptr) {
		return dest;
	}
	std::size_t added = std::strcspn(src, str);
	auto *grown = static_cast<char *>(std::realloc(dest, length + added + 1));
	if (grown == nullptr) {
		QC_FATAL(strpcat_no_memory);
	}
	std::memcpy(grown + length, src, added);
	grown[length + added] = '\0';
	return grown;
}

// Returns a new block for the caller to free; dest is neither read nor released.
char *strscpy(char * /*dest*/, const char *src) {
	if (src == nullptr) {
		return nullptr;
	}
	char *copy = nullptr;
	xasprintf(&copy, "%s", src);
	return copy;
}

char *vx_escaped_string(const char *string) {
	char *result = copy_or_die(string);
	char *out = result;
	// Expanding in place works because an escape turns two bytes into one, so out never overtakes
	// in.
	for (const char *in = result; *in != '\0'; ++in) {
		if (*in != '\\') {
			*out++ = *in;
			continue;
		}
		++in;
		switch (*in) {
		case '\0':
			*out = '\0'; // a trailing backslash is dropped and ends the text
			return result;
		case 'n':
			*out++ = '\n';
			break;
		case 'r':
			*out++ = '\r';
			break;
		case 't':
			*out++ = '\t';
			break;
		// Any other escaped character stands for itself, which is also how a doubled backslash
		// becomes a single one.
		default:
			*out++ = *in;
		}
	}
	*out = '\0';
	return result;
}

// With sep ',' and name "b", the list "a=1, b = x y ,c=3" gives "x y": blanks around the name and
// the value are dropped, those inside the value stay. The caller frees the result; null means no
// entry has a value.
char *vx_extract_value(const char *varlist, const char *name, char sep) {
	std::string_view list(varlist);
	std::string_view wanted(name);
	std::size_t at = 0;
	for (;;) {
		at = skip_spaces(list, at);
		// at never passes the end of the list, so the subtraction cannot wrap.
		if (list.size() - at >= wanted.size() && std::string_view(list.data() + at, wanted.size()) == wanted) {
			std::size_t after_name = skip_spaces(list, at + wanted.size());
			// Requiring '=' right after the name keeps "user" from matching "username=x".
			if (after_name < list.size() && list[after_name] == '=') {
				std::size_t value_start = skip_spaces(list, after_name + 1);
				// Without a further separator find returns npos, which min turns into the end of
				// the list.
				std::size_t value_end = std::min(list.find(sep, value_start), list.size());
				if (value_end > value_start) {
					std::string_view value(list.data() + value_start, value_end - value_start);
					while (!value.empty() && is_space(value.back())) {
						value.remove_suffix(1);
					}
					return copy_or_die(value);
				}
				// An empty value does not count: search on from here.
				at = value_start;
				continue;
			}
		}
		std::size_t next = list.find(sep, at);
		if (next == std::string_view::npos) {
			return nullptr;
		}
		at = next + 1;
	}
}

bool is_integer(const char *number) {
	return number != nullptr && qc::is_integer_part(number, std::strlen(number));
}

int vx_check_if_root(void) { return geteuid() == 0 ? 1 : 0; }

} // extern "C"
