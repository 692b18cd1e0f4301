// Readers for the machine-readable forms, written apart from the library's
// writers so that a fault in those shows: a strict JSON checker (RFC 8259,
// UTF-8 only, no recursion) and a checker of the Prometheus text format as
// the node exporter reads it. Each stops the fuzzer on the first fault.
#ifndef QCPLUGIN_FUZZ_OUTPUT_CHECKERS_H
#define QCPLUGIN_FUZZ_OUTPUT_CHECKERS_H

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"

namespace fuzz {

// Whether `text` from `at` holds one well-formed UTF-8 character: decoded,
// then refused when overlong, a surrogate or past U+10FFFF. Moves `at` past it.
inline bool read_utf8_character(std::string_view text, std::size_t &at) {
	auto lead = static_cast<unsigned char>(text[at]);
	std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
	if (length == 0 || at + length > text.size()) {
		return false;
	}
	std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
	for (std::size_t i = 1; i < length; ++i) {
		auto byte = static_cast<unsigned char>(text[at + i]);
		if ((byte & 0xC0) != 0x80) {
			return false;
		}
		code = code << 6 | (byte & 0x3F);
	}
	constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
	at += length;
	return code >= smallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

// How many objects of the document begin with each key.
using JsonShape = std::map<std::string, std::size_t>;

class JsonChecker {
public:
	explicit JsonChecker(std::string_view text) : text_(text) {}

	JsonShape check() {
		bool want_value = true;
		for (;;) {
			skip_blanks();
			if (want_value) {
				want_value = read_value();
				continue;
			}
			if (open_.empty()) {
				require(at_ == text_.size(), "json: nothing follows the document");
				return shape_;
			}
			char c = next();
			if (c == ',') {
				if (open_.back() == '{') {
					read_key(false);
				}
				want_value = true;
			} else {
				require(c == (open_.back() == '{' ? '}' : ']'), "json: a list or object ends with its bracket");
				open_.pop_back();
			}
		}
	}

private:
	// Reads a value, or opens a list or object: then true when a value of
	// it follows (after the first key, in an object).
	bool read_value() {
		char c = next();
		if (c == '{' || c == '[') {
			skip_blanks();
			if (peek() == (c == '{' ? '}' : ']')) {
				++at_;
				return false;
			}
			open_.push_back(c);
			if (c == '{') {
				read_key(true);
			}
			return true;
		}
		if (c == '"') {
			read_string_rest();
		} else if (c == '-' || (c >= '0' && c <= '9')) {
			--at_;
			read_number();
		} else {
			--at_;
			require(take("true") || take("false") || take("null"), "json: a value");
		}
		return false;
	}

	// A key and its colon; the first key of an object names it in the shape.
	void read_key(bool first) {
		skip_blanks();
		require(next() == '"', "json: a key is a string");
		std::string key = read_string_rest();
		if (first) {
			++shape_[key];
		}
		skip_blanks();
		require(next() == ':', "json: a colon after the key");
	}

	std::string read_string_rest() {
		std::string plain;
		for (;;) {
			require(at_ < text_.size(), "json: a string ends");
			auto c = static_cast<unsigned char>(text_[at_]);
			require(c >= 0x20, "json: no raw control byte in a string");
			if (c == '"') {
				++at_;
				return plain;
			}
			if (c == '\\') {
				++at_;
				char escape = next();
				require(std::string_view("\"\\/bfnrtu").find(escape) != std::string_view::npos, "json: a known escape");
				if (escape == 'u') {
					unsigned int code = 0;
					for (int i = 0; i < 4; ++i) {
						char h = next();
						require(std::isxdigit(static_cast<unsigned char>(h)) != 0, "json: four hex digits");
						code = code * 16 + static_cast<unsigned int>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
					}
					require(code < 0xD800 || code > 0xDFFF, "json: no lone surrogate escape");
				}
				continue;
			}
			std::size_t start = at_;
			require(read_utf8_character(text_, at_), "json: a string is UTF-8");
			plain.append(text_.substr(start, at_ - start));
		}
	}

	void read_number() {
		take("-");
		require(at_ < text_.size() && digit(text_[at_]), "json: a number has digits");
		if (!take("0")) {
			skip_digits();
		}
		if (take(".")) {
			require(at_ < text_.size() && digit(text_[at_]), "json: digits after the point");
			skip_digits();
		}
		if (take("e") || take("E")) {
			if (!take("+")) {
				take("-");
			}
			require(at_ < text_.size() && digit(text_[at_]), "json: digits in the exponent");
			skip_digits();
		}
	}

	static bool digit(char c) { return c >= '0' && c <= '9'; }
	void skip_digits() {
		while (at_ < text_.size() && digit(text_[at_])) {
			++at_;
		}
	}
	void skip_blanks() {
		while (at_ < text_.size() && std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos) {
			++at_;
		}
	}
	char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
	char next() {
		require(at_ < text_.size(), "json: the document is complete");
		return text_[at_++];
	}
	bool take(std::string_view word) {
		if (text_.substr(at_, word.size()) == word) {
			at_ += word.size();
			return true;
		}
		return false;
	}

	std::string_view text_;
	std::size_t at_ = 0;
	std::vector<char> open_;
	JsonShape shape_;
};

// The samples of each family in a text of the Prometheus text format:
// every line a descriptor ("# HELP", "# TYPE ... gauge", "# UNIT") or a
// sample of the family described last, each family in one block, label
// values escaped and UTF-8, no series twice, "# EOF" last.
inline std::map<std::string, std::size_t> checked_metrics(std::string_view text) {
	std::map<std::string, std::size_t> samples;
	std::set<std::string> families_done;
	std::set<std::string> series;
	std::string family;
	bool ended = false;
	auto is_name_byte = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
	for (std::size_t at = 0; at < text.size();) {
		require(!ended, "metrics: nothing after # EOF");
		std::size_t end = text.find('\n', at);
		std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
		at = end == std::string_view::npos ? text.size() : end + 1;
		if (line == "# EOF") {
			require(end == std::string_view::npos, "metrics: # EOF is the last line");
			ended = true;
			continue;
		}
		if (line.substr(0, 2) == "# ") {
			std::string_view kind = line.substr(2, 5);
			require(kind == "HELP " || kind == "TYPE " || kind == "UNIT ", "metrics: a descriptor");
			std::string_view rest = line.substr(7);
			std::string name(rest.substr(0, rest.find(' ')));
			if (name != family) {
				require(families_done.insert(name).second, "metrics: a family is one block");
				family = name;
			}
			if (kind == "TYPE ") {
				require(rest.substr(name.size()) == " gauge", "metrics: gauges");
			}
			continue;
		}
		std::size_t brace = line.find('{');
		require(brace != std::string_view::npos && line.substr(0, brace) == family, "metrics: a sample of the family described");
		std::size_t i = brace + 1;
		for (bool first = true; (require(i < line.size(), "metrics: the labels end"), line[i] != '}'); first = false) {
			if (!first) {
				require(line[i++] == ',', "metrics: labels are separated by commas");
			}
			std::size_t name_start = i;
			while (i < line.size() && is_name_byte(line[i])) {
				++i;
			}
			require(i > name_start && line.substr(i, 2) == "=\"", "metrics: a label name and its quoted value");
			for (i += 2; (require(i < line.size(), "metrics: a label value ends"), line[i] != '"');) {
				if (line[i] == '\\') {
					require(i + 1 < line.size() && std::string_view("\\\"n").find(line[i + 1]) != std::string_view::npos,
						"metrics: label escapes are \\\\, \\\" and \\n");
					i += 2;
				} else {
					require(read_utf8_character(line, i), "metrics: label values are UTF-8");
				}
			}
			++i;
		}
		require(series.insert(std::string(line.substr(0, i + 1))).second, "metrics: no series twice");
		std::string_view value = line.substr(i + 1);
		require(!value.empty() && value[0] == ' ', "metrics: a blank before the value");
		value.remove_prefix(1);
		bool special = value == "NaN" || value == "+Inf" || value == "-Inf";
		require(special || (!value.empty() && value.find_first_not_of("0123456789.-+e") == std::string_view::npos),
			"metrics: a sample value is a number");
		++samples[family];
	}
	require(ended, "metrics: the text ends with # EOF");
	return samples;
}

} // namespace fuzz

#endif
