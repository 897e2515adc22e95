// twirl-render record: runs the system on the headless host and
// records what it shows as a GIF, a video or one PNG frame.
#pragma once

#include <stdint.h>

#include <string>

#include "arguments.h"
#include "picture_scaler.h"

// How many frames the scripted run is expected to show, for the progress
// bar: the fade-out after the first Esc, a key typed ahead, or the frame
// limit.
uint64_t expected_frames(const RunScript& script);

// The picture size for the output: the file type's default unless the
// command chooses.
PictureScale record_scale(const RecordCommand& command);

// Returns the exit status: 0, 1 when recording fails, 2 when the output
// cannot be written or the run does not show the frame asked for; error
// holds one line when it is not 0.
int record_run(const RecordCommand& command, std::string& error);
