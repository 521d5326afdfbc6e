// What a scene test needs in place of the data files and the start-up sequence: the run begun as
// start-up begins it (begin_run: every record of the run's state fresh), then the 31 buffers and
// the objects' buffers, zero-filled and filled with small synthetic pictures and a cube mesh;
// the fake music player reset and its handler wired to sync_callback; the program's end caught
// as ProgramExit. Also readers for the trace and the frame dump a scene run writes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// (Re)allocates and fills everything; safe to call again after shutdown_demo freed the buffers.
void setup_scene_fixture();
// Frees what setup_scene_fixture allocated (if shutdown_demo has not already) and closes the
// trace and the frame dump.
void teardown_scene_fixture();

// Deterministic picture content: a diagonal pattern in 1..254 with a few zero bands, so that
// overlays, additions and blurs all have something to work on. Different seeds, different content.
void fill_pattern(uint8_t* buffer, int bytes, int seed);

// Starts the trace and the frame dump into files under the test's temporary directory.
void start_capture();
// Ends the capture; the lines of the trace, and the frames of the dump (64000 frame bytes each;
// the colour-table bytes that follow each frame are dropped).
std::vector<std::string> captured_trace();
std::vector<std::vector<uint8_t>> captured_frames();
// The trace lines starting with the given letter, e.g. "P".
std::vector<std::string> trace_lines_of(const std::vector<std::string>& trace, char kind);
