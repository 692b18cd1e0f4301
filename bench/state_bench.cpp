// Cost of reading and of replacing a state file, against a floor that does
// the same open, write, fsync, rename and directory sync by hand.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <qcplugin/utils_base.h>

namespace {

const char *const data_line = "eth0 rx=123456789 tx=987654321";

// A state directory of its own for the run, removed at exit.
struct StateDirectory {
	StateDirectory() {
		char pattern[] = "/tmp/qc_state_bench_XXXXXX";
		if (mkdtemp(pattern) == nullptr) {
			std::perror("mkdtemp");
			std::exit(1);
		}
		path = pattern;
		setenv("QC_STATE_PATH", path.c_str(), 1);
		static char name[] = "check_bench";
		static char *argv[] = {name, nullptr};
		vx_init("check_bench", 1, argv);
		vx_enable_state("bench", 1);
		vx_state_write_string(0, data_line);
	}
	~StateDirectory() {
		vx_cleanup();
		std::filesystem::remove_all(path);
	}
	std::string path;
};

StateDirectory &state_directory() {
	static StateDirectory directory;
	return directory;
}

void BM_StateWrite(benchmark::State &state) {
	state_directory();
	for (auto _ : state) {
		vx_state_write_string(0, data_line);
	}
}

void BM_StateRead(benchmark::State &state) {
	state_directory();
	for (auto _ : state) {
		benchmark::DoNotOptimize(vx_state_read());
	}
}

// The same file written by hand: temporary file, the five lines, fsync,
// rename and a sync of the directory.
void BM_StateWriteFloor(benchmark::State &state) {
	std::string directory = state_directory().path + "/floor";
	std::filesystem::create_directories(directory);
	std::string target = directory + "/bench";
	char text[256];
	for (auto _ : state) {
		std::string temporary = target + ".XXXXXX";
		int fd = mkstemp(temporary.data());
		int length = std::snprintf(text, sizeof text, "# VX State file\n1\n1\n%ld\n%s\n", static_cast<long>(time(nullptr)),
					   data_line);
		if (write(fd, text, static_cast<std::size_t>(length)) != length || fsync(fd) != 0 || close(fd) != 0 ||
		    rename(temporary.c_str(), target.c_str()) != 0) {
			state.SkipWithError("floor write failed");
		}
		int directory_fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
		fsync(directory_fd);
		close(directory_fd);
	}
}

// The same file read by hand: open, read the lines, close.
void BM_StateReadFloor(benchmark::State &state) {
	const char *filename = (state_directory(), this_varnel->state->_filename);
	char line[1024];
	for (auto _ : state) {
		FILE *file = std::fopen(filename, "r");
		while (std::fgets(line, sizeof line, file) != nullptr) {
			benchmark::DoNotOptimize(line);
		}
		std::fclose(file);
	}
}

} // namespace

BENCHMARK(BM_StateWrite)->MinTime(1.0);
BENCHMARK(BM_StateWriteFloor)->MinTime(1.0);
BENCHMARK(BM_StateRead);
BENCHMARK(BM_StateReadFloor);

BENCHMARK_MAIN();
