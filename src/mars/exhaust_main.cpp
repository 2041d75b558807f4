// exhaust.exe: the simulator under the command line of exhaust.
#include "faces.h"

int main(int argc, char** argv) { return quorvane::mars::faceMain(argc, argv, quorvane::mars::runExhaust); }
