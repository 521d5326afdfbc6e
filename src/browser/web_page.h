// The web page backend: the flow runs in the browser's main thread, compiled with ASYNCIFY, and
// gives the browser its turn at every retrace wait (sleeping until the next retrace of the
// 70.086 Hz clock) and when a scene spins on the music status. The page's script scans out
// screen through the colour table at each animation frame and feeds the key queue.
#pragma once

// Installs the page's platform (platform.h): the retrace clock (epoch now), the yield to the
// browser and the end that tells the page the run ended.
void web_page_start();
// After every yield to the browser the player raises the rows that became audible (the music
// clock's after_yield, music_clock.h).
// A music status read gives the browser its turn when the flow read the status before without
// waiting for a retrace since (a scene tail spinning on the music).
void web_status_yield();
