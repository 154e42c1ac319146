#pragma once
// Signals and console events: interrupts from the interface are ignored, and an
// order to end lets a book write under way finish first.

void installSignalHandlers();
