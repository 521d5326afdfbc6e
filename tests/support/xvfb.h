// An X server for the window tests: Xvfb started once per test program (and found again by a
// death test's child through the environment), with SDL pointed at it and at the dummy audio.
#pragma once

// False when no Xvfb can be started: the tests then skip.
bool have_x_server();
