#pragma once
// The engine's handle on the endgame tablebase files.

#include <cstdint>
#include <memory>

#include "board/position.h"
#include "egtb/cache.h"
#include "egtb/material_index.h"
#include "egtb/registry.h"

// Holds all tablebase state: the registered files, the material index, the
// decoding area and the block cache.
struct Tablebases {
  // Nothing registered and no cache; tbInit and tbCacheInit fill it in.
  Tablebases() = default;
  // Registers the tables of `directories` and lays the cache over a block of `cacheMegabytes`;
  // prints what it found and the cache size when `report` is set.
  Tablebases(const char* directories, unsigned cacheMegabytes, bool report = true);
  ~Tablebases();
  Tablebases(const Tablebases&) = delete;
  Tablebases& operator=(const Tablebases&) = delete;

  // True with `score` set (engine scale, side to move's view) when the position was found.
  bool probe(const Position& position, int& score);

  int maxMen = 0;
  unsigned char* cacheMemory = nullptr;
  EgtbRegistration registry[EgtbClassCount + 1];
  EgtbMaterialIndex materials;
  std::unique_ptr<TbDecoder> decoder;  // present when a compressed file is registered
  TbCache cache;
};

// Null when no tablebase directory is configured.
extern Tablebases* tablebases;

// The stored value of one position of a table on the 16-bit scale (0 draw,
// 32767 - n mate in n, n - 32766 mated in n), or 32767 when unknown.
// `side` is the table side, 0 White to move, 1 Black to move.
int tbReadValue(Tablebases& tb, int classNumber, int side, std::uint32_t index);

// A stored byte on the 16-bit scale.
int tbWidenByte(int byte);

// A 16-bit scale value (not 32767) as an engine score for the side to move.
int tbScoreOfValue(int value);
