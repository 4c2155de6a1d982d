// Runs the fuzz target over every file of its corpus, so that each test run repeats
// what the fuzzer has found, without needing the fuzzer's own runtime.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: ring-fuzz-replay CORPUS_DIR\n");
		return 2;
	}
	int inputs = 0;
	for (const auto &entry : std::filesystem::directory_iterator(argv[1])) {
		std::ifstream file(entry.path(), std::ios::binary);
		std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)),
					  std::istreambuf_iterator<char>());
		LLVMFuzzerTestOneInput(data.data(), data.size());
		inputs++;
	}
	printf("replayed %d inputs\n", inputs);
	return inputs > 0 ? 0 : 1;
}
