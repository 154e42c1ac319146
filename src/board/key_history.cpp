/*
 * Keeps a stack of position keys in a fixed array and counts how often a key occurs, walking back
 * from the newest entry until an irreversible one stops it.
 */
#include "board/key_history.h"

#include <cstring>

void pushKey(KeyHistory& history, std::uint64_t key, std::uint16_t irreversible) {
  if (history.count == KeyHistorySize) {
    // The ranges overlap, hence memmove. Dropping one entry from both arrays keeps them in step
    // and frees the last place.
    std::memmove(history.keys, history.keys + 1, sizeof(history.keys[0]) * (KeyHistorySize - 1));
    std::memmove(history.irreversible, history.irreversible + 1,
                 sizeof(history.irreversible[0]) * (KeyHistorySize - 1));
    history.irreversible[0] = 1;
    --history.count;
  }
  history.keys[history.count] = key;
  history.irreversible[history.count] = irreversible;
  ++history.count;
}

void popKey(KeyHistory& history) {
  if (history.count > 0) --history.count;
}

void clearKeys(KeyHistory& history) { history.count = 0; }

int countRepetitions(const KeyHistory& history, std::uint64_t key) {
  int n = 0;
  for (int i = history.count - 1; i >= 0; --i) {
    if (history.keys[i] == key) ++n;
    if (history.irreversible[i]) break;
  }
  return n;
}
