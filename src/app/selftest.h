#pragma once

// Starts the main window against a throwaway data folder, checks that the
// start-up ran and every page can be shown, closes it again. 0 when well.
int RunSelfTest();
