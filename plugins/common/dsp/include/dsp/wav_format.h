#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dsp/result.h"
#include "dsp/wav.h"

// WAV files in the sample format they came in, for tools that must write back what they read.
namespace dsp {

enum class WavFormat : std::uint8_t { pcm16, pcm24, float32 };

struct WavFile {
    WavData data;
    WavFormat format = WavFormat::float32;  // of the "data" chunk whose samples were kept
};

// read_wav, plus the sample format of the samples it returns.
Result<WavFile> read_wav_file(std::span<const std::uint8_t> bytes);

// float32 gives exactly write_wav's bytes. The integer formats write a 16-byte PCM "fmt " chunk
// and no "fact"; samples are clamped to -1 ... 1 and rounded half away from zero, NaN giving 0.
Result<std::vector<std::uint8_t>> write_wav_as(const WavData& data, WavFormat format);
Status save_wav_as(const char* path, const WavData& data, WavFormat format);

// The whole file at the path, read by read_wav_file; a file error comes back as the system's
// description of it.
Result<WavFile> load_wav_file(const char* path);

std::vector<std::uint8_t> f32_to_pcm16(std::span<const float> samples);
std::vector<std::uint8_t> f32_to_pcm24(std::span<const float> samples);

}  // namespace dsp
