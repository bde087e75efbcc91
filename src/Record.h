// Recording the show to a video file: a headless run whose every flip becomes
// one video frame at 60 frames per second, with the music as heard.
#pragma once

#include <string>

#include "app/CommandLine.h"

// Runs the show headless and writes it to options.Record. Returns the exit code.
int RunRecording(const velmora::TOptions& options, const std::string& exePath);
