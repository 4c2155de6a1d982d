// Writes captured sound as a WAV file a person can play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The rings' one audio format, 16-bit stereo PCM at 44,100 Hz.
bool write_wav(const std::string &path, const std::vector<uint8_t> &pcm);
