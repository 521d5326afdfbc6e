// The demonstration's scenes, in the order they play.
#pragma once

// The scenes are numbered 1..SCENE_COUNT.
inline constexpr int SCENE_COUNT = 21;
// Where the last scene ends: the music's order position and row whose start it waits for. The
// run's natural end, and the row the song must reach before it ends or loops.
inline constexpr int LAST_SCENE_END_POSITION = 20, LAST_SCENE_END_ROW = 62;

void scene_01();
void scene_02();
void scene_03();
void scene_04();
void scene_05();
void scene_06();
void scene_07();
void scene_08();
void scene_09();
void scene_10();
void scene_11();
void scene_12();
void scene_13();
void scene_14();
void scene_15();
void scene_16();
void scene_17();
void scene_18();
void scene_19();
void scene_20();
void scene_21();
