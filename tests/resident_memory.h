// The process's resident memory, for bounds on what a step may take.
#pragma once

// VmRSS of /proc/self/status (now), in kB.
long residentKb();
// VmHWM of /proc/self/status (the peak so far), in kB.
long peakResidentKb();
// Starts the peak again from the memory resident now.
void resetPeakResident();
