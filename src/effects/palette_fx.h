#pragma once

// Raises colour-table entries 0..254 by 4 towards 63 (read back from the table); trace B.
void brighten_palette_step();
