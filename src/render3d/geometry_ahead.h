// The next frame's geometry, worked out ahead on a helper thread. Once a frame has placed an
// object, the helper places, selects and sorts a copy of it for the next frame, from the inputs
// that frame will most likely bring (this frame's angles, centre and distance moved on by the
// step since the last one), while this frame's faces are selected, sorted, drawn and composed.
// The next frame takes the copy's vertices, then its sorted faces, if it brings exactly those
// inputs (leaving them in the copy, which the next work ahead starts from); otherwise it works
// them out itself. The results are the same bytes either way: the copy starts from the object's
// own vertices (those behind the viewer keep their last screen places) and runs the same code.
// An object whose distance reads a trace records or replays is never worked out ahead, as each
// of its vertices reads the distance on the flow.
#pragma once
#include "render3d/object3d.h"
#include "render3d/raster_bands.h"

// With 1 to 4 threads, starts the helper thread (once), with 2 or more also one or two band
// helpers, which draw bands of the next frame's faces beside it, with 4 also a sort helper,
// which sorts part of its faces; 0: no work ahead from now on.
void geometry_ahead_start(int threads);

// place_object's first step: true when the work ahead was for this object and these inputs, and
// its vertices are now the object's. It also forgets or waits for any other work ahead, and
// keeps the inputs to predict from.
bool take_placed_ahead(Object3D& object, int32_t angle_x, int32_t angle_y, int32_t angle_z, int32_t centre_x,
                       int32_t centre_y);
// Once this frame's faces are selected and sorted: hands the next frame's geometry of this
// object to the helper, from the inputs of its last two placements.
void place_next_ahead(Object3D& object);
// draw_placed_object's first step: when this frame's placement was taken from the work ahead,
// its selected and sorted faces become the object's too, and their triangles in drawing order
// (list_triangles) are returned, to draw from until the next hand-over but one; else null, and
// the object holds its own vertices and texture coordinates again, to work on.
const BandTriangle* take_sorted_ahead(Object3D& object);
// draw_placed_object's hand-over and drawing when the helper has been drawing bands of this
// frame's faces ahead: the helper stops drawing into its layer and gets the next frame's
// geometry (place_next_ahead), the bands left are drawn into the render target and the layered
// ones laid onto it, the same bytes as draw_listed_faces. False (nothing done) otherwise.
bool draw_faces_ahead(Object3D& object);
// After a frame's faces are drawn: the helper may now draw bands of the next frame's, which
// start from the edge tables this frame left.
void faces_drawn(const Object3D& object);
// The object's vertices and faces as the run has them now: a taken placement leaves its
// vertices (and taken faces their texture coordinates) with the work ahead until the object
// needs them itself. For the tests, which read them between frames.
const Vertex3D* current_vertices(const Object3D& object);
const Face3D* current_faces(const Object3D& object);
// For the tests: placements taken from the work ahead since the program started, and a wait
// until the helper has done the work handed to it.
int64_t placements_taken_ahead();
void wait_for_work_ahead();
// Waits for the helper and forgets all work ahead and the objects' last inputs (before the objects
// are released or made fresh).
void forget_geometry_ahead();
