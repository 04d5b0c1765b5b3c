// What the program sets for its whole process, first thing in main(), before
// the application exists. The bench and the tests on a real X server call it
// too, so that they measure and see the program as it runs.
#pragma once

void applyProcessSettings();
