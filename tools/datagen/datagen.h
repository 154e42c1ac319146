#pragma once
// The command line of vendrake-datagen: self-play workers appending to one file, or the
// file's positions printed as text.

int datagenMain(int argc, char** argv);
