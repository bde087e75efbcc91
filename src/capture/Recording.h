// Recording the show to a video file: a headless run whose every flip becomes
// one video frame at 60 frames per second, with the music as heard.
#pragma once

#include <string>

#include "show/Options.h"

// Runs the show headless and writes it to options.Record (with --lossless,
// --scale, and every option of a headless run). Returns the exit code: 0 when
// the show ended and the file is complete; 1 when the file cannot be written,
// the container or a codec is unknown, the recording failed on the way (the
// file is still finalised and plays up to there), or this build cannot record.
int RunRecording(const velmora::TOptions& options, const std::string& exePath);
