// Start-up's set-up of the four 3D objects.
#pragma once

// In this order: each object's buffers, the trigonometric tables, the four meshes, the four
// textures, then each object's parameters (draw_enabled, env_mapping, distance).
void init_objects();
