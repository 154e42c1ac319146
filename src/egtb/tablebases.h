#pragma once
// The engine's handle on the endgame tablebase files.

#include "board/position.h"

class Tablebases {
 public:
  Tablebases(const char* directories, unsigned cacheMegabytes);
  virtual ~Tablebases();
  Tablebases(const Tablebases&) = delete;
  Tablebases& operator=(const Tablebases&) = delete;

  // True with `score` set (engine scale, side to move's view) when the position was found.
  bool probe(const Position& position, int& score);

  int maxMen = 0;
  unsigned char* cacheMemory = nullptr;
};

// Null when no tablebase directory is configured.
extern Tablebases* tablebases;
