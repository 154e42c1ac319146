// vendrake-datagen: training positions from self-play of the strong search.

#include "datagen.h"

int main(int argc, char** argv) { return datagenMain(argc, argv); }
