/*
 * Turns /proc/net/dev text into received and transmitted byte counts by interface name, and reads
 * a file into memory up to a limit. Parsing works on views into the caller's text and copies only
 * the names it stores. The two functions share no state, and each returns either its value or a
 * reason.
 */
#include "interface_counters.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace counters {

namespace {

// Reads one decimal counter at the front of `text`, stepping over it and the
// blanks before it.
bool take_counter(std::string_view &text, std::uint64_t &value) {
	// With only blanks left, npos is clamped to the size, so from_chars gets an empty range and
	// reports a fault.
	std::size_t start = std::min(text.find_first_not_of(" \t"), text.size());
	auto [end, fault] = std::from_chars(text.data() + start, text.data() + text.size(), value);
	text.remove_prefix(static_cast<std::size_t>(end - text.data()));
	return fault == std::errc{};
}

} // namespace

qc::Parsed<Sample> parse_net_dev(std::string_view text) {
	Sample sample;
	int number = 0;
	while (!text.empty()) {
		std::size_t line_end = text.find('\n');
		std::string_view line = text.substr(0, line_end);
		text.remove_prefix(line_end == std::string_view::npos ? text.size() : line_end + 1);
		std::size_t colon = line.find(':');
		// The increment stands first so that skipped lines count too, which keeps the numbers in
		// the failure texts true.
		if (++number <= 2 || colon == std::string_view::npos) {
			continue;
		}
		std::string_view name = line.substr(0, colon);
		name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
		std::string_view fields = line.substr(colon + 1);
		std::uint64_t values[9] = {};
		for (std::uint64_t &value : values) {
			if (!take_counter(fields, value)) {
				return qc::Parsed<Sample>::failure("line " + std::to_string(number) + " holds no counters");
			}
		}
		if (name.empty()) {
			return qc::Parsed<Sample>::failure("line " + std::to_string(number) + " names no interface");
		}
		// "eth0: 100 1 0 0 0 0 0 0 250" gives {100, 250}; a repeated name keeps its last line.
		sample[std::string(name)] = Counters{values[0], values[8]};
	}
	if (sample.empty()) {
		return qc::Parsed<Sample>::failure("lists no interfaces");
	}
	return sample;
}

qc::Parsed<std::string> read_bounded_file(const std::string &path, std::size_t limit) {
	auto failure = [&path](const std::string &reason) {
		return qc::Parsed<std::string>::failure("cannot read " + path + ": " + reason);
	};
	std::FILE *file = std::fopen(path.c_str(), "re");
	if (file == nullptr) {
		return failure(std::strerror(errno));
	}
	std::string text;
	char chunk[4096];
	// Text of exactly `limit` bytes still gets another read, which tells its end from an excess;
	// the overshoot stays within one chunk.
	for (std::size_t got; text.size() <= limit && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
		text.append(chunk, got);
	}
	// A failed read ends the loop as the end of the file would: a part of
	// the counters must not pass for all of them.
	const int error = std::ferror(file) == 0 ? 0 : errno != 0 ? errno : EIO;
	std::fclose(file);
	if (error != 0) {
		return failure(std::strerror(error));
	}
	if (text.size() > limit) {
		return failure("it holds more than " + std::to_string(limit) + " bytes");
	}
	return text;
}

} // namespace counters
