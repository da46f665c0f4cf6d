// Must not compile with the include roots of engine_core alone: core may not reach up to data.
#include "engine/data/scene_files.h"

int main() { return 0; }
