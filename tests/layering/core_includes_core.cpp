// Compiles with the include roots of engine_core alone: core sees itself.
#include "engine/core/engine.h"

int main() { return 0; }
