// The wait cursor: shown while the program works for the user, restored by
// the next normal-cursor call however often it was asked for.
#pragma once

void ShowWaitCursor();
void ShowNormalCursor();
// Depth of nested Pause() waits under way (0 outside any wait).
int PauseDepth();
