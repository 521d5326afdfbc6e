// Frames a fast-forward leaves unmade. During a fast-forward nothing is shown, traced or dumped,
// so a frame whose picture no later frame reads (its composition buffer is overwritten or
// cleared before the next read, its object's render target cleared) need not be drawn or
// composed; only the state later frames read is kept up: the angles, the distance, the strip's
// row, the vertices' places (face selection reads those behind the viewer next frame) and the
// pictures blurred in place. Which frames may stay unmade:
//   scenes 2-5    the first object's target and work_frame (blur_frame is still blurred)
//   scenes 16-20  the fourth object's target and blur_frame, cleared after each present
// The picture of the last unmade frame is still owed to the display: it is made when the
// fast-forward ends at a music status read before the next frame begins, and at the end of the
// frame's scene (so a later scene's reads of the display, and a retrace target's wait outside a
// present, always find it made). A frame whose present reaches a retrace target is always made.
#pragma once
#include <cstdint>

// Forgotten frames. A fast-forward that surely lands well past the end of a group of scenes
// whose pictures no later scene reads (fast_forward_lands_past) need not make any of the group's
// pictures, the last one included: the status read that ends the group and a second of later
// frames come before the landing. Such a frame keeps only the angles, the distances, the
// strip's row, the zoom's window and the object's rise and tilt. Its object and its pictures
// (each group's own, blurred in place) are left alone: no later scene shows them. The groups, by
// the order position whose first status read ends them:
//   scenes 2-5    the first object, work_frame and blur_frame (scene 6 clears blur_frame)
//   scenes 6-11   the second object's trail, the zooms of the display (scene 12 clears
//                 scratch_frame and blur_frame and reads neither the display nor the trail)
//   scenes 12-15  the third object's trail in scratch_frame and blur_frame (scene 16 clears
//                 blur_frame and reads neither the display nor scratch_frame)
inline constexpr int FLOOR_SCENES_END = 5;
inline constexpr int FIRST_TRAILS_END = 11;
inline constexpr int THIRD_OBJECT_END = 15;
bool frame_forgotten(int group_end);

struct UnmadeFrame {
  void (*make)(const UnmadeFrame& frame) = nullptr;   // draws, composes, puts it on screen; null: none
  const void* scene = nullptr;      // the scene's frame description
  const uint8_t* picture = nullptr; // the smeared picture as the composition would have read it
  int32_t strip_row = 0;            // the floor strip's row as the frame would have drawn it
};

// Whether the frame about to be made may stay unmade: during a fast-forward whose end is not
// this frame's present. Forgets the frame left unmade before (this one's present replaces it).
bool frame_may_stay_unmade();
// The picture as it stands, kept for the owed frame's composition before it is blurred in place.
const uint8_t* keep_picture_as_composed(const uint8_t* picture);
void leave_frame_unmade(const UnmadeFrame& frame);
// Makes the frame left unmade, if any, and puts its picture in display memory.
void make_unmade_frame();
