/*
 * Builds the 44-byte header in memory, numbers low byte first, then writes it and the samples to
 * the file.
 */
#include "wav-file.h"

#include <cstdio>
#include <cstring>

#include "ring-layout.h"

namespace
{

void put16(std::vector<uint8_t> &out, uint16_t v)
{
	out.push_back(uint8_t(v));
	out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t> &out, uint32_t v)
{
	put16(out, uint16_t(v));
	put16(out, uint16_t(v >> 16));
}

void tag(std::vector<uint8_t> &out, const char *four)
{
	out.insert(out.end(), four, four + 4);
}

} // namespace

bool write_wav(const std::string &path, const std::vector<uint8_t> &pcm)
{
	std::vector<uint8_t> header;
	tag(header, "RIFF");
	// The RIFF size leaves out its own tag and size field: 4 bytes for WAVE, 24 for the fmt chunk
	// and 8 for the data header make 36.
	put32(header, uint32_t(36 + pcm.size()));
	tag(header, "WAVE");
	tag(header, "fmt ");
	put32(header, 16);
	put16(header, 1); // PCM
	put16(header, kAudioChannels);
	put32(header, kAudioSampleRate);
	put32(header, kAudioBytesPerSecond);
	put16(header, kAudioBytesPerFrame);
	put16(header, kAudioBitsPerSample);
	tag(header, "data");
	put32(header, uint32_t(pcm.size()));
	FILE *file = fopen(path.c_str(), "wb");
	if (!file)
		return false;
	const bool written = fwrite(header.data(), 1, header.size(), file) == header.size() &&
			     fwrite(pcm.data(), 1, pcm.size(), file) == pcm.size();
	// The file is closed even after a short write, and the result of fclose counts because
	// buffered bytes may fail only then.
	return fclose(file) == 0 && written;
}
