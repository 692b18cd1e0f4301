// Sizes and durations written for people: unit steps, rounding, carries into
// the next unit, and the ends of the value ranges.
#include <climits>

#include <gtest/gtest.h>

#include <qcplugin/units.h>

namespace {

struct BytesCase {
	unsigned long long bytes;
	const char *iec;
	const char *si;
};

const BytesCase bytes_cases[] = {
	{.bytes = 0, .iec = "0 B", .si = "0 B"},
	{.bytes = 999, .iec = "999 B", .si = "999 B"},
	{.bytes = 1000, .iec = "1000 B", .si = "1.0 kB"},
	{.bytes = 1023, .iec = "1023 B", .si = "1.0 kB"},
	{.bytes = 1024, .iec = "1.0 KiB", .si = "1.0 kB"},
	{.bytes = 1126, .iec = "1.1 KiB", .si = "1.1 kB"},           // 1.0996 KiB, 1.126 kB
	{.bytes = 1075, .iec = "1.0 KiB", .si = "1.1 kB"},           // 1.0498 KiB below the half, 1.075 kB
	{.bytes = 1076, .iec = "1.1 KiB", .si = "1.1 kB"},           // 1.0508 KiB above it
	{.bytes = 1050, .iec = "1.0 KiB", .si = "1.1 kB"},           // 1.05 kB exactly: half up
	{.bytes = 999949, .iec = "976.5 KiB", .si = "999.9 kB"},     // just below the carry
	{.bytes = 999950, .iec = "976.5 KiB", .si = "1.0 MB"},       // rounds to 1000.0 kB: next unit
	{.bytes = 1048575, .iec = "1.0 MiB", .si = "1.0 MB"},        // rounds to 1024.0 KiB: next unit
	{.bytes = 1610612736, .iec = "1.5 GiB", .si = "1.6 GB"},     // 1.5 GiB, 1.6106 GB
	{.bytes = 1099511627776, .iec = "1.0 TiB", .si = "1.1 TB"},
	{.bytes = 1ULL << 60, .iec = "1.0 EiB", .si = "1.2 EB"},
	{.bytes = ULLONG_MAX, .iec = "16.0 EiB", .si = "18.4 EB"},
};

TEST(Units, BytesInStepsOf1024And1000) {
	for (const BytesCase &c : bytes_cases) {
		EXPECT_STREQ(qc_format_bytes_iec(c.bytes), c.iec) << c.bytes;
		EXPECT_STREQ(qc_format_bytes_si(c.bytes), c.si) << c.bytes;
	}
}

// A duration in seconds, or in milliseconds for qc_format_duration_ms.
struct DurationCase {
	long long value;
	const char *text;
};

const DurationCase duration_cases[] = {
	{.value = 0, .text = "0s"},
	{.value = 45, .text = "45s"},
	{.value = 60, .text = "1m"},
	{.value = 303, .text = "5m 3s"},
	{.value = 3599, .text = "59m 59s"},
	{.value = 7200, .text = "2h"},
	{.value = 7259, .text = "2h"},                  // the minute is zero, the seconds are not shown
	{.value = 86399, .text = "23h 59m"},            // never rounded up to a day
	{.value = 3 * 86400 + 4 * 3600 + 59 * 60, .text = "3d 4h"},
	{.value = 400 * 86400 + 60, .text = "400d"},
	{.value = -300, .text = "-5m"},
	{.value = LLONG_MAX, .text = "106751991167300d 15h"},
	{.value = LLONG_MIN, .text = "-106751991167300d 15h"},
};

TEST(Units, DurationsInTheirTwoLargestUnits) {
	for (const DurationCase &c : duration_cases) {
		EXPECT_STREQ(qc_format_duration(c.value), c.text) << c.value;
	}
}

const DurationCase millisecond_cases[] = {
	{.value = 0, .text = "0 ms"},
	{.value = 250, .text = "250 ms"},
	{.value = 999, .text = "999 ms"},
	{.value = 1000, .text = "1s"},
	{.value = 1999, .text = "1s"},
	{.value = 90500, .text = "1m 30s"},
	{.value = -3, .text = "-3 ms"},
	{.value = -61000, .text = "-1m 1s"},
	{.value = LLONG_MAX, .text = "106751991167d 7h"},
	{.value = LLONG_MIN, .text = "-106751991167d 7h"},
};

TEST(Units, MillisecondsBelowOneSecond) {
	for (const DurationCase &c : millisecond_cases) {
		EXPECT_STREQ(qc_format_duration_ms(c.value), c.text) << c.value;
	}
}

} // namespace
