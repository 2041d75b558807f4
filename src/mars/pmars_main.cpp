// pmars.exe: the simulator under the command line of pMARS.
#include "faces.h"

int main(int argc, char** argv) { return quorvane::mars::faceMain(argc, argv, quorvane::mars::runPmars); }
