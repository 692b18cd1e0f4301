#include "interface_counters.h"

#include <cerrno>
#include <cstdlib>

namespace counters {

namespace {

// Reads one decimal counter at the front of `text`, stepping over it and the
// blanks before it.
bool take_counter(std::string_view &text, std::uint64_t &value) {
	std::size_t start = text.find_first_not_of(" \t");
	if (start == std::string_view::npos || text[start] < '0' || text[start] > '9') {
		return false;
	}
	std::size_t end = text.find_first_not_of("0123456789", start);
	std::string digits(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
	errno = 0;
	value = std::strtoull(digits.c_str(), nullptr, 10);
	text.remove_prefix(end == std::string_view::npos ? text.size() : end);
	return errno == 0;
}

// Interface names may hold ";", which ends an entry: it and "%" are written
// as "%3B" and "%25".
std::string escaped_name(std::string_view name) {
	std::string text;
	for (char c : name) {
		text += c == ';' ? "%3B" : c == '%' ? "%25" : std::string(1, c);
	}
	return text;
}

std::string unescaped_name(std::string_view name) {
	std::string text;
	for (std::size_t i = 0; i < name.size(); ++i) {
		if (name.substr(i, 3) == "%3B") {
			text += ';';
			i += 2;
		} else if (name.substr(i, 3) == "%25") {
			text += '%';
			i += 2;
		} else {
			text += name[i];
		}
	}
	return text;
}

} // namespace

std::optional<Sample> parse_net_dev(std::string_view text, std::string &error) {
	Sample sample;
	int number = 0;
	while (!text.empty()) {
		std::size_t line_end = text.find('\n');
		std::string_view line = text.substr(0, line_end);
		text.remove_prefix(line_end == std::string_view::npos ? text.size() : line_end + 1);
		std::size_t colon = line.find(':');
		if (++number <= 2 || colon == std::string_view::npos) {
			continue;
		}
		std::string_view name = line.substr(0, colon);
		name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
		std::string_view fields = line.substr(colon + 1);
		std::uint64_t values[9] = {};
		for (std::uint64_t &value : values) {
			if (!take_counter(fields, value)) {
				error = "line " + std::to_string(number) + " holds no counters";
				return std::nullopt;
			}
		}
		if (name.empty()) {
			error = "line " + std::to_string(number) + " names no interface";
			return std::nullopt;
		}
		sample[std::string(name)] = Counters{values[0], values[8]};
	}
	if (sample.empty()) {
		error = "lists no interfaces";
		return std::nullopt;
	}
	return sample;
}

std::string encode(const Sample &sample) {
	std::string text;
	for (const auto &[name, counters] : sample) {
		text += escaped_name(name) + "=" + std::to_string(counters.received) + ":" + std::to_string(counters.transmitted) + ";";
	}
	return text;
}

Sample decode(std::string_view text) {
	Sample sample;
	for (std::size_t end; (end = text.find(';')) != std::string_view::npos; text.remove_prefix(end + 1)) {
		std::string_view entry = text.substr(0, end);
		std::size_t equals = entry.rfind('=');
		if (equals == std::string_view::npos) {
			continue;
		}
		std::string_view numbers = entry.substr(equals + 1);
		Counters counters;
		bool read = take_counter(numbers, counters.received) && !numbers.empty() && numbers[0] == ':';
		if (read) {
			numbers.remove_prefix(1);
			read = take_counter(numbers, counters.transmitted) && numbers.empty();
		}
		if (read) {
			sample[unescaped_name(entry.substr(0, equals))] = counters;
		}
	}
	return sample;
}

} // namespace counters
