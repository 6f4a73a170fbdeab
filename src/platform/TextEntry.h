#pragma once
#include <cstddef>
#include <string>

namespace pondle::platform {

// The device's own text input (the engine draws no keyboard): one field at a time, laid over the game's
// picture where the game draws it, typed into with the device's keyboard. The game polls what was typed;
// nothing calls back into the game.
class TextEntry {
public:
  enum class Kind {
    Text, // words: a name
    Code, // letters and digits read off another screen: no capitals or corrections added by the device
  };
  struct Field {
    std::string text;               // what it holds when it opens
    std::string placeholder;        // shown while it is empty
    std::size_t maxCharacters = 32; // the device takes no more than this many characters
    Kind kind = Kind::Text;
    // where the game draws it: screen pixels from the top left of the game area, and its type size
    float x = 0, y = 0, width = 0, height = 0, fontPixels = 16;
  };
  // What the player did since the last Take: the text as it stands, and whether the player submitted it
  // (Enter) or cancelled (Escape, back).
  struct Typed {
    std::string text;
    bool submitted = false;
    bool cancelled = false;
  };

  virtual ~TextEntry() = default;
  // Opens the field with the keyboard on it, replacing any field open before; gives its id (never 0).
  virtual int Open(const Field& field) = 0;
  // Moves field `id` (the game area changed size); nothing when it is no longer open.
  virtual void Place(int id, const Field& field) = 0;
  // Closes field `id` and lets go of the keyboard; nothing when it is no longer open.
  virtual void Close(int id) = 0;
  // What was typed into field `id` since the last call; the text is what it held at its last report.
  // Text comes from the player: the caller caps it and keeps it valid UTF-8 whatever the device gives.
  virtual Typed Take(int id) = 0;
};

} // namespace pondle::platform
